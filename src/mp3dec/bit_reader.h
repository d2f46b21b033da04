#pragma once
// Reads a byte buffer bit by bit, most significant bit first, as MPEG audio streams are
// written. Reads past the end of the buffer give zero bits, so a damaged stream cannot make a
// decoder read outside its buffers; the position still advances, so callers can tell.
#include <cstddef>
#include <cstdint>
#include <cstring>

struct BitReader {
  const uint8_t* data = nullptr;
  size_t size = 0;      // bytes
  size_t position = 0;  // bits from data[0]
};

inline BitReader make_bit_reader(const uint8_t* data, size_t size, size_t bitPosition = 0) {
  return BitReader{data, size, bitPosition};
}

// The 64 bits from the byte holding the read position on, big-endian.
inline uint64_t load_bits64(const BitReader& reader) {
  size_t byte = reader.position >> 3;
  uint64_t word = 0;
  if (byte + 8 <= reader.size) {
    std::memcpy(&word, reader.data + byte, 8);
    return __builtin_bswap64(word);
  }
  for (int i = 0; i < 8; ++i) {
    word <<= 8;
    if (byte + i < reader.size) word |= reader.data[byte + i];
  }
  return word;
}

// The next n bits (1 to 32) without moving the position.
inline uint32_t peek_bits(const BitReader& reader, int n) {
  return static_cast<uint32_t>((load_bits64(reader) << (reader.position & 7)) >> (64 - n));
}

inline void skip_bits(BitReader& reader, size_t n) { reader.position += n; }

// The next n bits (0 to 32); 0 bits read as 0.
inline uint32_t read_bits(BitReader& reader, int n) {
  if (n == 0) return 0;
  uint32_t value = peek_bits(reader, n);
  reader.position += static_cast<size_t>(n);
  return value;
}
