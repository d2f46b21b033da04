#pragma once
// PNG pictures through libpng: decoding PNG data held in memory, and writing pictures as PNG
// files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "image/decode_result.h"
#include "image/rgb_image.h"

// True when `data` starts with the PNG signature.
bool is_png_data(std::span<const uint8_t> data);

// Decodes PNG data into `image` (replaced only on success): palettes, grey and 16-bit samples
// become 8-bit colours, transparency (an alpha channel or a tRNS chunk) becomes the picture's
// opacities, and colours are taken as stored (no gamma conversion). kBitmapDecoded;
// kBitmapTooLarge past kMaxPicturePixels; kBitmapPictureFailed with libpng's text in
// `error_text`.
int png_decode(std::span<const uint8_t> data, DecodedImage& image, std::string& error_text);

// Writes the picture as an 8-bit PNG file: RGBA where it has opacities (premultiplied colours
// divided by their opacity), RGB otherwise. False when the file cannot be written, with errno set
// and, where libpng itself failed, its text in `error_text`; a partial file is removed.
bool png_write(const RgbImage& image, const std::filesystem::path& path, std::string& error_text);
