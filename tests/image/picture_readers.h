#pragma once
// Independent readers of the picture files the tool writes (ImageMagick, Pillow, libgif, a small
// BMP reader of our own) and comparisons of pictures; free of any test framework, so that the
// GoogleTest and the QtTest suites both use them.
#include <cstdint>
#include <filesystem>
#include <string>

#include "gif_reader.h"
#include "image/rgb_image.h"

// A picture whose every pixel is given by `colour(x, y)` as 0xRRGGBB.
template <class ColourOf>
RgbImage make_picture(int32_t width, int32_t height, ColourOf colour) {
  RgbImage image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = colour(x, y);
      uint8_t* p = image.row(y) + 3 * x;
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  return image;
}

uint32_t pixel_at(const RgbImage& image, int32_t x, int32_t y);  // 0xRRGGBB

// Decodes any picture file with ImageMagick's convert; an empty picture when it cannot.
RgbImage read_with_imagemagick(const std::filesystem::path& path);

// Decodes any picture file with Pillow (/usr/bin/python3) into colours and opacities (none when
// Pillow gives every pixel 255), also pictures wider or taller than 16384 pixels, which
// ImageMagick's policy refuses; an empty picture when it cannot.
RgbImage read_with_pillow(const std::filesystem::path& path);

// Our own reader of uncompressed 24- and 8-bit BMP files (ImageMagick's policy refuses pictures
// wider or taller than 16384 pixels); an empty picture for anything else.
RgbImage read_bmp(const std::filesystem::path& path);

// The first pixel where two pictures differ, as "x,y: 0xRRGGBB != 0xRRGGBB"; empty when they are
// equal in size and pixels.
std::string first_difference(const RgbImage& a, const RgbImage& b);

uint8_t alpha_at(const RgbImage& image, int32_t x, int32_t y);  // 255 without opacities

// The first pixel where the opacities of two pictures of the same size differ, as
// "x,y: A != B"; empty when they are equal.
std::string first_alpha_difference(const RgbImage& a, const RgbImage& b);

// Peak signal-to-noise ratio of two pictures of the same size, in dB.
double psnr(const RgbImage& a, const RgbImage& b);
