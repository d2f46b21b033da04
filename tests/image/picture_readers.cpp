/*
 * Decodes picture files into RgbImage, either through external tools run with run_command
 * (ImageMagick's identify and convert, a Python script using Pillow) or with a small parser for
 * uncompressed BMP files. It also compares pictures pixel by pixel, opacity by opacity, or by
 * PSNR. RgbImage rows hold three bytes per pixel in blue, green, red order, while make_picture and
 * pixel_at speak 0xRRGGBB. Each reader returns an empty picture whenever the tool's output or the
 * file does not have the expected size or form.
 */
#include "picture_readers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "command_runner.h"
#include "swf_writer.h"

uint32_t pixel_at(const RgbImage& image, int32_t x, int32_t y) {
  // Byte 0 of a pixel is blue and byte 2 is red.
  const uint8_t* p = image.row(y) + 3 * x;
  return (p[2] << 16) | (p[1] << 8) | p[0];
}

RgbImage read_with_imagemagick(const std::filesystem::path& path) {
  // Single quotes keep a path with spaces as one shell word.
  std::string quoted = "'" + path.string() + "'";
  int width = 0, height = 0;
  CommandResult size = run_command("identify -format '%w %h' " + quoted);
  if (std::sscanf(size.out.c_str(), "%d %d", &width, &height) != 2 || width <= 0 || height <= 0) return {};
  // rgb:- writes raw 8-bit R, G, B bytes, top row first, to standard output; any other length is
  // treated as failure.
  CommandResult rgb = run_command("convert " + quoted + " -depth 8 rgb:-");
  if (rgb.out.size() != static_cast<size_t>(width) * height * 3) return {};
  return make_picture(width, height, [&](int32_t x, int32_t y) {
    const auto* p = reinterpret_cast<const uint8_t*>(rgb.out.data()) + (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint32_t>((p[0] << 16) | (p[1] << 8) | p[2]);
  });
}

RgbImage read_with_pillow(const std::filesystem::path& path) {
  // The script prints "width height" and a newline, then 4 bytes of RGBA per pixel.
  const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGBA')\n"
      "sys.stdout.buffer.write(b'%d %d\\n' % im.size + im.tobytes())\n";
  CommandResult pillow = run_command("/usr/bin/python3 -c \"" + std::string(script) + "\" '" + path.string() + "'");
  int width = 0, height = 0;
  size_t line_end = pillow.out.find('\n');
  // The bytes after the newline must be exactly width * height * 4, or the result is empty.
  if (line_end == std::string::npos || std::sscanf(pillow.out.c_str(), "%d %d", &width, &height) != 2 || width <= 0 ||
      height <= 0 || pillow.out.size() - line_end - 1 != static_cast<size_t>(width) * height * 4)
    return {};
  const auto* rgba = reinterpret_cast<const uint8_t*>(pillow.out.data()) + line_end + 1;
  RgbImage image = make_picture(width, height, [&](int32_t x, int32_t y) {
    const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
    return static_cast<uint32_t>((p[0] << 16) | (p[1] << 8) | p[2]);
  });
  bool opaque = true;
  for (size_t i = 3; i < static_cast<size_t>(width) * height * 4; i += 4) {
    image.alpha.push_back(rgba[i]);
    opaque = opaque && rgba[i] == 255;
  }
  // A fully opaque picture keeps no opacities, and alpha_at then reports 255 anyway.
  if (opaque) image.alpha.clear();
  return image;
}

RgbImage read_bmp(const std::filesystem::path& path) {
  Bytes file = read_file(path);
  auto u32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24); };
  // Offset 30 is the compression field; only 0, meaning uncompressed, is accepted.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || u32(30) != 0) return {};
  int32_t width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
  int bits = file[28];
  // Rows are padded to whole 4-byte words: 5 pixels at 8 bits give (40 + 31) / 32 * 4 = 8 bytes.
  size_t offset = u32(10), row_size = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  if ((bits != 24 && bits != 8) || width <= 0 || height <= 0 || offset + row_size * height > file.size()) return {};
  return make_picture(width, height, [&](int32_t x, int32_t y) {
    // Rows in the file run bottom up, so picture row y is file row height - 1 - y.
    const uint8_t* row = file.data() + offset + row_size * (height - 1 - y);
    // 8-bit pixels index a palette taken to start right after the 54-byte headers, with 4 bytes
    // per entry in blue, green, red order.
    const uint8_t* p = bits == 24 ? row + 3 * x : file.data() + 54 + 4 * row[x];
    return static_cast<uint32_t>(p[2] << 16 | p[1] << 8 | p[0]);
  });
}

std::string first_difference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height)
    return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " != " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  for (int32_t y = 0; y < a.height; ++y) {
    // Whole rows are compared first; pixels are searched only in a row that differs.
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

uint8_t alpha_at(const RgbImage& image, int32_t x, int32_t y) {
  // Opacities are stored row by row, one byte per pixel with no padding.
  return image.alpha.empty() ? 255 : image.alpha[static_cast<size_t>(y) * image.width + x];
}

std::string first_alpha_difference(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return "sizes differ";
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      if (alpha_at(a, x, y) != alpha_at(b, x, y))
        return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(alpha_at(a, x, y)) +
               " != " + std::to_string(alpha_at(b, x, y));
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
  // Identical pictures return 99 rather than dividing by zero.
  if (squared == 0) return 99;
  // A mean squared error of 1 gives 10 * log10(65025), about 48.1 dB.
  return 10 * std::log10(255.0 * 255.0 * samples / squared);
}
