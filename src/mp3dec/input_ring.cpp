/*
 * A byte ring filled at writeIndex, wrapping at 8192 bytes, while reads, skips, rewinds and peeks
 * move a bit position that wraps at 65536 bits. unreadBits counts fed bits not yet passed and
 * limits how much ring_feed accepts. bitsRead counts bits passed so a rewind can step back over
 * them. Every byte is fetched modulo the ring size, so a value may straddle the wrap.
 */
#include "mp3dec/input_ring.h"

#include <algorithm>
#include <cstring>

void reset_ring(InputRing& ring) {
  ring.writeIndex = 0;
  ring.readPosition = 0;
  ring.unreadBits = 0;
  ring.bitsRead = 0;
}

uint32_t ring_feed(InputRing& ring, const uint8_t* data, uint32_t length) {
  // Room is the free space rounded down to whole bytes. The first copy runs to the end of storage
  // and the second wraps to the start: with writeIndex 8000 and count 300, 192 then 108 bytes are
  // copied, leaving writeIndex at 108.
  uint32_t room = (InputRing::kBits - ring.unreadBits) / 8;
  uint32_t count = std::min(length, room);
  uint32_t first = std::min(count, InputRing::kBytes - ring.writeIndex);
  std::memcpy(ring.bytes + ring.writeIndex, data, first);
  std::memcpy(ring.bytes, data + first, count - first);
  ring.writeIndex = (ring.writeIndex + count) % InputRing::kBytes;
  ring.unreadBits += count * 8;
  return count;
}

// The n bits (0 to 32) at bit `position`, gathered from the five bytes that can hold them.
static uint32_t read_bits_at(const InputRing& ring, uint32_t position, int n) {
  // Returning early avoids shifting the 64-bit window by 64, which C++ leaves undefined.
  if (n == 0) return 0;
  uint32_t byte = position >> 3;
  uint64_t window = 0;
  // Up to 32 bits at a bit offset of up to 7 span at most 39 bits, hence five bytes.
  for (uint32_t i = 0; i < 5; ++i) window = (window << 8) | ring.bytes[(byte + i) % InputRing::kBytes];
  window <<= 24 + (position & 7);  // the first wanted bit to the top of the 64 bits
  return static_cast<uint32_t>(window >> (64 - n));
}

uint32_t ring_read_bits(InputRing& ring, int n) {
  uint32_t value = read_bits_at(ring, ring.readPosition, n);
  ring_skip_bits(ring, static_cast<uint32_t>(n));
  return value;
}

void ring_skip_bits(InputRing& ring, uint32_t n) {
  ring.readPosition = (ring.readPosition + n) % InputRing::kBits;
  ring.bitsRead += n;
  ring.unreadBits -= std::min(n, ring.unreadBits);
}

void ring_rewind_bits(InputRing& ring, uint32_t n) {
  // Adding kBits before subtracting keeps the unsigned position from going below zero.
  ring.readPosition = (ring.readPosition + InputRing::kBits - n % InputRing::kBits) % InputRing::kBits;
  ring.bitsRead -= std::min(n, ring.bitsRead);
  ring.unreadBits += n;
}

void ring_peek_bytes(const InputRing& ring, uint8_t* out, uint32_t count) {
  uint32_t position = ring.readPosition;
  if ((position & 7) == 0) {
    uint32_t start = position >> 3;
    uint32_t first = std::min(count, InputRing::kBytes - start);
    std::memcpy(out, ring.bytes + start, first);
    std::memcpy(out + first, ring.bytes, count - first);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    out[i] = static_cast<uint8_t>(read_bits_at(ring, position, 8));
    position = (position + 8) % InputRing::kBits;
  }
}
