#include "image/jpeg_bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image/bitmap_selection.h"
#include "image/file_output.h"
#include "image/gif_decoder.h"
#include "image/jpeg_codec.h"
#include "image/png_codec.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kQuantizationTables = 0xDB;

bool is_marker(std::span<const uint8_t> data, size_t at, uint8_t marker) {
  return at + 2 <= data.size() && data[at] == kMarker && data[at + 1] == marker;
}

bool begins_with_stray_markers(std::span<const uint8_t> data) {
  return is_marker(data, 0, kEndOfImage) && is_marker(data, 2, kStartOfImage);
}

// The position of the marker that follows the one at `at`, skipping its segment; the end of the
// data when there is none.
size_t next_marker(std::span<const uint8_t> data, size_t at) {
  uint8_t marker = data[at + 1];
  if (marker == kMarker) return at + 1;  // a fill byte
  bool standalone = marker == kStartOfImage || marker == kEndOfImage ||
                    (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;
  if (standalone) return at + 2;
  if (at + 4 > data.size()) return data.size();
  return at + 2 + ((data[at + 2] << 8) | data[at + 3]);
}

// Walks the markers after the start marker up to the start of scan and returns the position of
// the first one `wanted` says yes to, or the end of the data.
template <class Wanted>
size_t find_header_marker(std::span<const uint8_t> data, Wanted wanted) {
  if (!is_marker(data, 0, kStartOfImage)) return data.size();
  for (size_t at = 2; at + 2 <= data.size() && data[at] == kMarker; at = next_marker(data, at)) {
    if (wanted(at)) return at;
    if (data[at + 1] == kStartOfScan) break;
  }
  return data.size();
}

// True when the stream carries its own quantization tables, so it needs no shared ones.
bool carries_quantization_tables(std::span<const uint8_t> data) {
  return find_header_marker(data, [&](size_t at) { return is_marker(data, at, kQuantizationTables); }) <
         data.size();
}

// Early encoders wrote the tables as a stream of their own and the picture as a second stream
// right after it. libjpeg stops at the first end marker, so the end and start markers between
// the two are cut out, leaving one stream.
std::vector<uint8_t> joined_streams(std::span<const uint8_t> data) {
  size_t inner_end = find_header_marker(data, [&](size_t at) {
    return is_marker(data, at, kEndOfImage) && is_marker(data, at + 2, kStartOfImage);
  });
  std::vector<uint8_t> stream(data.begin(), data.begin() + std::min(inner_end, data.size()));
  if (inner_end < data.size()) stream.insert(stream.end(), data.begin() + inner_end + 4, data.end());
  return stream;
}

void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

bool write_temp_file(const std::filesystem::path& path, std::span<const uint8_t> stream) {
  FileWriteResult result = write_whole_file(path, [&](FILE* file) {
    return stream.empty() || std::fwrite(stream.data(), 1, stream.size(), file) == stream.size();
  });
  if (result != FileWriteResult::kWritten)
    show_message(system_error_text(path, errno), {}, MessageIcon::Error);
  return result == FileWriteResult::kWritten;
}

// The first stream: start marker, 570 bytes of tables, end marker. The second stream's start
// marker and 18-byte JFIF segment go first, then the tables, then the rest.
std::vector<uint8_t> merged_picture_stream(std::span<const uint8_t> jpeg) {
  if (jpeg.size() >= 594 && jpeg[574] == kMarker && jpeg[575] == kStartOfImage) {
    std::vector<uint8_t> merged;
    merged.reserve(jpeg.size() - 4);
    append(merged, jpeg.subspan(574, 20));
    append(merged, jpeg.subspan(2, 570));
    append(merged, jpeg.subspan(594));
    return merged;
  }
  return jpeg2_stream(jpeg);
}

bool has_alpha_block(int code) { return code == 35 || code == 90; }

std::optional<std::vector<uint8_t>> stream_for(int code, std::span<const uint8_t> data,
                                               const JpegTablesBlock& tables) {
  if (code == 6) return define_bits_stream(data, tables);
  if (has_alpha_block(code)) return merged_picture_stream(alpha_bitmap_parts(code, data).picture);
  return jpeg2_stream(data);
}

int decode_jpeg_data(int code, std::span<const uint8_t> data, const JpegTablesBlock& tables,
                     const std::filesystem::path& temp_file, DecodedImage& image) {
  // Without a stream nothing is written, and the decode must fail on a missing file rather
  // than read one left from before.
  std::error_code ignored;
  std::filesystem::remove(temp_file, ignored);
  std::optional<std::vector<uint8_t>> stream = stream_for(code, data, tables);
  if (stream && !write_temp_file(temp_file, *stream)) return kBitmapJpegFailed;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = jpeg_read_rgb(temp_file, width, height);
  std::filesystem::remove(temp_file, ignored);
  if (rgb.empty()) return kBitmapJpegFailed;
  image = picture_from_rows(rgb, width, height, 3);
  return kBitmapDecoded;
}

void apply_alpha_block(std::span<const uint8_t> block, const CompressionComponent& compression,
                       DecodedImage& image) {
  if (block.empty()) return;
  std::vector<uint8_t> alpha(static_cast<size_t>(image.width) * image.height);
  unsigned long produced = alpha.size();
  if (compression.uncompress(alpha.data(), &produced, block.data(), block.size()) == 0 &&
      produced == alpha.size())
    set_alpha(image, std::move(alpha));
}

// PNG or GIF data: nullopt when the picture bytes are neither.
std::optional<int> decode_embedded_file(std::span<const uint8_t> picture, DecodedImage& image) {
  std::string error_text;
  int result;
  if (is_png_data(picture))
    result = png_decode(picture, image, error_text);
  else if (is_gif_data(picture))
    result = gif_decode(picture, image, error_text);
  else
    return std::nullopt;
  if (result != kBitmapDecoded)
    show_message(result == kBitmapTooLarge ? bitmap_failure_text(result, -1) : error_text, "图片提取",
                 MessageIcon::Warning);
  return result;
}

}  // namespace

std::vector<uint8_t> jpeg2_stream(std::span<const uint8_t> data) {
  if (begins_with_stray_markers(data)) data = data.subspan(4);
  return joined_streams(data);
}

AlphaBitmapParts alpha_bitmap_parts(int code, std::span<const uint8_t> data) {
  size_t header = code == 90 ? 6 : 4;
  if (data.size() < header) return {};
  uint32_t count = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
  std::span<const uint8_t> rest = data.subspan(header);
  size_t picture = std::min<size_t>(count, rest.size());
  return {rest.first(picture), rest.subspan(picture)};
}

std::vector<uint8_t> jpeg3_stream(std::span<const uint8_t> data) {
  return merged_picture_stream(alpha_bitmap_parts(35, data).picture);
}

std::optional<std::vector<uint8_t>> define_bits_stream(std::span<const uint8_t> data,
                                                       const JpegTablesBlock& tables) {
  if (tables.bytes.empty()) {
    if (!carries_quantization_tables(data)) return std::nullopt;
    return std::vector<uint8_t>(data.begin(), data.end());
  }
  size_t head = std::min<size_t>(20, data.size());
  std::vector<uint8_t> stream;
  stream.reserve(data.size() + tables.bytes.size());
  append(stream, data.first(head));
  append(stream, tables.bytes);
  append(stream, data.subspan(head));
  return stream;
}

int decode_jpeg_bitmap(int code, std::span<const uint8_t> data, const JpegTablesBlock& tables,
                       const CompressionComponent& compression,
                       const std::filesystem::path& temp_file, DecodedImage& image) {
  if (code != 6) {
    std::span<const uint8_t> picture = has_alpha_block(code) ? alpha_bitmap_parts(code, data).picture : data;
    if (std::optional<int> result = decode_embedded_file(picture, image)) return *result;
  }
  DecodedImage decoded;
  int result = decode_jpeg_data(code, data, tables, temp_file, decoded);
  if (result != kBitmapDecoded) return result;
  if (has_alpha_block(code)) apply_alpha_block(alpha_bitmap_parts(code, data).alpha, compression, decoded);
  image = std::move(decoded);
  return kBitmapDecoded;
}
