#pragma once
// Sounds of the codecs beside MP3, made for tests: tones encoded by FFmpeg (Nellymoser, SWF
// ADPCM) and libspeex, and a movie that holds one sound of each.
#include <filesystem>
#include <vector>

#include "swf_writer.h"

// A second of a 440 Hz tone at `rate` Hz through FFmpeg's encoder `codec` ("nellymoser",
// "adpcm_swf"): the data of each audio tag of the FLV file it writes in `dir`, behind the tag's
// format byte. Empty when ffmpeg fails.
std::vector<Bytes> ffmpeg_tone_packets(const std::filesystem::path& dir, const char* codec, int rate);

// A second of a 440 Hz tone at 16000 Hz encoded by libspeex's wideband encoder, one frame per
// packet with the packets padded to whole bytes, as Flash packs them.
Bytes speex_tone();

// A second of a 440 Hz tone at 5512 Hz, 8-bit unsigned stereo.
Bytes pcm8_stereo_tone();

Bytes joined(const std::vector<Bytes>& packets);

// A movie of four sounds of a second each: records 1 to 3 DefineSounds (8-bit stereo PCM at
// 5512 Hz, Nellymoser at 16000 Hz, Speex), record 4 a sprite streaming ADPCM at 11025 Hz. Its
// sound list's codecs in that order are kCodecMovieCodecs.
Bytes codec_movie(const std::filesystem::path& dir);
inline constexpr const char* kCodecMovieCodecs[] = {"PCM", "Nellymoser", "Speex", "ADPCM"};
