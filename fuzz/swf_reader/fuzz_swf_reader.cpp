// Whole movies, plain and compressed, through the reader and the rows the pages show.
// The first byte chooses whether the rest is walked as it is, deflated into a CWS movie, or
// compressed into a ZWS movie (with or without the LZMA end marker) whose declared length or data
// may then be made to lie.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "lzma_movie.h"
#include "platform/paths.h"
#include "swf/reader.h"
#include "swf/tag_rows.h"

namespace {

const CompressionComponent& compression() {
  static CompressionComponent component = [] {
    CompressionComponent c;
    bind_compression_component(c, program_directory());
    return c;
  }();
  return component;
}

// The first 8 bytes of a movie whose body is `body_size` bytes long.
Bytes movie_header(uint8_t signature, size_t body_size) {
  Bytes out = {signature, 'W', 'S', 10};
  append_u32(out, static_cast<uint32_t>(body_size + 8));
  return out;
}

Bytes as_cws(const uint8_t* data, size_t size) {
  Bytes out = movie_header('C', size);
  uLongf packed = compressBound(size);
  out.resize(8 + packed);
  compress2(out.data() + 8, &packed, data, size, 1);
  out.resize(8 + packed);
  return out;
}

// A ZWS movie, then one lie chosen by `tamper`: the declared length made longer or shorter, or
// the data cut short, by tamper / 4 bytes.
Bytes as_zws(const uint8_t* data, size_t size, LzmaEnd end, unsigned tamper) {
  Bytes plain = movie_header('F', size);
  plain.insert(plain.end(), data, data + size);
  Bytes out = zws_movie(plain, end);
  uint32_t amount = tamper / 4;
  if (amount == 0) return out;
  uint32_t declared = out[4] | (out[5] << 8) | (out[6] << 16) | (uint32_t{out[7]} << 24);
  switch (tamper % 4) {
    case 1: declared += amount; break;
    case 2: declared -= amount; break;
    case 3: out.resize(out.size() - std::min<size_t>(amount, out.size() - 17)); break;
    default: break;
  }
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(declared >> (8 * i));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SwfMovie movie;
  const uint8_t* rest = data + 1;
  size_t rest_size = size - 1;
  switch (data[0] & 3) {
    case 0: movie.image.bytes.assign(rest, rest + rest_size); break;
    case 1: movie.image.bytes = as_cws(rest, rest_size); break;
    case 2: movie.image.bytes = as_zws(rest, rest_size, LzmaEnd::Marker, data[0] >> 2); break;
    case 3: movie.image.bytes = as_zws(rest, rest_size, LzmaEnd::NoMarker, data[0] >> 2); break;
  }
  auto parser = swf_parser_new(movie.tags, movie.jpeg_tables);
  swf_load_image(*parser, movie, compression());
  swf_parser_free(parser);
  size_t total = 0;
  for (const TagListRow& row : tag_list_rows(movie)) total += row.marker.size();
  for (const TagRecord& record : movie.tags.records)
    for (uint8_t byte : tag_body(movie.image, record)) total += byte;
  tag_count_rows(movie.tags);
  static volatile size_t checksum;  // keeps the reads from being optimised away
  checksum = checksum + total;
  return 0;
}
