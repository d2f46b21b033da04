#pragma once
// The selected sound of the open movie: the MP3 bytes of one DefineSound, or of the stream blocks
// 1 to k joined into one stream, with the format the movie declares for them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "swf/reader.h"

constexpr int kMp3SoundFormat = 2;  // SWF sound format (and stream compression) code of MP3
constexpr int kDefineSoundCode = 14;
constexpr int kSoundStreamHeadCode = 18;
constexpr int kSoundStreamBlockCode = 19;
constexpr int kSoundStreamHead2Code = 45;

struct ExtractedSound {
  std::vector<uint8_t> data;  // the MP3 bytes exactly as the movie stores them
  int32_t sample_rate = 0;    // 5512, 11025, 22050 or 44100
  int32_t bits_per_sample = 0;
  int32_t channels = 0;
  int32_t length() const { return static_cast<int32_t>(data.size()); }
};

// Reads a DefineSound from behind its SoundId: returns the sound format code; for MP3 (2) also
// replaces the format fields and the data (the bytes behind the 4-byte SampleCount and the 2-byte
// SeekSamples). -1 when there is not even a flags byte.
int read_define_sound(ExtractedSound& sound, std::span<const uint8_t> bytes);

// Reads the playback format of a SoundStreamHead (is_head2 false) or SoundStreamHead2 into the
// format fields; returns the stream compression code, or -1 for a body shorter than 2 bytes.
int read_stream_head(ExtractedSound& sound, std::span<const uint8_t> body, bool is_head2);

// Selects record `record_number` (1-based, as the audio page lists it): a DefineSound, or a
// SoundStreamBlock whose stream is built from blocks 1 to k. Updates `sound` and
// `selected_format` as the audio page keeps them; returns true when the selection is an MP3 sound
// that can be played and converted.
bool select_sound(const SwfMovie& movie, uint32_t record_number, ExtractedSound& sound,
                  int& selected_format);

// "采样率:%d 通道:%d 采样值:%d"
std::string sound_format_text(const ExtractedSound& sound);

// One row of the audio page's list, for every DefineSound and SoundStreamBlock record.
struct SoundListRow {
  uint32_t record_number = 0;
  std::string name;
  int32_t length = 0;
  std::optional<std::string> mp3_format;  // the format text, for the MP3 sounds
};

// The rows in table order. A stream block's format comes from the last stream head before it.
std::vector<SoundListRow> sound_list_rows(const SwfMovie& movie);
