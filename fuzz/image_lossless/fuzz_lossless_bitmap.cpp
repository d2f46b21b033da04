// The lossless bitmap decoder on arbitrary tag data. The first input byte chooses the tag kind
// (bit 0: DefineBitsLossless2) and whether the data after the bitmap header is deflated here
// first (bit 1), so that the conversions see well-formed zlib streams as often as broken ones.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "image/lossless_bitmap.h"
#include "platform/messages.h"

namespace {

CompressionComponent zlib_component() {
  CompressionComponent component;
  component.uncompress = ::uncompress;
  return component;
}

std::vector<uint8_t> with_deflated_body(const uint8_t* data, size_t size) {
  size_t header = size > 0 && data[0] == 3 ? 6 : 5;
  if (size < header) return {data, data + size};
  std::vector<uint8_t> out(data, data + header);
  uLongf deflated_size = compressBound(size - header);
  out.resize(header + deflated_size);
  compress(out.data() + header, &deflated_size, data + header, size - header);
  out.resize(header + deflated_size);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_message_sink([](const MessageBoxCall&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CompressionComponent compression = zlib_component();
  if (size < 1) return 0;
  bool alpha = data[0] & 1;
  std::vector<uint8_t> tag = data[0] & 2 ? with_deflated_body(data + 1, size - 1)
                                         : std::vector<uint8_t>(data + 1, data + size);
  DecodedImage image;
  if (decode_lossless_bitmap(tag, alpha, compression, image) == kBitmapDecoded &&
      image.pixels.size() != image.byte_size())
    __builtin_trap();
  return 0;
}
