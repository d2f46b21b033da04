/*
 * Draws the demo's pictures pixel by pixel into RGBA buffers and encodes them as PNG files through
 * libpng's simplified API or as JPEG through libjpeg. Compressor holds one libjpeg compressor
 * together with its memory destination. jpeg_stream writes one complete stream. jpeg_abbreviated
 * writes the tables first and then an image that leaves them out, so the two calls on one
 * Compressor must come in that order.
 */
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "demo_parts.h"

namespace {

// Out-of-range drawing values are clamped rather than wrapped, so formulas may overshoot 0–255.
uint8_t clamp_byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

void put(RgbaPicture& p, int x, int y, double r, double g, double b, double a = 255) {
  // Offset of pixel (x, y) in the top-down RGBA buffer; no bounds check.
  uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
  px[0] = clamp_byte(r);
  px[1] = clamp_byte(g);
  px[2] = clamp_byte(b);
  px[3] = clamp_byte(a);
}

RgbaPicture blank(int width, int height) {
  // Zero-filled, so every pixel starts as transparent black.
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
}

struct Compressor {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;

  Compressor(const RgbaPicture& picture, int quality) {
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    info.image_width = static_cast<JDIMENSION>(picture.width);
    info.image_height = static_cast<JDIMENSION>(picture.height);
    info.input_components = 3;
    // The colour space must be set before jpeg_set_defaults, which reads it.
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
  }
  ~Compressor() {
    jpeg_destroy_compress(&info);
    // Frees any buffer that take() did not hand over.
    std::free(buffer);
  }
  Bytes take() {
    Bytes out(buffer, buffer + size);
    // After a reset, the next jpeg_mem_dest call allocates a fresh buffer.
    std::free(buffer);
    buffer = nullptr;
    size = 0;
    return out;
  }
  void write_image(const RgbaPicture& picture, bool with_tables) {
    jpeg_mem_dest(&info, &buffer, &size);
    // When with_tables is false, tables already marked as written by jpeg_write_tables are left
    // out of the stream.
    jpeg_start_compress(&info, with_tables ? TRUE : FALSE);
    std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
    while (info.next_scanline < info.image_height) {
      const uint8_t* src = &picture.rgba[static_cast<size_t>(info.next_scanline) * picture.width * 4];
      // The alpha byte is dropped, because JPEG holds only the three colours.
      for (int x = 0; x < picture.width; ++x) std::copy_n(src + 4 * x, 3, &row[3 * x]);
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
  }
};

}  // namespace

RgbaPicture draw_sunset(int width, int height) {
  RgbaPicture p = blank(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // t runs from 0 at the top to just under 1 at the bottom and shifts the sky colour.
      double t = static_cast<double>(y) / height;
      // Distance from the sun's centre at (0.7w, 0.45h), in sun radii of 0.18h; below 1 is inside
      // the disc.
      double sun = std::hypot(x - width * 0.7, y - height * 0.45) / (height * 0.18);
      double hill = height * (0.72 + 0.08 * std::sin(x * 0.05));
      // The hill test comes first, so the hills cover the sun. At height 120 the ridge waves
      // between 76.8 and 96.
      if (y > hill) put(p, x, y, 40, 90 + 60 * t, 50);
      else if (sun < 1) put(p, x, y, 255, 220, 90);
      else put(p, x, y, 250 - 80 * t, 120 + 60 * t, 90 + 140 * t);
    }
  return p;
}

RgbaPicture draw_rings(int width, int height) {
  RgbaPicture p = blank(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double d = std::hypot(x - width / 2.0, y - height / 2.0);
      // Bands 6 pixels wide cycle through the 6 colours: distance 40 gives 6, which wraps to
      // colour 0.
      int ring = static_cast<int>(d / 6) % 6;
      static const uint8_t kColours[6][3] = {{230, 57, 70}, {241, 250, 238}, {168, 218, 220},
                                             {69, 123, 157}, {29, 53, 87}, {255, 183, 3}};
      put(p, x, y, kColours[ring][0], kColours[ring][1], kColours[ring][2]);
    }
  return p;
}

RgbaPicture draw_badge(int width, int height) {
  RgbaPicture p = blank(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Distance is measured in half the shorter side, so d = 1 touches the nearer edges.
      double d = std::hypot(x - width / 2.0, y - height / 2.0) / (std::min(width, height) / 2.0);
      // Fully opaque out to 0.8, then falling linearly to 0 at 1.0: d = 0.9 gives 127.5, stored as
      // 127. Corners beyond 1 stay at 0.
      double alpha = d < 0.8 ? 255 : std::max(0.0, 255 * (1 - (d - 0.8) / 0.2));
      put(p, x, y, 60 + 150 * (1 - d), 120 + 100 * (static_cast<double>(x) / width), 200, alpha);
    }
  return p;
}

RgbaPicture draw_flower(int width, int height) {
  RgbaPicture p = blank(width, height);
  double radius = std::min(width, height) / 2.0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double dx = x - width / 2.0, dy = y - height / 2.0;
      double d = std::hypot(dx, dy) / radius;
      // The petal outline runs from 0.15 to 0.95 of the radius as cos(5θ) swings, which gives five
      // lobes.
      double edge = 0.55 + 0.4 * std::cos(5 * std::atan2(dy, dx));
      // With radius 50, being 0.04 inside the outline is 2 pixels and gives (0.04 · 50) / 2 = 1,
      // so full opacity.
      double alpha = std::clamp((edge - d) * radius / 2, 0.0, 1.0) * 255;  // a 2-pixel soft edge
      if (d < 0.25) put(p, x, y, 250, 200, 40, alpha);
      else put(p, x, y, 200 + 50 * d, 60 + 40 * d, 140 - 60 * d, alpha);
    }
  return p;
}

RgbaPicture fading_to_the_right(RgbaPicture picture) {
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4 + 3] =
          clamp_byte(255.0 * (picture.width - 1 - x) / std::max(1, picture.width - 1));
  return picture;
}

Bytes png_file(const RgbaPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call passes no buffer and only reports the needed size. The second call writes into
  // a buffer of that size, and file is then trimmed to the final size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  Bytes file(size);
  if (!png_image_write_to_memory(&image, file.data(), &size, 0, picture.rgba.data(), 0, nullptr))
    throw std::runtime_error(image.message);
  file.resize(size);
  return file;
}

Bytes jpeg_stream(const RgbaPicture& picture, int quality) {
  Compressor c(picture, quality);
  c.write_image(picture, true);
  return c.take();
}

Bytes jpeg_abbreviated(const RgbaPicture& picture, int quality, Bytes& tables) {
  Compressor c(picture, quality);
  // Writes only the tables into their own buffer and marks them as sent, so the following
  // write_image leaves them out.
  jpeg_mem_dest(&c.info, &c.buffer, &c.size);
  jpeg_write_tables(&c.info);
  tables = c.take();
  c.write_image(picture, false);
  return c.take();
}
