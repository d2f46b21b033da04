#pragma once
#include <cstdint>
#include <vector>

// The 14-byte file header and the 40-byte information header of an uncompressed BMP whose rows
// are stored bottom-up, for `palette_entries` 4-byte palette entries and `image_size` bytes of
// rows.
std::vector<uint8_t> bmp_headers(int32_t width, int32_t height, int bits, uint32_t palette_entries,
                                 uint32_t colours_important, uint32_t image_size);
