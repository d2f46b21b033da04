/*
 * Reads sound formats and data from a parsed movie's tag records for the audio page. It builds the
 * list rows for DefineSound records, SoundStreamBlock records and sprites holding stream blocks,
 * and selects one row's sound as an ExtractedSound. A DefineSound body is read whole. Stream
 * blocks are joined into one byte run with one packet end per block, in the format of the last
 * stream head among the tags read. Sprites are searched recursively through sprite_tags, and
 * places are written as dotted positions that parse_sound_place reads back.
 */
#include "audio/sound_extraction.h"

#include <charconv>
#include <cstdio>

#include "swf/sprite_tags.h"

namespace {

// Indexed by bits 2 and 3 of a format byte; for example, index 3 is 44100.
constexpr int kSoundRates[4] = {5512, 11025, 22050, 44100};
// After the SoundId: one flags byte, then the 4-byte SampleCount.
constexpr size_t kDefineSoundDataOffset = 5;  // flags, SampleCount
constexpr size_t kSeekSamplesSize = 2;        // before an MP3 sound's frames
constexpr size_t kMp3BlockDataOffset = 4;     // an MP3 block's SampleCount and SeekSamples
// Bounds the recursion in add_sprite_rows.
constexpr size_t kMostSpriteDepth = 16;       // sprites nested deeper are not searched

// Little-endian 16-bit read; each caller checks the size first.
uint32_t read_u16(std::span<const uint8_t> bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }

bool is_stream_head(int code) { return code == kSoundStreamHeadCode || code == kSoundStreamHead2Code; }

// The format byte's rate, size and type fields, as the codec decodes them.
void set_coding(ExtractedSound& sound, int format, uint8_t fields) {
  // Bit 0 means stereo, bit 1 means 16-bit, and bits 2 and 3 give the rate. For example, Speex
  // with fields 0x02 reads 5512 Hz, 16-bit, mono, and decoded_coding then makes it 16000 Hz.
  SoundCoding coding = decoded_coding({format, kSoundRates[(fields >> 2) & 3], (fields & 1) ? 2 : 1, (fields & 2) ? 16 : 8});
  sound.format = format;
  sound.sample_rate = coding.sample_rate;
  sound.channels = coding.channels;
  sound.bits_per_sample = coding.bits_per_sample;
}

bool playable(const ExtractedSound& sound, int format, bool stream) {
  if (!sound_codec_name(format)) return false;
  // An MP3 stream needs more than 10 joined bytes; an MP3 DefineSound needs nothing more.
  if (format == kMp3SoundFormat) return !stream || sound.length() > 10;
  // Other codecs need a rate and a channel count; a stream also needs data.
  return sound.sample_rate > 0 && sound.channels > 0 && (!stream || sound.length() > 0);
}

// Records 0 to `last` inclusive. The stream of the block at index `last` is therefore built from
// it and every earlier block, and later blocks and heads are ignored.
std::vector<SpriteTag> top_level_tags(const SwfMovie& movie, uint32_t last) {
  std::vector<SpriteTag> tags;
  for (uint32_t i = 0; i <= last; ++i) {
    const TagRecord& record = movie.tags.records[i];
    tags.push_back({record.code, tag_body(movie.image, record)});
  }
  return tags;
}

// Reads the last stream head among `tags`; returns its compression code and the samples it
// declares per block, or leaves `sound` and `format` as they are when there is none.
uint32_t read_last_stream_head(std::span<const SpriteTag> tags, ExtractedSound& sound, int& format) {
  uint32_t samples_per_block = 0;
  for (const SpriteTag& tag : tags) {
    if (!is_stream_head(tag.code)) continue;
    // Each head overwrites the format fields, so the last head wins.
    format = read_stream_head(sound, tag.body, tag.code == kSoundStreamHead2Code);
    // Bytes 2 and 3 of a head body are its per-block sample count; a shorter body gives 0.
    samples_per_block = tag.body.size() >= 4 ? read_u16(tag.body, 2) : 0;
  }
  return samples_per_block;
}

// Joins the stream blocks of `tags` into one sound, in the format of the last stream head among
// them. An MP3 block's data follows its SampleCount and SeekSamples; other codecs' blocks are all data.
void join_stream(std::span<const SpriteTag> tags, ExtractedSound& sound, int& selected_format) {
  uint32_t samples_per_block = read_last_stream_head(tags, sound, selected_format);
  sound.format = selected_format;
  // A known codec other than MP3 takes whole block bodies; MP3 and unknown formats skip the 4-byte
  // prefix.
  bool other_codec = selected_format != kMp3SoundFormat && sound_codec_name(selected_format);
  size_t offset = other_codec ? 0 : kMp3BlockDataOffset;
  sound.data.clear();
  sound.packet_ends.clear();
  for (const SpriteTag& tag : tags) {
    // A block no longer than the offset adds no bytes and no packet end.
    if (tag.code != kSoundStreamBlockCode || tag.body.size() <= offset) continue;
    sound.data.insert(sound.data.end(), tag.body.begin() + offset, tag.body.end());
    sound.packet_ends.push_back(sound.data.size());
  }
  // An estimate from the per-block count. For example, 1152 samples times 40 joined blocks is
  // 46080.
  sound.declared_samples = int64_t(samples_per_block) * int64_t(sound.packet_ends.size());
  sound.length_is_declared = false;
}

// The tags of the sprite at `place`, or none when no sprite is there.
std::optional<std::vector<SpriteTag>> sprite_at(const SwfMovie& movie, const SoundPlace& place) {
  // select_sound has already checked record_number against the table.
  const TagRecord& record = movie.tags.records[place.record_number - 1];
  if (record.code != kDefineSpriteCode) return std::nullopt;
  std::vector<SpriteTag> tags = sprite_tags(tag_body(movie.image, record));
  for (uint32_t position : place.nested) {
    // Positions count from 1 among the current sprite's tags; one out of range, or one naming a
    // tag that is not a sprite, gives nothing.
    if (position < 1 || position > tags.size() || tags[position - 1].code != kDefineSpriteCode) return std::nullopt;
    tags = sprite_tags(tags[position - 1].body);
  }
  return tags;
}

bool has_stream_blocks(std::span<const SpriteTag> tags) {
  for (const SpriteTag& tag : tags)
    if (tag.code == kSoundStreamBlockCode) return true;
  return false;
}

std::optional<std::string> format_text_of(const ExtractedSound& sound, int format) {
  if (!sound_codec_name(format)) return std::nullopt;
  return sound_format_text(sound);
}

// A row for the sprite when its body holds stream blocks, then the rows of the sprites inside it.
void add_sprite_rows(std::span<const SpriteTag> tags, const SoundPlace& place, std::vector<SoundListRow>& rows) {
  if (has_stream_blocks(tags)) {
    // The row's length is the sum of the block bodies' sizes, with the prefix included.
    SoundListRow row{place.record_number, place.nested, kSpriteStreamName, 0, std::nullopt};
    for (const SpriteTag& tag : tags)
      if (tag.code == kSoundStreamBlockCode) row.length += static_cast<int32_t>(tag.body.size());
    ExtractedSound stream;
    // This stays -1 when the sprite has no head, so the row gets no format text.
    int format = -1;
    read_last_stream_head(tags, stream, format);
    stream.format = format;
    row.format_text = format_text_of(stream, format);
    rows.push_back(std::move(row));
  }
  // Descending stops once the place already has 16 nested positions.
  if (place.nested.size() >= kMostSpriteDepth) return;
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].code != kDefineSpriteCode) continue;
    SoundPlace inner = place;
    inner.nested.push_back(static_cast<uint32_t>(i + 1));
    add_sprite_rows(sprite_tags(tags[i].body), inner, rows);
  }
}

}  // namespace

int read_define_sound(ExtractedSound& sound, std::span<const uint8_t> bytes) {
  if (bytes.empty()) return -1;
  uint8_t flags = bytes[0];
  int format = flags >> 4;
  // An unknown format is returned without touching `sound`.
  if (!sound_codec_name(format)) return format;
  set_coding(sound, format, flags);
  // SampleCount is 32-bit little-endian at bytes 1 to 4, read as two 16-bit halves; fewer than 5
  // bytes give 0.
  sound.declared_samples = bytes.size() >= 5 ? int64_t(read_u16(bytes, 1) | read_u16(bytes, 3) << 16) : 0;
  // Data starts at byte 5, or at byte 7 for MP3.
  size_t offset = kDefineSoundDataOffset + (format == kMp3SoundFormat ? kSeekSamplesSize : 0);
  sound.data.clear();
  if (bytes.size() > offset) sound.data.assign(bytes.begin() + offset, bytes.end());
  // The whole DefineSound is one packet.
  sound.packet_ends = {sound.data.size()};
  // Only a nonzero SampleCount makes the length exact.
  sound.length_is_declared = sound.declared_samples > 0;
  return format;
}

int read_stream_head(ExtractedSound& sound, std::span<const uint8_t> body, bool is_head2) {
  if (body.size() < 2) return -1;
  int format = body[1] >> 4;
  // Other codecs take the compression byte's own fields; MP3 takes the playback fields in byte 0.
  if (format != kMp3SoundFormat) {
    set_coding(sound, format, body[1]);
    return format;
  }
  sound.sample_rate = kSoundRates[(body[0] >> 2) & 3];
  sound.channels = (body[0] & 1) ? 2 : 1;
  // A SoundStreamHead counts as 16-bit whatever bit 1 says; only a SoundStreamHead2 can give 8.
  sound.bits_per_sample = (!is_head2 || (body[0] & 2)) ? 16 : 8;
  return format;
}

std::string sound_place_text(const SoundPlace& place) {
  // For example, record 12 with nested {3, 1} gives "12.3.1".
  std::string text = std::to_string(place.record_number);
  for (uint32_t position : place.nested) text += "." + std::to_string(position);
  return text;
}

std::optional<SoundPlace> parse_sound_place(std::string_view text) {
  SoundPlace place;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (bool first = true;; first = false) {
    uint32_t number = 0;
    auto [next, error] = std::from_chars(at, end, number);
    // Empty text, a sign, an overflowing number or 0 all fail, and so do text like "12." and
    // "12..3".
    if (error != std::errc() || number < 1) return std::nullopt;
    if (first) place.record_number = number;
    else place.nested.push_back(number);
    if (next == end) return place;
    if (*next != '.') return std::nullopt;
    at = next + 1;
  }
}

bool select_sound(const SwfMovie& movie, const SoundPlace& place, ExtractedSound& sound, int& selected_format) {
  // Record numbers run from 1 to the table's count.
  if (place.record_number < 1 || place.record_number > movie.tags.count()) return false;
  const TagRecord& record = movie.tags.records[place.record_number - 1];
  if (record.code == kDefineSoundCode && place.nested.empty()) {
    std::span<const uint8_t> body = tag_body(movie.image, record);
    // The body begins with the 2-byte SoundId. A body of 2 bytes or less gives an empty span, so
    // the format is -1, and playable rejects it.
    selected_format = read_define_sound(sound, body.size() > 2 ? body.subspan(2) : std::span<const uint8_t>{});
    return playable(sound, selected_format, false);
  }
  if (record.code == kSoundStreamBlockCode && place.nested.empty()) {
    // The stream is built only from records up to the selected block, so blocks after it are left
    // out.
    join_stream(top_level_tags(movie, place.record_number - 1), sound, selected_format);
    return playable(sound, selected_format, true);
  }
  // Any other record, or a place with nested positions, must lead to a sprite that holds stream
  // blocks.
  std::optional<std::vector<SpriteTag>> sprite = sprite_at(movie, place);
  if (!sprite || !has_stream_blocks(*sprite)) return false;
  join_stream(*sprite, sound, selected_format);
  return playable(sound, selected_format, true);
}

std::string sound_format_text(const ExtractedSound& sound) {
  char text[128];
  std::snprintf(text, sizeof text, "采样率:%d 通道:%d 采样值:%d", sound.sample_rate, sound.channels,
                sound.bits_per_sample);
  // MP3 and unknown formats get no codec name in front.
  if (sound.format == kMp3SoundFormat || !sound_codec_name(sound.format)) return text;
  return std::string(sound_codec_name(sound.format)) + " " + text;
}

std::vector<SoundListRow> sound_list_rows(const SwfMovie& movie) {
  std::vector<SoundListRow> rows;
  // stream_format carries the last head seen, so each block row takes the head before it in table
  // order.
  ExtractedSound stream_format;
  int stream_compression = -1;
  for (uint32_t i = 0; i < movie.tags.count(); ++i) {
    const TagRecord& record = movie.tags.records[i];
    if (is_stream_head(record.code)) {
      stream_compression = read_stream_head(stream_format, tag_body(movie.image, record),
                                            record.code == kSoundStreamHead2Code);
      stream_format.format = stream_compression;
    }
    // Stream heads get no row of their own.
    if (record.code != kDefineSoundCode && record.code != kSoundStreamBlockCode) continue;
    SoundListRow row{i + 1, {}, std::string(record.name), record.length, std::nullopt};
    if (record.code == kDefineSoundCode) {
      ExtractedSound sound;
      std::span<const uint8_t> body = tag_body(movie.image, record);
      // A body of 2 bytes or less, or an unknown format, leaves format_text empty.
      if (body.size() > 2) row.format_text = format_text_of(sound, read_define_sound(sound, body.subspan(2)));
    } else {
      // A block before any head keeps -1 and gets no format text.
      row.format_text = format_text_of(stream_format, stream_compression);
    }
    rows.push_back(std::move(row));
  }
  for (uint32_t i = 0; i < movie.tags.count(); ++i) {
    const TagRecord& record = movie.tags.records[i];
    // The sprites' rows come after all the top-level rows.
    if (record.code == kDefineSpriteCode) add_sprite_rows(sprite_tags(tag_body(movie.image, record)), {i + 1, {}}, rows);
  }
  return rows;
}
