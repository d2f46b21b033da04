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
  std::span<const uint8_t> data = body.size() >= 2 ? body.subspan(2) : body.subspan(body.size());
  if (is_lossless_bitmap_code(record.code)) {
    int result = decode_lossless_bitmap(data, record.code == 36, compression, image);
    if (result != kBitmapDecoded)
      show_message(bitmap_failure_text(result, data.empty() ? -1 : data[0]), "图片提取",
                   MessageIcon::Warning);
    return result;
  }
  return decode_jpeg_bitmap(record.code, data, movie.jpeg_tables, temp_file, image);
}

}  // namespace

bool is_bitmap_code(int code) {
  return code == 6 || code == 21 || code == 35 || is_lossless_bitmap_code(code);
}

bool is_lossless_bitmap_code(int code) { return code == 20 || code == 36; }

std::vector<ImageListRow> image_list_rows(const SwfMovie& movie) {
  std::vector<ImageListRow> rows;
  for (uint32_t i = 0; i < movie.tags.count(); ++i) {
    const TagRecord& record = movie.tags.records[i];
    if (!is_bitmap_code(record.code)) continue;
    rows.push_back({i + 1, std::to_string(i + 1), std::string(record.name),
                    std::to_string(record.length)});
  }
  return rows;
}

std::filesystem::path jpeg_temp_file_path() { return scratch_directory() / "~tmp.dat"; }

int decode_bitmap_record(const SwfMovie& movie, uint32_t record_number,
                         const CompressionComponent& compression,
                         const std::filesystem::path& temp_file, DecodedImage& image) {
  if (record_number == 0 || record_number > movie.tags.count()) return kBitmapNotABitmap;
  const TagRecord& record = movie.tags.records[record_number - 1];
  if (!is_bitmap_code(record.code)) return kBitmapNotABitmap;
  try {
    return decode_record_data(movie, record, compression, temp_file, image);
  } catch (const std::bad_alloc&) {
    show_message(bitmap_failure_text(kBitmapTooLarge, -1), "图片提取", MessageIcon::Warning);
    return kBitmapTooLarge;
  }
}

std::string image_caption_text(int code, const DecodedImage& image) {
  std::string kind = is_lossless_bitmap_code(code) ? "BMP图片" : "JPG图片";
  return kind + " 宽:" + std::to_string(image.width) + " 高:" + std::to_string(image.height);
}

std::string bitmap_failure_text(int result, int format) {
  switch (result) {
    case kBitmapNotInflated:
      return "位图数据无法解压";
    case kBitmapUnknownFormat:
      return "不支持的位图格式 " + std::to_string(format);
    case kBitmapIncomplete:
      return "位图数据不完整";
    case kBitmapTooLarge:
      return "图片太大, 无法解码";
    default:
      return "图片无法解码";
  }
}
