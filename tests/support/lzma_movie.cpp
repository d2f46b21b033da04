/*
 * Converts movies between signatures: a CWS movie is inflated back to FWS with zlib, and a plain
 * movie is LZMA-compressed into a ZWS header followed by raw LZMA1 data from liblzma. Both keep
 * bytes 4 to 7, the declared length of the plain movie.
 */
#include "lzma_movie.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace {

uint32_t declared_length(const Bytes& movie) {
  return movie[4] | (movie[5] << 8) | (movie[6] << 16) | (uint32_t{movie[7]} << 24);
}

}  // namespace

Bytes plain_movie(const Bytes& movie) {
  if (movie.size() < 8 || movie[0] != 'C') return movie;
  Bytes plain(movie.begin(), movie.begin() + 8);
  plain[0] = 'F';
  // The inflated body is expected to be the declared length less the 8 header bytes; the buffer is
  // then trimmed to what zlib actually wrote.
  uLongf size = declared_length(movie) - 8;
  plain.resize(8 + size);
  if (uncompress(plain.data() + 8, &size, movie.data() + 8, movie.size() - 8) != Z_OK)
    throw std::runtime_error("the CWS body does not inflate");
  plain.resize(8 + size);
  return plain;
}

Bytes zws_movie(const Bytes& plain, LzmaEnd end) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("no LZMA preset");
  options.ext_flags = end == LzmaEnd::Marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  // A dictionary no larger than the movie: small movies encode quickly (the fuzz target makes one
  // per input).
  options.dict_size = std::clamp<uint32_t>(static_cast<uint32_t>(plain.size()), LZMA_DICT_SIZE_MIN, options.dict_size);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  Bytes out = {'Z', 'W', 'S', plain[3]};
  append_u32(out, declared_length(plain));
  append_u32(out, 0);  // the LZMA data's length, filled in below
  // Bytes 12 to 16 receive the five LZMA property bytes.
  out.resize(17);
  if (lzma_properties_encode(&filters[0], out.data() + 12) != LZMA_OK)
    throw std::runtime_error("LZMA properties not encoded");

  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("no LZMA encoder");
  // Room for the input and half again plus 1024 bytes; if the encoder runs out of it, lzma_code
  // stops returning LZMA_OK and the check below throws.
  size_t capacity = plain.size() + plain.size() / 2 + 1024;
  out.resize(17 + capacity);
  stream.next_in = plain.data() + 8;
  stream.avail_in = plain.size() - 8;
  stream.next_out = out.data() + 17;
  stream.avail_out = capacity;
  lzma_ret result;
  while ((result = lzma_code(&stream, LZMA_FINISH)) == LZMA_OK) {}
  size_t data_size = stream.total_out;
  lzma_end(&stream);
  if (result != LZMA_STREAM_END) throw std::runtime_error("LZMA encoding failed");
  out.resize(17 + data_size);
  // The LZMA data's length goes into bytes 8 to 11, least significant byte first.
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(data_size >> (8 * i));
  return out;
}
