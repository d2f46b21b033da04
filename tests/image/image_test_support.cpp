#include "image_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <mutex>

#include "image/image_export.h"
#include "image/jpeg_codec.h"
#include "platform/paths.h"
#include "swf/compression.h"

MessageRecorder::MessageRecorder() {
  previous_ = set_message_sink([this](const MessageBoxCall& call) { calls.push_back(call); });
}

MessageRecorder::~MessageRecorder() { set_message_sink(previous_); }

std::string MessageRecorder::texts() const {
  std::string all;
  for (const MessageBoxCall& call : calls) all += call.text + "\n";
  return all;
}

const CompressionComponent& test_compression() {
  static CompressionComponent component;
  static std::once_flag bound;
  std::call_once(bound, [] {
    if (bind_compression_component(component, SORVEX_BIN_DIR) != 0)
      ADD_FAILURE() << "raziri.so not found in " << SORVEX_BIN_DIR;
  });
  return component;
}

Bytes zlib_deflate(std::span<const uint8_t> bytes) {
  uLongf size = compressBound(bytes.size());
  Bytes out(size);
  compress(out.data(), &size, bytes.data(), bytes.size());
  out.resize(size);
  return out;
}

std::filesystem::path test_output_directory() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::filesystem::path dir = scratch_directory() / (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::create_directories(dir);
  return dir;
}

void open_movie_bytes(const Bytes& swf, SwfMovie& movie) {
  std::filesystem::path path = test_output_directory() / "movie.swf";
  write_file(path, swf);
  std::string error_text;
  ASSERT_EQ(open_swf_movie(path, movie, test_compression(), error_text), kSwfLoaded) << error_text;
  ASSERT_GT(movie.tags.count(), 0u) << "a movie too short to hold a header";
}

uint32_t pixel_at(const RgbImage& image, int32_t x, int32_t y) {
  const uint8_t* p = image.row(y) + 3 * x;
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

Bytes make_jpeg(const RgbImage& image, int quality, bool colour) {
  std::filesystem::path path = test_output_directory() / "fixture.jpg";
  EXPECT_EQ(jpeg_write_rgb(path, unpadded_rgb_rows(image), image.width, image.height, colour, quality), 1);
  return read_file(path);
}

SplitJpeg split_jpeg_tables(const Bytes& jpeg) {
  SplitJpeg split;
  split.abbreviated.assign(jpeg.begin(), jpeg.begin() + 2);
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    uint8_t marker = jpeg[at + 1];
    size_t length = 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    Bytes& into = marker == 0xDB || marker == 0xC4 ? split.tables : split.abbreviated;
    if (marker == 0xDA) length = jpeg.size() - at;  // the scan runs to the end
    into.insert(into.end(), jpeg.begin() + at, jpeg.begin() + at + length);
    at += length;
  }
  return split;
}

RgbImage read_with_imagemagick(const std::filesystem::path& path) {
  std::string quoted = "'";
  quoted += path.string();
  quoted += '\'';
  FILE* size_pipe = popen(("identify -format '%w %h' " + quoted + " 2>/dev/null").c_str(), "r");
  int width = 0, height = 0;
  if (!size_pipe) return {};
  int fields = std::fscanf(size_pipe, "%d %d", &width, &height);
  pclose(size_pipe);
  if (fields != 2 || width <= 0 || height <= 0) return {};
  FILE* pixels = popen(("convert " + quoted + " -depth 8 rgb:- 2>/dev/null").c_str(), "r");
  if (!pixels) return {};
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  size_t got = std::fread(rgb.data(), 1, rgb.size(), pixels);
  pclose(pixels);
  if (got != rgb.size()) return {};
  return make_picture(width, height, [&](int32_t x, int32_t y) {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint32_t>((p[0] << 16) | (p[1] << 8) | p[2]);
  });
}

RgbImage read_bmp(const std::filesystem::path& path) {
  Bytes file = read_file(path);
  auto u32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24); };
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || u32(30) != 0) return {};
  int32_t width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
  int bits = file[28];
  size_t offset = u32(10), row_size = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if ((bits != 24 && bits != 8) || width <= 0 || height <= 0 || offset + row_size * height > file.size()) return {};
  return make_picture(width, height, [&](int32_t x, int32_t y) {
    const uint8_t* row = file.data() + offset + row_size * (height - 1 - y);
    const uint8_t* p = bits == 24 ? row + 3 * x : file.data() + 54 + 4 * row[x];
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  });
}

std::string first_difference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height)
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " != " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  for (int32_t y = 0; y < a.height; ++y) {
    if (std::equal(a.row(y), a.row(y) + 3 * a.width, b.row(y))) continue;
    for (int32_t x = 0; x < a.width; ++x)
      if (pixel_at(a, x, y) != pixel_at(b, x, y)) {
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d: 0x%06X != 0x%06X", x, y, pixel_at(a, x, y), pixel_at(b, x, y));
        return text;
      }
  }
  return {};
}

double psnr(const RgbImage& a, const RgbImage& b) {
  double squared = 0;
  size_t samples = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t i = 0; i < a.width * 3; ++i, ++samples) {
      double d = double(a.row(y)[i]) - b.row(y)[i];
      squared += d * d;
    }
  if (squared == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * samples / squared);
}
