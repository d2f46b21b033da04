#include "audio/sound_extraction.h"

#include <cstdio>

namespace {

constexpr int kSoundRates[4] = {5512, 11025, 22050, 44100};
constexpr size_t kDefineSoundDataOffset = 7;  // flags, SampleCount, SeekSamples
constexpr size_t kStreamBlockDataOffset = 4;  // SampleCount, SeekSamples

std::span<const uint8_t> stream_block_data(const SwfFileImage& image, const TagRecord& record) {
  std::span<const uint8_t> body = tag_body(image, record);
  if (body.size() <= kStreamBlockDataOffset) return {};
  return body.subspan(kStreamBlockDataOffset);
}

bool is_stream_head(int code) { return code == kSoundStreamHeadCode || code == kSoundStreamHead2Code; }

// Builds the stream of blocks 1 to `last` (a 0-based index); the format comes from the last
// stream head met on the way.
void extract_stream(const SwfMovie& movie, uint32_t last, ExtractedSound& sound, int& selected_format) {
  const std::vector<TagRecord>& records = movie.tags.records;
  size_t total = 0;
  for (uint32_t i = 0; i <= last; ++i) {
    const TagRecord& record = records[i];
    if (record.code == kSoundStreamBlockCode) total += stream_block_data(movie.image, record).size();
    if (is_stream_head(record.code))
      selected_format = read_stream_head(sound, tag_body(movie.image, record),
                                         record.code == kSoundStreamHead2Code);
  }
  sound.data.clear();
  sound.data.reserve(total);
  for (uint32_t i = 0; i <= last; ++i) {
    if (records[i].code != kSoundStreamBlockCode) continue;
    std::span<const uint8_t> data = stream_block_data(movie.image, records[i]);
    sound.data.insert(sound.data.end(), data.begin(), data.end());
  }
}

}  // namespace

int read_define_sound(ExtractedSound& sound, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return -1;
  uint8_t flags = bytes[0];
  int format = flags >> 4;
  if (format != kMp3SoundFormat) return format;
  sound.sample_rate = kSoundRates[(flags >> 2) & 3];
  sound.bits_per_sample = (flags & 2) ? 16 : 8;
  sound.channels = (flags & 1) ? 2 : 1;
  sound.data.clear();
  if (bytes.size() > kDefineSoundDataOffset)
    sound.data.assign(bytes.begin() + kDefineSoundDataOffset, bytes.end());
  return format;
}

int read_stream_head(ExtractedSound& sound, std::span<const uint8_t> body, bool is_head2) {
  if (body.size() < 2) return -1;
  sound.sample_rate = kSoundRates[(body[0] >> 2) & 3];
  sound.channels = (body[0] & 1) ? 2 : 1;
  sound.bits_per_sample = (!is_head2 || (body[0] & 2)) ? 16 : 8;
  return body[1] >> 4;
}

bool select_sound(const SwfMovie& movie, uint32_t record_number, ExtractedSound& sound,
                  int& selected_format) {
  if (record_number < 1 || record_number > movie.tags.count()) return false;
  const TagRecord& record = movie.tags.records[record_number - 1];
  if (record.code == kDefineSoundCode) {
    std::span<const uint8_t> body = tag_body(movie.image, record);
    selected_format = read_define_sound(sound, body.size() > 2 ? body.subspan(2) : std::span<const uint8_t>{});
    return selected_format == kMp3SoundFormat;
  }
  if (record.code == kSoundStreamBlockCode) {
    extract_stream(movie, record_number - 1, sound, selected_format);
    return selected_format == kMp3SoundFormat && sound.length() > 10;
  }
  return false;
}

std::string sound_format_text(const ExtractedSound& sound) {
  char text[96];
  std::snprintf(text, sizeof text, "采样率:%d 通道:%d 采样值:%d", sound.sample_rate, sound.channels,
                sound.bits_per_sample);
  return text;
}

std::vector<SoundListRow> sound_list_rows(const SwfMovie& movie) {
  std::vector<SoundListRow> rows;
  ExtractedSound stream_format;
  int stream_compression = 0;
  for (uint32_t i = 0; i < movie.tags.count(); ++i) {
    const TagRecord& record = movie.tags.records[i];
    if (is_stream_head(record.code))
      stream_compression = read_stream_head(stream_format, tag_body(movie.image, record),
                                            record.code == kSoundStreamHead2Code);
    if (record.code != kDefineSoundCode && record.code != kSoundStreamBlockCode) continue;
    SoundListRow row{i + 1, std::string(record.name), record.length, std::nullopt};
    if (record.code == kDefineSoundCode) {
      ExtractedSound sound;
      std::span<const uint8_t> body = tag_body(movie.image, record);
      if (body.size() > 2 && read_define_sound(sound, body.subspan(2)) == kMp3SoundFormat)
        row.mp3_format = sound_format_text(sound);
    } else if (stream_compression == kMp3SoundFormat) {
      row.mp3_format = sound_format_text(stream_format);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}
