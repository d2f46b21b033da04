#pragma once
// DES block cipher (FIPS 46): one 8-byte block at a time, ECB, standard bit order (the first
// byte is the most significant byte of the left half). The low bit of each key byte is the
// parity bit and is ignored.
#include <array>
#include <cstdint>

using DesBlock = std::array<std::uint8_t, 8>;
using DesKeyBytes = std::array<std::uint8_t, 8>;

class DesKeySchedule {
 public:
  explicit DesKeySchedule(const DesKeyBytes& key);

  DesBlock encrypt(const DesBlock& block) const;
  DesBlock decrypt(const DesBlock& block) const;

 private:
  DesBlock run(const DesBlock& block, bool decrypting) const;

  std::array<std::uint64_t, 16> subkeys_{};  // 48 bits each, in the low bits
};
