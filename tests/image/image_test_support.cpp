/*
 * Builds the inputs the image tests share: a compression component bound once per process,
 * zlib-deflated bytes, a scratch directory for each test, SWF movies opened from bytes through
 * that directory, libjpeg-written JPEGs, and a JPEG split into its table segments and the rest.
 * The file-based helpers write into test_output_directory(), so they must run inside a running
 * test.
 */
#include "image_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <mutex>

#include "image/image_export.h"
#include "image/jpeg_codec.h"
#include "platform/paths.h"
#include "swf/compression.h"

// The component is bound only on the first call. A failed bind records a non-fatal test failure,
// but every later caller still gets the same unbound component.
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
  // compressBound gives the worst-case output size. compress then lowers size to the bytes it
  // actually wrote, and resize keeps only those.
  uLongf size = compressBound(bytes.size());
  Bytes out(size);
  compress(out.data(), &size, bytes.data(), bytes.size());
  out.resize(size);
  return out;
}

std::filesystem::path test_output_directory() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  // Each test gets one directory named suite.test, for example
  // JpegRoutes.GreyScaleJpegHasEqualChannels. create_directories leaves an existing directory as
  // it is.
  std::filesystem::path dir = scratch_directory() / (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::create_directories(dir);
  return dir;
}

void open_movie_bytes(const Bytes& swf, SwfMovie& movie) {
  std::filesystem::path path = test_output_directory() / "movie.swf";
  write_file(path, swf);
  std::string error_text;
  // A failed assertion here returns only from this helper. The calling test then goes on with
  // whatever the movie holds.
  ASSERT_EQ(open_swf_movie(path, movie, test_compression(), error_text), kSwfLoaded) << error_text;
  ASSERT_GT(movie.tags.count(), 0u) << "a movie too short to hold a header";
}

Bytes make_jpeg(const RgbImage& image, int quality, bool colour) {
  std::filesystem::path path = test_output_directory() / "fixture.jpg";
  EXPECT_EQ(jpeg_write_rgb(path, unpadded_rgb_rows(image), image.width, image.height, colour, quality), 1);
  return read_file(path);
}

SplitJpeg split_jpeg_tables(const Bytes& jpeg) {
  SplitJpeg split;
  // Both outputs begin with the two-byte start marker. Each later segment goes whole into one of
  // them. Its length is the big-endian length field plus 2 for the marker, so a field of 67 gives
  // a 69-byte segment.
  split.abbreviated.assign(jpeg.begin(), jpeg.begin() + 2);
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    uint8_t marker = jpeg[at + 1];
    size_t length = 2 + ((jpeg[at + 2] << 8) | jpeg[at + 3]);
    // Only quantization (DB) and Huffman (C4) segments count as tables. Everything else, including
    // the scan, stays in the abbreviated stream.
    Bytes& into = marker == 0xDB || marker == 0xC4 ? split.tables : split.abbreviated;
    if (marker == 0xDA) length = jpeg.size() - at;  // the scan runs to the end
    into.insert(into.end(), jpeg.begin() + at, jpeg.begin() + at + length);
    at += length;
  }
  return split;
}
