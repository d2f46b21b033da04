#pragma once
// Decoding of the sound formats beside MP3: uncompressed PCM, ADPCM, Nellymoser and Speex. A
// decoder takes a sound's data one packet at a time (a DefineSound's data, or one stream block's)
// and gives interleaved signed 16-bit PCM, so the worker and its outputs do not care which codec
// it is. MP3 goes through the frame assembler and the MP3 decoders instead.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>


// SWF sound format (and stream compression) codes.
constexpr int kPcmNativeFormat = 0;  // uncompressed, in the writer's byte order: little-endian in practice
constexpr int kAdpcmFormat = 1;
constexpr int kMp3SoundFormat = 2;
constexpr int kPcmLittleEndianFormat = 3;
constexpr int kNellymoser16kFormat = 4;
constexpr int kNellymoser8kFormat = 5;
constexpr int kNellymoserFormat = 6;
constexpr int kSpeexFormat = 11;

// The codec's name for the format line ("ADPCM", "Nellymoser", ...); null for a format number
// no decoder takes.
const char* sound_codec_name(int format);

// The parameters a decoder needs: the format code and what the movie declares for it.
struct SoundCoding {
  int format = kMp3SoundFormat;
  int sample_rate = 0;
  int channels = 0;
  int bits_per_sample = 16;
};

// What the codec decodes to, whatever the movie declares beside it: Nellymoser and Speex are
// mono, and formats 4, 5 and Speex have a fixed rate.
SoundCoding decoded_coding(SoundCoding declared);

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  // Appends the packet's samples to `pcm`; false when the packet cannot be decoded.
  virtual bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& pcm) = 0;
};

// The decoder for `coding` (as decoded_coding gives it); null with `error_text` when the format
// has no decoder or the codec library cannot set it up.
std::unique_ptr<SoundDecoder> make_sound_decoder(const SoundCoding& coding, std::string& error_text);

// The codecs behind make_sound_decoder.
std::unique_ptr<SoundDecoder> make_pcm_decoder(const SoundCoding& coding);
std::unique_ptr<SoundDecoder> make_libav_decoder(const SoundCoding& coding, std::string& error_text);
std::unique_ptr<SoundDecoder> make_speex_decoder(std::string& error_text);
