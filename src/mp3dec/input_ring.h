#pragma once
// The streaming decoder's input: a byte ring that mp3dec_feed fills and the frame search reads
// bit by bit. Positions are in bits, so frames may start at any bit.
#include <cstdint>

struct InputRing {
  static constexpr uint32_t kBytes = 8192;
  static constexpr uint32_t kBits = kBytes * 8;
  uint8_t bytes[kBytes] = {};
  uint32_t writeIndex = 0;    // bytes
  uint32_t readPosition = 0;  // bits, modulo kBits
  uint32_t unreadBits = 0;
  uint32_t bitsRead = 0;  // since the last mark; a rewind goes back over them
};

void reset_ring(InputRing& ring);

// Copies as many of `length` bytes as there is room for; returns how many.
uint32_t ring_feed(InputRing& ring, const uint8_t* data, uint32_t length);

// Reads n bits (0 to 32), most significant first.
uint32_t ring_read_bits(InputRing& ring, int n);
void ring_skip_bits(InputRing& ring, uint32_t n);
void ring_rewind_bits(InputRing& ring, uint32_t n);

// Copies `count` bytes starting at the read position (at any bit) into `out`, leaving the ring
// as it is.
void ring_peek_bytes(const InputRing& ring, uint8_t* out, uint32_t count);
