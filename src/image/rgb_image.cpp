#include "image/rgb_image.h"

#include <algorithm>

RgbImage::RgbImage(int32_t width, int32_t height)
    : width(width), height(height), pixels(stride_for(width) * static_cast<size_t>(height)) {}

void set_alpha(RgbImage& image, std::vector<uint8_t> alpha) {
  bool opaque = std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; });
  image.alpha = opaque ? std::vector<uint8_t>() : std::move(alpha);
}

RgbImage picture_from_rows(std::span<const uint8_t> rows, int32_t width, int32_t height, int channels) {
  RgbImage image(width, height);
  std::vector<uint8_t> alpha;
  if (channels == 4) alpha.resize(static_cast<size_t>(width) * height);
  const uint8_t* in = rows.data();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = image.row(y);
    for (int32_t x = 0; x < width; ++x, in += channels, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (channels == 4) alpha[static_cast<size_t>(y) * width + x] = in[3];
    }
  }
  set_alpha(image, std::move(alpha));
  return image;
}
