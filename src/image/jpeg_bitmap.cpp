#include "image/jpeg_bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image/file_output.h"
#include "image/jpeg_codec.h"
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

// The picture's red, green, blue rows into the tool's padded blue, green, red rows.
DecodedImage to_decoded_image(const std::vector<uint8_t>& rgb, int width, int height) {
  DecodedImage image(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rgb.data() + static_cast<size_t>(width) * 3 * y;
    uint8_t* out = image.row(y);
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return image;
}

bool write_temp_file(const std::filesystem::path& path, std::span<const uint8_t> stream) {
  FileWriteResult result = write_whole_file(path, [&](FILE* file) {
    return std::fwrite(stream.data(), 1, stream.size(), file) == stream.size();
  });
  if (result != FileWriteResult::kWritten)
    show_message(system_error_text(path, errno), {}, MessageIcon::Error);
  return result == FileWriteResult::kWritten;
}

std::optional<std::vector<uint8_t>> stream_for(int code, std::span<const uint8_t> data,
                                               const JpegTablesBlock& tables) {
  if (code == 6) return define_bits_stream(data, tables);
  if (code == 35) return jpeg3_stream(data);
  return jpeg2_stream(data);
}

}  // namespace

std::vector<uint8_t> jpeg2_stream(std::span<const uint8_t> data) {
  if (begins_with_stray_markers(data)) data = data.subspan(4);
  return joined_streams(data);
}

std::vector<uint8_t> jpeg3_stream(std::span<const uint8_t> data) {
  if (data.size() < 4) return {};
  uint32_t count = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
  std::span<const uint8_t> jpeg = data.subspan(4, std::min<size_t>(count, data.size() - 4));
  // The first stream: start marker, 570 bytes of tables, end marker. The second stream's
  // start marker and 18-byte JFIF segment go first, then the tables, then the rest.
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
  image = to_decoded_image(rgb, width, height);
  return kBitmapDecoded;
}
