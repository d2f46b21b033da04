#pragma once
// DefineBitsLossless (code 20) and DefineBitsLossless2 (code 36): a zlib-compressed colour-mapped,
// 15-bit or 32-bit bitmap, inflated through the compression component and converted to the
// tool's picture layout. DefineBitsLossless2 keeps its opacities beside the colours, which stay
// premultiplied as stored.
#include <cstdint>
#include <span>

#include "image/decode_result.h"
#include "image/rgb_image.h"
#include "swf/compression.h"

// `data` is the tag body after its character id. Replaces `image` only on success (0); otherwise
// returns a BitmapDecodeResult and leaves `image` as it was. `alpha` is set for code 36.
int decode_lossless_bitmap(std::span<const uint8_t> data, bool alpha,
                           const CompressionComponent& compression, DecodedImage& image);
