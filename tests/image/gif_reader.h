#pragma once
// GIF files read back with libgif, the independent reader of the tests.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "image/paletted_image.h"

struct GifPicture {
  int width = 0, height = 0;
  std::vector<RgbQuad> palette;   // the global colour table
  std::vector<uint8_t> indices;   // top row first
  bool ok = false;
};

GifPicture read_gif(const std::filesystem::path& path);
