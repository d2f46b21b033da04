// The four JPEG routes on arbitrary tag data, through the temporary file and libjpeg, and the
// alpha block through zlib. The first input byte chooses the kind (DefineBitsJPEG,
// DefineBitsJPEG2, DefineBitsJPEG3, DefineBitsJPEG4); for DefineBitsJPEG the next two bytes give
// the length of a shared tables block taken from the front of the rest.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "image/bitmap_selection.h"
#include "image/jpeg_bitmap.h"
#include "platform/messages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_message_sink([](const MessageBoxCall&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path temp_file = jpeg_temp_file_path();
  static const CompressionComponent compression = [] {
    CompressionComponent component;
    component.uncompress = ::uncompress;
    return component;
  }();
  if (size < 3) return 0;
  const int codes[] = {6, 21, 35, 90};
  int code = codes[data[0] % 4];
  std::span<const uint8_t> rest(data + 1, size - 1);
  JpegTablesBlock tables;
  if (code == 6) {
    size_t length = std::min<size_t>((rest[0] << 8 | rest[1]), rest.size() - 2);
    tables.bytes.assign(rest.begin() + 2, rest.begin() + 2 + length);
    rest = rest.subspan(2 + length);
  }
  DecodedImage image;
  if (decode_jpeg_bitmap(code, rest, tables, compression, temp_file, image) == kBitmapDecoded &&
      (image.pixels.size() != image.byte_size() || std::filesystem::exists(temp_file)))
    __builtin_trap();
  return 0;
}
