#pragma once
// The audio scrambling of the payload: every byte of the MP3 stream is stored XOR-ed with one of
// five key bytes, chosen by its position in the stream modulo the scramble period. The same
// operation scrambles and unscrambles.
#include <cstdint>
#include <span>

struct ScrambleKeys {
  std::uint8_t key_a = 0, key_b = 0, key_c = 0, key_d = 0, key_e = 0;
  std::uint16_t scramble_period = 64;
};

// The key byte for the stream position `position`; the period must be at least 16.
std::uint8_t scramble_key_at(const ScrambleKeys& keys, std::uint64_t position);

// XORs `bytes`, which start at stream position `position`, with their key bytes.
void scramble_bytes(const ScrambleKeys& keys, std::uint64_t position, std::span<std::uint8_t> bytes);
