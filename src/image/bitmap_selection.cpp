/*
 * Lists the open movie's bitmap records for the image page and decodes the one a row names.
 * image_list_rows numbers ordinary records by their 1-based position, and unlisted bitmaps by
 * count + 1 + their index. bitmap_record maps such a number back to its record.
 * decode_bitmap_record then passes the record's data to the lossless or the JPEG decoder. Lossless
 * failures and memory exhaustion are shown to the user here.
 */
#include "image/bitmap_selection.h"

#include <new>

#include "image/jpeg_bitmap.h"
#include "image/lossless_bitmap.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

int decode_record_data(const SwfMovie& movie, const TagRecord& record,
                       const CompressionComponent& compression,
                       const std::filesystem::path& temp_file, DecodedImage& image) {
  std::span<const uint8_t> body = tag_body(movie.image, record);
  // The first two bytes of the body are skipped; a body shorter than that gives empty data instead
  // of an out-of-range subspan.
  std::span<const uint8_t> data = body.size() >= 2 ? body.subspan(2) : body.subspan(body.size());
  if (is_lossless_bitmap_code(record.code)) {
    // The flag passed to the decoder is true only for code 36.
    int result = decode_lossless_bitmap(data, record.code == 36, compression, image);
    if (result != kBitmapDecoded)
      show_message(bitmap_failure_text(result, data.empty() ? -1 : data[0]), "图片提取",
                   MessageIcon::Warning);
    return result;
  }
  return decode_jpeg_bitmap(record.code, data, movie.jpeg_tables, compression, temp_file, image);
}

}  // namespace

bool is_bitmap_code(int code) {
  return code == 6 || code == 21 || code == 35 || code == 90 || is_lossless_bitmap_code(code);
}

bool is_lossless_bitmap_code(int code) { return code == 20 || code == 36; }

std::vector<ImageListRow> image_list_rows(const SwfMovie& movie) {
  std::vector<ImageListRow> rows;
  const std::vector<UnlistedBitmap>& unlisted = movie.unlisted_bitmaps;
  size_t next_unlisted = 0;
  // made runs up to count inclusive, so unlisted bitmaps placed after the last record are still
  // listed. The break below stops before records[count] is read.
  for (uint32_t made = 0; made <= movie.tags.count(); ++made) {
    // Entries are consumed strictly in order, so unlisted_bitmaps must be sorted by after_record.
    // With count 100, the first two entries, both after record 14, get record numbers 101 and 102
    // and labels "14.1" and "14.2".
    for (int place = 1; next_unlisted < unlisted.size() && unlisted[next_unlisted].after_record == made; ++place) {
      const TagRecord& record = unlisted[next_unlisted].record;
      uint32_t record_number = movie.tags.count() + 1 + static_cast<uint32_t>(next_unlisted++);
      rows.push_back({record_number, std::to_string(made) + "." + std::to_string(place), std::string(record.name),
                      std::to_string(record.length)});
    }
    if (made == movie.tags.count()) break;
    const TagRecord& record = movie.tags.records[made];
    if (is_bitmap_code(record.code))
      rows.push_back({made + 1, std::to_string(made + 1), std::string(record.name), std::to_string(record.length)});
  }
  return rows;
}

const TagRecord* bitmap_record(const SwfMovie& movie, uint32_t record_number) {
  uint32_t count = movie.tags.count();
  if (record_number == 0) return nullptr;
  if (record_number > count) {
    // With count 100, record number 102 gives index 1.
    size_t index = record_number - count - 1;
    return index < movie.unlisted_bitmaps.size() ? &movie.unlisted_bitmaps[index].record : nullptr;
  }
  const TagRecord& record = movie.tags.records[record_number - 1];
  return is_bitmap_code(record.code) ? &record : nullptr;
}

std::filesystem::path jpeg_temp_file_path() { return scratch_directory() / "~tmp.dat"; }

int decode_bitmap_record(const SwfMovie& movie, uint32_t record_number,
                         const CompressionComponent& compression,
                         const std::filesystem::path& temp_file, DecodedImage& image) {
  const TagRecord* record = bitmap_record(movie, record_number);
  if (!record) return kBitmapNotABitmap;
  // An out-of-memory error from either decoder becomes kBitmapTooLarge, after a message.
  try {
    return decode_record_data(movie, *record, compression, temp_file, image);
  } catch (const std::bad_alloc&) {
    show_message(bitmap_failure_text(kBitmapTooLarge, -1), "图片提取", MessageIcon::Warning);
    return kBitmapTooLarge;
  }
}

std::string image_caption_text(int code, const DecodedImage& image) {
  // Every code that is not lossless is labelled as a JPEG picture.
  std::string kind = is_lossless_bitmap_code(code) ? "BMP图片" : "JPG图片";
  return kind + " 宽:" + std::to_string(image.width) + " 高:" + std::to_string(image.height);
}

std::string bitmap_failure_text(int result, int format) {
  switch (result) {
    case kBitmapNotInflated:
      return "位图数据无法解压";
    case kBitmapUnknownFormat:
      // format is used only in this text.
      return "不支持的位图格式 " + std::to_string(format);
    case kBitmapIncomplete:
      return "位图数据不完整";
    case kBitmapTooLarge:
      return "图片太大, 无法解码";
    default:
      return "图片无法解码";
  }
}
