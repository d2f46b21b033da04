#pragma once
// The selected sound of the open movie: the bytes of one DefineSound, of the stream blocks 1 to k
// joined into one stream, or of the stream blocks inside a DefineSprite, with the format the
// movie declares for them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sound_decoder.h"
#include "swf/reader.h"

constexpr int kDefineSoundCode = 14;
constexpr int kSoundStreamHeadCode = 18;
constexpr int kSoundStreamBlockCode = 19;
constexpr int kSoundStreamHead2Code = 45;

struct ExtractedSound {
  std::vector<uint8_t> data;  // the sound's bytes exactly as the movie stores them
  // Where each packet ends in `data`: one per stream block, one for a DefineSound. Codecs other
  // than MP3 decode packet by packet.
  std::vector<size_t> packet_ends;
  int format = kMp3SoundFormat;
  int32_t sample_rate = 0;    // 5512, 11025, 22050 or 44100; the codec's own rate for Nellymoser 4, 5 and Speex
  int32_t bits_per_sample = 0;
  int32_t channels = 0;
  int64_t declared_samples = 0;  // per channel, as the movie states them; 0 when it does not
  // A DefineSound states its exact length: what a codec decodes beyond it is padding.
  bool length_is_declared = false;
  int32_t length() const { return static_cast<int32_t>(data.size()); }
  SoundCoding coding() const { return {format, sample_rate, channels, bits_per_sample}; }
};

// Reads a DefineSound from behind its SoundId: returns the sound format code; for a format a
// decoder takes also replaces the format fields and the data (the bytes behind the 4-byte
// SampleCount, and for MP3 behind the 2-byte SeekSamples too). -1 when there is not even a flags
// byte.
int read_define_sound(ExtractedSound& sound, std::span<const uint8_t> bytes);

// Reads the format of a SoundStreamHead (is_head2 false) or SoundStreamHead2 into the format
// fields: for MP3 the playback fields, for other codecs the stream's own; returns the stream
// compression code, or -1 for a body shorter than 2 bytes.
int read_stream_head(ExtractedSound& sound, std::span<const uint8_t> body, bool is_head2);

// Where a sound of the list lies: a top-level record (a DefineSound, a SoundStreamBlock, or a
// DefineSprite for its stream) and, for a sprite nested in that one, the position (from 1) of each
// nested DefineSprite among the tags of the sprite around it. Written "12" or "12.3.1".
struct SoundPlace {
  uint32_t record_number = 0;
  std::vector<uint32_t> nested;
};
std::string sound_place_text(const SoundPlace& place);
std::optional<SoundPlace> parse_sound_place(std::string_view text);

// Selects the sound at `place` (record numbers from 1, as the audio page lists them): a
// DefineSound, a SoundStreamBlock whose stream is built from blocks 1 to k, or a sprite's stream.
// Updates `sound` and `selected_format` as the audio page keeps them; returns true when the
// selection is a sound that can be played and converted.
bool select_sound(const SwfMovie& movie, const SoundPlace& place, ExtractedSound& sound, int& selected_format);
inline bool select_sound(const SwfMovie& movie, uint32_t record_number, ExtractedSound& sound,
                         int& selected_format) {
  return select_sound(movie, SoundPlace{record_number, {}}, sound, selected_format);
}

// "采样率:%d 通道:%d 采样值:%d", behind the codec's name for sounds other than MP3.
std::string sound_format_text(const ExtractedSound& sound);

// One row of the audio page's list, for every DefineSound and SoundStreamBlock record, then for
// every sprite whose body holds stream blocks.
struct SoundListRow {
  uint32_t record_number = 0;
  std::vector<uint32_t> nested;  // as in SoundPlace
  std::string name;
  int32_t length = 0;                     // the record's length; a sprite's: its blocks' bodies
  std::optional<std::string> format_text;  // for the sounds a decoder takes
  SoundPlace place() const { return {record_number, nested}; }
};

// The top-level rows in table order, then the sprites' rows in the order of their records. A
// stream block's format comes from the last stream head before it, a sprite stream's from the
// sprite's own head.
std::vector<SoundListRow> sound_list_rows(const SwfMovie& movie);

constexpr const char* kSpriteStreamName = "DefineSprite/SoundStreamBlock";
