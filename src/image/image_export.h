#pragma once
// Saving the current picture: as a 24-bit BMP, an 8-bit BMP, a JPEG, a GIF or a PNG, at its own
// size or resized. Every export works on a copy; DecodedImage itself is never changed. Only PNG
// keeps the picture's opacities.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "image/paletted_image.h"
#include "image/rgb_image.h"

// 0 = 24-bit BMP, 1..9 = 8-bit BMP, 10 = JPEG, 40 = PNG, any other value = GIF.
enum ImageExportMode { kExportBmp24 = 0, kExportBmp8 = 1, kExportJpeg = 10, kExportGif = 30, kExportPng = 40 };

// What the save dialog hands over.
struct ImageExportRequest {
  int mode = kExportBmp24;
  std::filesystem::path path;
  bool keep_original_size = true;
  int32_t width = 0;   // the new size when keep_original_size is clear; each at least 1
  int32_t height = 0;
  int quality = 80;    // JPEG only, 1..100
};

// The largest resize the save dialog offers: four times the picture's width and height.
constexpr int32_t kMaxResizeFactor = 4;

// Writes the picture as the request says. 0 on success; -1 after a message when the file could
// not be written (a partial file is removed).
int export_image(const DecodedImage& image, const ImageExportRequest& request);

// Replaces `image` by a W × H one whose pixel (x, y), colour and opacity, is the source's
// (x × width / W, y × height / H), stepping through the source by error accumulators.
void resize_nearest(RgbImage& image, int32_t new_width, int32_t new_height);

// A 24-bit BMP file of the picture (rows written bottom-up). False with errno set on failure.
bool write_bmp24(const RgbImage& image, const std::filesystem::path& path);

// The 8-bit picture the 8-bit BMP and GIF exports write: the picture's own octree palette of up
// to 256 colours, with error diffusion.
PalettedImage quantize_to_8bit(const RgbImage& image);

// Rows top-down without padding, red, green, blue: what jpeg_write_rgb takes.
std::vector<uint8_t> unpadded_rgb_rows(const RgbImage& image);
