#include "swf/lzma_body.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

constexpr size_t kDataLengthAt = 8;
constexpr size_t kPropertiesAt = 12;
constexpr size_t kPropertiesSize = 5;
constexpr size_t kDataAt = kPropertiesAt + kPropertiesSize;
constexpr size_t kMinimumBody = 10;  // as for a zlib body: less cannot hold a frame header

uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

// The raw LZMA1 decoder for a body of known size; the end marker may follow the last byte or not.
bool start_decoder(lzma_stream& stream, const uint8_t* properties, size_t body_size) {
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, properties, kPropertiesSize) != LZMA_OK)
    return false;
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(*options, body_size);
  // No match reaches further back than the body is long, and a forged dictionary size must not
  // make the decoder allocate gigabytes.
  options->dict_size = std::clamp<uint32_t>(options->dict_size, LZMA_DICT_SIZE_MIN,
                                            static_cast<uint32_t>(std::max<size_t>(body_size, LZMA_DICT_SIZE_MIN)));
  bool started = lzma_raw_decoder(&stream, filters) == LZMA_OK;
  std::free(filters[0].options);
  return started;
}

}  // namespace

LzmaBody decompress_lzma_body(std::vector<uint8_t>& image, size_t max_body) {
  if (image.size() < kDataAt) return LzmaBody::Damaged;
  uint32_t declared = read_u32(image, 4);
  size_t body_size = declared > 8 ? declared - 8 : 0;
  if (body_size > max_body) return LzmaBody::TooLarge;
  if (body_size < kMinimumBody) return LzmaBody::Damaged;
  size_t data_size = std::min<size_t>(read_u32(image, kDataLengthAt), image.size() - kDataAt);

  std::vector<uint8_t> decoded;
  try {
    decoded.resize(8 + body_size);
  } catch (const std::bad_alloc&) {
    return LzmaBody::TooLarge;
  }
  std::copy_n(image.begin(), 8, decoded.begin());

  lzma_stream stream = LZMA_STREAM_INIT;
  if (!start_decoder(stream, image.data() + kPropertiesAt, body_size)) return LzmaBody::Damaged;
  stream.next_in = image.data() + kDataAt;
  stream.avail_in = data_size;
  stream.next_out = decoded.data() + 8;
  stream.avail_out = body_size;
  lzma_ret result;
  while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK) {}
  bool complete = result == LZMA_STREAM_END && stream.total_out == body_size;
  lzma_end(&stream);
  if (!complete) return LzmaBody::Damaged;
  image.swap(decoded);
  return LzmaBody::Decoded;
}
