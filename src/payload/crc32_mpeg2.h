#pragma once
// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value 0xFFFFFFFF, most significant bit first,
// no reflection, no final XOR. Check value: "123456789" gives 0x0376E6E7.
#include <cstdint>
#include <span>

inline constexpr std::uint32_t kCrc32Mpeg2Initial = 0xFFFFFFFF;

// Continues the CRC register `crc` over `bytes`.
std::uint32_t crc32_mpeg2_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);
