/*
 * Assembles the 54 header bytes of an uncompressed BMP in little-endian order.
 */
#include "image/bmp_header.h"

#include "image/byte_output.h"

std::vector<uint8_t> bmp_headers(int32_t width, int32_t height, int bits, uint32_t palette_entries,
                                 uint32_t colours_important, uint32_t image_size) {
  constexpr uint32_t kHeadersSize = 14 + 40;
  // Pixel rows begin after both headers and the palette: 256 entries give 54 + 1024 = 1078.
  uint32_t offset = kHeadersSize + 4 * palette_entries;
  std::vector<uint8_t> out{'B', 'M'};
  // The file size is that offset plus the row bytes.
  put_u32(out, offset + image_size);
  put_u32(out, 0);  // reserved
  put_u32(out, offset);
  put_u32(out, 40);
  put_u32(out, static_cast<uint32_t>(width));
  put_u32(out, static_cast<uint32_t>(height));
  put_u16(out, 1);  // planes
  put_u16(out, static_cast<uint32_t>(bits));
  put_u32(out, 0);  // no compression
  put_u32(out, image_size);
  put_u32(out, 0);  // resolutions
  put_u32(out, 0);
  put_u32(out, palette_entries);
  put_u32(out, colours_important);
  return out;
}
