/*
 * Unscrambling picks a key by the position's remainder modulo the period: 16-byte bands map to
 * key_b, key_c, key_d and key_e, and the rest to key_a. For example, position 100 with period 64
 * gives 36, so key_d.
 */
#include "payload/scrambling.h"

std::uint8_t scramble_key_at(const ScrambleKeys& keys, std::uint64_t position) {
  std::uint64_t r = position % keys.scramble_period;
  if (r < 16) return keys.key_b;
  if (r < 32) return keys.key_c;
  if (r < 48) return keys.key_d;
  if (r < 64) return keys.key_e;
  return keys.key_a;
}

void scramble_bytes(const ScrambleKeys& keys, std::uint64_t position, std::span<std::uint8_t> bytes) {
  for (std::uint8_t& byte : bytes) byte ^= scramble_key_at(keys, position++);
}
