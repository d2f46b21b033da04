#pragma once
// Pictures as the tool holds them: rows from the top down, each padded to a multiple of 4 bytes,
// 3 bytes per pixel in blue, green, red order; beside them, for pictures with transparency, one
// opacity byte per pixel.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // stride() × height bytes; padding bytes are zero
  // width × height opacities (0 transparent ... 255 opaque), top row first, unpadded; empty when
  // every pixel is opaque. The BMP, JPG and GIF exports leave it out.
  std::vector<uint8_t> alpha;
  // The colours are already multiplied by their opacity, as DefineBitsLossless2 stores them.
  bool premultiplied = false;

  RgbImage() = default;
  RgbImage(int32_t width, int32_t height);

  static size_t stride_for(int32_t width) { return (3 * static_cast<size_t>(width) + 3) & ~size_t{3}; }
  size_t stride() const { return stride_for(width); }
  size_t byte_size() const { return stride() * static_cast<size_t>(height); }
  bool empty() const { return pixels.empty(); }
  uint8_t* row(int32_t y) { return pixels.data() + stride() * y; }
  const uint8_t* row(int32_t y) const { return pixels.data() + stride() * y; }
  bool has_alpha() const { return !alpha.empty(); }
};

// Sets the picture's opacities (width × height, top row first), leaving none when all are 255.
void set_alpha(RgbImage& image, std::vector<uint8_t> alpha);

// The picture of `rows`: top-down without padding, red, green, blue per pixel, and opacity after
// them when `channels` is 4.
RgbImage picture_from_rows(std::span<const uint8_t> rows, int32_t width, int32_t height, int channels);

// The tool's one current picture: replaced by every successful decode, read by the picture view
// and by the exports, which work on copies of it.
using DecodedImage = RgbImage;

// Pictures larger than this are refused rather than decoded: four times the largest bitmap a
// Flash player accepts, and small enough to hold several copies of in memory.
constexpr uint64_t kMaxPicturePixels = uint64_t{1} << 26;

// The picture's rows top-down without padding: red, green, blue and, where the picture has
// opacities, the opacity per pixel; with `unpremultiply`, premultiplied colours are divided by
// their opacity (transparent pixels become black).
std::vector<uint8_t> interleaved_rows(const RgbImage& image, bool unpremultiply);
