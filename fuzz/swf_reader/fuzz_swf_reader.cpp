// Whole movies, plain and compressed, through the reader and the rows the pages show.
// The first byte chooses whether the rest is walked as it is or deflated into a CWS movie first.
#include <zlib.h>

#include <cstdint>
#include <vector>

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

std::vector<uint8_t> as_cws(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out = {'C', 'W', 'S', 10};
  uint32_t declared = static_cast<uint32_t>(size + 8);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(declared >> (8 * i)));
  uLongf packed = compressBound(size);
  out.resize(8 + packed);
  compress2(out.data() + 8, &packed, data, size, 1);
  out.resize(8 + packed);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  SwfMovie movie;
  if (data[0] & 1) movie.image.bytes = as_cws(data + 1, size - 1);
  else movie.image.bytes.assign(data + 1, data + size);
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
