#pragma once
// Audio EXE files made in the tests: a stand-in player image of the payload offset's length,
// the enciphered header, and a data region whose CRC the fixture computes.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "payload/payload_header.h"

struct AudioExeFixture {
  PayloadHeader header;
  std::vector<std::uint8_t> data;  // the data region exactly as stored

  // A valid layout-2 payload of `audio_bytes` scrambled bytes and no lyrics.
  static AudioExeFixture valid(std::size_t audio_bytes = 4000);

  // Sets data_length and data_crc from `data`.
  void seal();
  // The whole file: player image, enciphered header, data region.
  std::vector<std::uint8_t> file_bytes() const;
  std::vector<std::uint8_t> file_bytes(const PayloadHeaderBytes& enciphered_header) const;
  void write(const std::filesystem::path& path) const;
};

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
