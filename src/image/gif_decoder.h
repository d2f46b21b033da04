#pragma once
// GIF pictures through giflib: decoding GIF data held in memory.
#include <cstdint>
#include <span>
#include <string>

#include "image/decode_result.h"
#include "image/rgb_image.h"

// True when `data` starts with "GIF87a" or "GIF89a".
bool is_gif_data(std::span<const uint8_t> data);

// Decodes the first frame of GIF data into `image` (replaced only on success). The picture has
// the logical screen's size (grown to hold a frame that reaches past it); the frame's
// transparent colour and the screen outside the frame are transparent. kBitmapDecoded;
// kBitmapTooLarge past kMaxPicturePixels; kBitmapPictureFailed with giflib's text in
// `error_text`.
int gif_decode(std::span<const uint8_t> data, DecodedImage& image, std::string& error_text);
