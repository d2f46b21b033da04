/*
 * Converts between RgbImage and packed rows. picture_from_rows turns top-down RGB or RGBA rows
 * into padded blue, green, red rows with a separate opacity plane; interleaved_rows turns a
 * picture back into packed RGB or RGBA rows, dividing out premultiplied opacity on request.
 * set_alpha drops an opacity plane that holds no transparency, so has_alpha stays false for opaque
 * pictures.
 */
#include "image/rgb_image.h"

#include <algorithm>

RgbImage::RgbImage(int32_t width, int32_t height)
    : width(width), height(height), pixels(stride_for(width) * static_cast<size_t>(height)) {}

void set_alpha(RgbImage& image, std::vector<uint8_t> alpha) {
  // A fully opaque plane is dropped: an RGBA PNG with no transparent pixel becomes an RGB picture
  // and is written back as RGB.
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
      // Input order is red, green, blue; the picture stores blue, green, red.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      if (channels == 4) alpha[static_cast<size_t>(y) * width + x] = in[3];
    }
  }
  set_alpha(image, std::move(alpha));
  return image;
}

namespace {

uint8_t unpremultiplied(uint8_t colour, uint8_t alpha) {
  if (alpha == 0) return 0;
  // Rounds to nearest and clamps: colour 100 at opacity 128 gives (25500 + 64) / 128 = 199; colour
  // 200 gives 398, clamped to 255.
  return static_cast<uint8_t>(std::min(255, (colour * 255 + alpha / 2) / alpha));
}

}  // namespace

std::vector<uint8_t> interleaved_rows(const RgbImage& image, bool unpremultiply) {
  bool divide = unpremultiply && image.premultiplied;
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(image.width) * image.height * (image.has_alpha() ? 4 : 3));
  // Walks the unpadded opacity plane one byte per pixel, in step with the pixels.
  const uint8_t* alpha = image.alpha.data();
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = image.row(y);
    for (int32_t x = 0; x < image.width; ++x, in += 3) {
      if (!image.has_alpha()) {
        rows.insert(rows.end(), {in[2], in[1], in[0]});
      } else if (divide) {
        uint8_t a = *alpha++;
        rows.insert(rows.end(), {unpremultiplied(in[2], a), unpremultiplied(in[1], a), unpremultiplied(in[0], a), a});
      } else {
        rows.insert(rows.end(), {in[2], in[1], in[0], *alpha++});
      }
    }
  }
  return rows;
}
