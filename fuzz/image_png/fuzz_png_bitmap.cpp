// PNG data on arbitrary input through libpng, then the PNG writer on what decodes. The input
// follows the PNG signature, which is put in front unless the input starts with it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "image/png_codec.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool well_formed(const DecodedImage& image) {
  return image.pixels.size() == image.byte_size() &&
         (image.alpha.empty() || image.alpha.size() == static_cast<size_t>(image.width) * image.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path out = "/tmp/fuzz_png_bitmap." + std::to_string(getpid()) + ".png";
  std::vector<uint8_t> png(data, data + size);
  if (!std::equal(std::begin(kSignature), std::end(kSignature), png.begin(), png.end()))
    png.insert(png.begin(), std::begin(kSignature), std::end(kSignature));
  DecodedImage image;
  std::string error_text;
  if (png_decode(png, image, error_text) != kBitmapDecoded) return 0;
  if (!well_formed(image)) __builtin_trap();
  // Small pictures only: writing is slow next to decoding.
  if (static_cast<uint64_t>(image.width) * image.height <= 4096 && !png_write(image, out, error_text))
    __builtin_trap();
  return 0;
}
