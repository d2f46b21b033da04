// GIF data on arbitrary input through giflib: the first frame with its transparency. The input
// follows "GIF89a", which is put in front unless the input starts with "GIF".
#include <cstdint>
#include <string>
#include <vector>

#include "image/gif_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> gif(data, data + size);
  if (!is_gif_data(gif)) gif.insert(gif.begin(), {'G', 'I', 'F', '8', '9', 'a'});
  DecodedImage image;
  std::string error_text;
  if (gif_decode(gif, image, error_text) == kBitmapDecoded &&
      (image.pixels.size() != image.byte_size() ||
       (!image.alpha.empty() && image.alpha.size() != static_cast<size_t>(image.width) * image.height)))
    __builtin_trap();
  return 0;
}
