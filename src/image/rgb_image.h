#pragma once
// 24-bit pictures as the tool holds them: rows from the top down, each padded to a multiple of
// 4 bytes, 3 bytes per pixel in blue, green, red order.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // stride() × height bytes; padding bytes are zero

  RgbImage() = default;
  RgbImage(int32_t width, int32_t height);

  static size_t stride_for(int32_t width) { return (3 * static_cast<size_t>(width) + 3) & ~size_t{3}; }
  size_t stride() const { return stride_for(width); }
  size_t byte_size() const { return stride() * static_cast<size_t>(height); }
  bool empty() const { return pixels.empty(); }
  uint8_t* row(int32_t y) { return pixels.data() + stride() * y; }
  const uint8_t* row(int32_t y) const { return pixels.data() + stride() * y; }
};

// The tool's one current picture: replaced by every successful decode, read by the picture view
// and by the exports, which work on copies of it.
using DecodedImage = RgbImage;

// Pictures larger than this are refused rather than decoded: four times the largest bitmap a
// Flash player accepts, and small enough to hold several copies of in memory.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 26;
