/*
 * Builds SWF movies in memory. Free functions append little-endian integers and read or write
 * whole files, and encode_rect packs the frame rectangle into its bit field. SwfWriter keeps the
 * header and the tag bytes apart, so fws can put the signature, version and total length in front
 * once all tags are in. cws then deflates everything after the first 8 bytes.
 */
#include "swf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

void append_u16(Bytes& out, uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void append_u32(Bytes& out, uint32_t value) {
  append_u16(out, value & 0xFFFF);
  append_u16(out, value >> 16);
}

void append_bytes(Bytes& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

namespace {

int bits_for_signed(int32_t v) {
  int n = 1;
  while (n < 32 && (v < -(1 << (n - 1)) || v >= (1 << (n - 1)))) ++n;
  return n;
}

}  // namespace

Bytes encode_rect(const SwfFrame& frame) {
  int32_t values[4] = {frame.xmin, frame.xmax, frame.ymin, frame.ymax};
  int n = 1;
  for (int32_t v : values) n = std::max(n, bits_for_signed(v));
  Bytes out;
  uint32_t acc = 0;
  int used = 0;
  // Bits go in most significant first, and each filled byte is emitted; for the default frame, 5 +
  // 4 × 15 = 65 bits give 9 bytes, the last padded with 7 zero bits.
  auto put = [&](uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc = (acc << 1) | ((value >> i) & 1);
      if (++used == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        used = 0;
      }
    }
  };
  put(static_cast<uint32_t>(n), 5);
  // Negative values are cast to unsigned, so their low n bits carry the two's complement form.
  for (int32_t v : values) put(static_cast<uint32_t>(v), n);
  if (used) out.push_back(static_cast<uint8_t>(acc << (8 - used)));
  return out;
}

SwfWriter::SwfWriter(uint8_t version, SwfFrame frame, uint16_t rate_8_8, uint16_t frame_count)
    : version_(version), header_(encode_rect(frame)), frame_count_(frame_count) {
  append_u16(header_, rate_8_8);
}

SwfWriter& SwfWriter::set_frame_count(uint16_t frame_count) {
  frame_count_ = frame_count;
  return *this;
}

SwfWriter& SwfWriter::tag(int code, std::span<const uint8_t> body, bool long_form) {
  // The short header's 6-bit length field reserves 0x3F to mean a 32-bit length follows, so a
  // 63-byte body already needs the long form.
  if (long_form || body.size() >= 0x3F) {
    append_u16(tags_, (static_cast<uint32_t>(code) << 6) | 0x3F);
    append_u32(tags_, static_cast<uint32_t>(body.size()));
  } else {
    append_u16(tags_, (static_cast<uint32_t>(code) << 6) | static_cast<uint32_t>(body.size()));
  }
  append_bytes(tags_, body);
  return *this;
}

SwfWriter& SwfWriter::tag(int code, std::initializer_list<uint8_t> body, bool long_form) {
  return tag(code, std::span<const uint8_t>(body.begin(), body.size()), long_form);
}

SwfWriter& SwfWriter::raw(std::span<const uint8_t> bytes) {
  append_bytes(tags_, bytes);
  return *this;
}

SwfWriter& SwfWriter::end() { return tag(0, {}); }

Bytes SwfWriter::fws() const {
  Bytes out = {'F', 'W', 'S', version_};
  // The declared length covers the 8-byte signature and length, the rectangle and rate, the 2-byte
  // frame count and all tags.
  append_u32(out, static_cast<uint32_t>(8 + header_.size() + 2 + tags_.size()));
  append_bytes(out, header_);
  append_u16(out, frame_count_);
  append_bytes(out, tags_);
  return out;
}

Bytes SwfWriter::cws() const {
  Bytes plain = fws();
  uLongf capacity = compressBound(plain.size() - 8);
  Bytes out(plain.begin(), plain.begin() + 8);
  out[0] = 'C';
  out.resize(8 + capacity);
  if (compress2(out.data() + 8, &capacity, plain.data() + 8, plain.size() - 8, 9) != Z_OK)
    throw std::runtime_error("deflate failed");
  out.resize(8 + capacity);
  return out;
}
