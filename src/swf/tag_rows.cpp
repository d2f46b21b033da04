/*
 * Turns the movie's records and header into display text for the tag list, the property fields and
 * the count table. Tag-list rows are numbered from 1 in record order.
 */
#include "swf/tag_rows.h"

#include <array>
#include <cstdio>

#include "swf/tag_catalogue.h"

namespace {

constexpr size_t kHexDumpBytes = 15;

std::string decimal(long long value) { return std::to_string(value); }

// The body's first 15 bytes as two lower-case hex digits each, single spaces; only the bytes
// that exist in the image.
std::string hex_dump(const SwfFileImage& image, const TagRecord& record) {
  // The offset is clamped to the image size, so a body starting at or past the end gives an empty
  // dump.
  size_t begin = std::min<size_t>(static_cast<uint32_t>(record.bodyOffset), image.bytes.size());
  size_t count = std::min(kHexDumpBytes, image.bytes.size() - begin);
  std::string text;
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", image.bytes[begin + i]);
    if (i) text += ' ';
    text += digits;
  }
  return text;
}

}  // namespace

std::string tag_marker_text(const SwfFileImage& image, const TagRecord& record) {
  // A character id shows in decimal, except for code 2, which, like codes 26 and 28, shows its
  // first bytes.
  if (record.characterId >= 0 && record.code != 2) return decimal(record.characterId);
  if (record.code == 2 || record.code == 26 || record.code == 28) return hex_dump(image, record);
  return "无";
}

std::vector<TagListRow> tag_list_rows(const SwfMovie& movie) {
  std::vector<TagListRow> rows;
  rows.reserve(movie.tags.count());
  long long number = 0;
  for (const TagRecord& record : movie.tags.records) {
    rows.push_back({decimal(++number), decimal(record.code), std::string(record.name),
                    decimal(record.length), tag_marker_text(movie.image, record)});
  }
  return rows;
}

std::vector<PropertyField> property_fields(const SwfMovie& movie) {
  const SwfHeaderInfo& h = movie.header;
  char rate[64];
  std::snprintf(rate, sizeof rate, "%f", h.frameRate);
  return {
      {1004, "长度", decimal(h.frameWidth)},
      {1005, "宽度", decimal(h.frameHeight)},
      {1006, "版本", decimal(h.version)},
      {1007, "大小", decimal(h.fileLength)},
      {1008, "帧数量", decimal(h.frameCount)},
      {1009, "帧速率", rate},
      {1010, "标记数量", decimal(movie.tags.count())},
  };
}

std::vector<TagCountRow> tag_count_rows(const TagRecordTable& tags) {
  std::array<long long, TagCatalogue::kSize> counts{};
  // Indexing by code is within range because read_tag records only codes below kSize.
  for (const TagRecord& record : tags.records) ++counts[record.code];
  std::vector<TagCountRow> rows;
  for (int code = 0; code < TagCatalogue::kSize; ++code) {
    std::string_view name = TagCatalogue::name(code);
    // This drops empty names. Numbers are code + 1, so skipped codes leave gaps: SoundStreamHead,
    // code 18, is numbered 19.
    if (name.size() <= 2) continue;
    rows.push_back({decimal(code + 1), decimal(code), std::string(name), decimal(counts[code])});
  }
  return rows;
}
