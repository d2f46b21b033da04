#pragma once
// The payload of an audio EXE: the player program (exactly kPayloadOffset bytes), the 320-byte
// enciphered PayloadHeader, then the data region (the scrambled MP3 stream and, in layout 2,
// the lyric records) up to the end of the file.
#include <array>
#include <cstdint>
#include <span>

#include "payload/scrambling.h"

inline constexpr std::uint32_t kPayloadOffset = 499712;  // the player file's padded length
inline constexpr std::uint32_t kPayloadHeaderSize = 320;
inline constexpr std::uint32_t kDataRegionOffset = kPayloadOffset + kPayloadHeaderSize;

inline constexpr std::uint8_t kLayout1 = 11;
inline constexpr std::uint8_t kLayout2 = 22;
inline constexpr std::uint8_t kPayloadMarker = 88;
inline constexpr std::uint16_t kPayloadFormatVersion = 100;
inline constexpr std::size_t kLayout1TitleSize = 256;
inline constexpr std::size_t kLayout2TitleSize = 200;

using PayloadHeaderBytes = std::array<std::uint8_t, kPayloadHeaderSize>;

struct PayloadHeader {
  std::uint8_t layout = kLayout2;
  std::uint8_t marker = kPayloadMarker;
  std::uint32_t data_length = 0;
  std::int32_t duration_seconds = 0;
  std::uint16_t format_version = kPayloadFormatVersion;  // stored big-endian
  std::uint16_t scramble_period = 64;                    // stored big-endian
  std::int32_t speed_adjustable = 1;
  std::int32_t password_required = 0;
  std::array<std::uint8_t, 16> password{};
  std::uint8_t key_a = 0;
  std::uint8_t key_b = 0;
  // GBK bytes, NUL-terminated; 256 bytes in layout 1, the first 200 in layout 2.
  std::array<std::uint8_t, kLayout1TitleSize> title{};
  // Layout 2 only: in layout 1 these bytes belong to the title.
  std::uint32_t audio_offset = 0;
  std::uint32_t audio_length = 0;
  std::uint32_t lyrics_offset = 0;
  std::uint32_t lyrics_length = 0;
  std::int32_t sample_rate = 0;
  std::int32_t decoder_kind = 0;
  std::int32_t vbr = 0;
  std::uint8_t channels = 0;
  std::uint8_t key_c = 0;
  std::uint8_t key_d = 0;
  std::uint8_t key_e = 0;
  std::uint32_t reserved = 0;
  std::uint32_t data_crc = 0;
};

inline constexpr std::size_t kLyricRecordSize = 260;
inline constexpr std::size_t kLyricTextSize = 256;
inline constexpr std::size_t kMaxLyricRecords = 512;

struct LyricRecord {
  std::uint32_t time_seconds = 0;
  std::array<std::uint8_t, kLyricTextSize> text{};  // GBK, NUL-terminated
};

PayloadHeader parse_payload_header(const PayloadHeaderBytes& bytes);
PayloadHeaderBytes serialize_payload_header(const PayloadHeader& header);

// The three DES passes over the 40 blocks: deciphering decrypts under the first, the second and
// then the third key; enciphering encrypts under the third, the second and then the first.
void decipher_payload_header(PayloadHeaderBytes& bytes);
void encipher_payload_header(PayloadHeaderBytes& bytes);

// The lyric key: every byte of a stored LyricRecord is XOR-ed with key_a XOR key_b.
LyricRecord parse_lyric_record(std::span<const std::uint8_t, kLyricRecordSize> stored,
                               std::uint8_t lyric_key);
std::array<std::uint8_t, kLyricRecordSize> serialize_lyric_record(const LyricRecord& record,
                                                                  std::uint8_t lyric_key);

ScrambleKeys scramble_keys(const PayloadHeader& header);
