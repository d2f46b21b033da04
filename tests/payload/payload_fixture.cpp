/*
 * Builds audio EXE images for the tests. valid() fills a layout-2 header and patterned data, and
 * seal() writes the data's length and CRC into the header. file_bytes() serializes and enciphers
 * that header and puts it after a player image of 0x90 bytes, followed by the data region. Any
 * change to data needs seal() before file_bytes(), or the loader sees a damaged file.
 */
#include "payload_fixture.h"

#include <fstream>

#include "payload/crc32_mpeg2.h"

// Audio and lyrics both start at kDataRegionOffset, so the lyric area is empty. Data byte i is i*7
// cut to 8 bits: byte 40 is 280 mod 256 = 24.
AudioExeFixture AudioExeFixture::valid(std::size_t audio_bytes) {
  AudioExeFixture fixture;
  PayloadHeader& h = fixture.header;
  h.layout = kLayout2;
  h.duration_seconds = 3;
  h.scramble_period = 100;
  h.key_a = 0x11, h.key_b = 0x22, h.key_c = 0x33, h.key_d = 0x44, h.key_e = 0x55;
  h.audio_offset = h.lyrics_offset = kDataRegionOffset;
  h.sample_rate = 44100;
  h.channels = 2;
  for (std::size_t i = 0; i < audio_bytes; ++i) fixture.data.push_back(static_cast<std::uint8_t>(i * 7));
  fixture.seal();
  return fixture;
}

void AudioExeFixture::seal() {
  header.data_length = static_cast<std::uint32_t>(data.size());
  header.data_crc = crc32_mpeg2_update(kCrc32Mpeg2Initial, data);
}

std::vector<std::uint8_t> AudioExeFixture::file_bytes() const {
  PayloadHeaderBytes bytes = serialize_payload_header(header);
  encipher_payload_header(bytes);
  return file_bytes(bytes);
}

// Takes a header that is already enciphered, so a test can supply one made with other passes.
std::vector<std::uint8_t> AudioExeFixture::file_bytes(const PayloadHeaderBytes& enciphered_header) const {
  std::vector<std::uint8_t> file(kPayloadOffset, 0x90);
  file.insert(file.end(), enciphered_header.begin(), enciphered_header.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

void AudioExeFixture::write(const std::filesystem::path& path) const { write_bytes(path, file_bytes()); }

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
