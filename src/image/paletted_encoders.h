#pragma once
// Writing paletted pictures: an 8-bit BMP file, or a GIF87a file with a graphic control
// extension and LZW-compressed pixels.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "image/paletted_image.h"

// The file header, the information header, the palette and the rows exactly as held.
bool encode_bmp8(const PalettedImage& image, FILE* file);

// GIF87a of a picture of at most 8 bits; false (with image.error_text set) otherwise or when the
// file cannot be written.
bool encode_gif(PalettedImage& image, FILE* file);

// GIF's LZW compression of palette indices with the given minimum code size: the packed codes,
// least significant bit first, before they are cut into sub-blocks.
std::vector<uint8_t> gif_lzw_compress(std::span<const uint8_t> indices, int minimum_code_size);

enum PalettedFileType { kPalettedBmp = 0, kPalettedGif = 1 };

// Writes the picture to `path` as BMP (type 0) or GIF (type 1). False when the file cannot be
// created or completely written (errno says why; a partial file is removed).
bool save_paletted_image(PalettedImage& image, const std::filesystem::path& path, int type);
