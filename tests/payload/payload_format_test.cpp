/*
 * Checks the payload's building blocks one at a time against hand-computed bytes. These are the
 * CRC-32/MPEG-2 value and its continuation, the position-keyed scrambling, and every header
 * field's offset in both layouts. They also cover header encipherment, the XOR coding of lyric
 * records and GBK text conversion. Each test calls one library function, so a moved field shows up
 * as the exact offset that changed.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "payload/crc32_mpeg2.h"
#include "payload/gbk_text.h"
#include "payload/payload_header.h"
#include "payload/scrambling.h"

namespace {

// Views a string's bytes without copying them, as CRC input.
std::span<const std::uint8_t> ascii(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// 0x0376E6E7 is the standard CRC-32/MPEG-2 check value for the digits 1 to 9. Feeding 1234, then
// 56789 from that result, gives the same value. Empty input leaves the initial 0xFFFFFFFF.
TEST(Crc32Mpeg2, CheckValueAndContinuation) {
  EXPECT_EQ(crc32_mpeg2_update(kCrc32Mpeg2Initial, ascii("123456789")), 0x0376E6E7u);
  std::uint32_t split = crc32_mpeg2_update(kCrc32Mpeg2Initial, ascii("1234"));
  EXPECT_EQ(crc32_mpeg2_update(split, ascii("56789")), 0x0376E6E7u);
  EXPECT_EQ(crc32_mpeg2_update(kCrc32Mpeg2Initial, {}), 0xFFFFFFFFu);
}

TEST(Scrambling, KeyByteByPositionModuloThePeriod) {
  ScrambleKeys keys{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 64};
  struct Case {
    std::uint16_t period;
    std::uint64_t position;
    std::uint8_t key;
  };
  // With r = position mod period, r below 16 gives key_b, below 32 key_c, below 48 key_d, below 64
  // key_e, and any larger r gives key_a. For example, period 143 at position 64 gives key_a, and
  // period 40 at position 40 wraps to r = 0, key_b. The 64-bit position 2^32+70 still gives r = 6,
  // since 2^32 mod 64 is 0.
  const Case cases[] = {
      {64, 70, 0xB2},  {64, 86, 0xC3},   {64, 0, 0xB2},    {64, 15, 0xB2},   {64, 16, 0xC3},
      {64, 32, 0xD4},  {64, 47, 0xD4},   {64, 48, 0xE5},   {64, 63, 0xE5},   {64, 64, 0xB2},
      {143, 64, 0xA1}, {143, 142, 0xA1}, {143, 143, 0xB2}, {16, 20, 0xB2},   {16, 31, 0xB2},
      {40, 39, 0xD4},  {40, 40, 0xB2},   {64, 0x100000000ull + 70, 0xB2},
  };
  for (const Case& c : cases) {
    keys.scramble_period = c.period;
    EXPECT_EQ(scramble_key_at(keys, c.position), c.key) << "period " << c.period << " position " << c.position;
  }
}

TEST(Scrambling, ScramblingTwiceRestoresAndStartsAtTheGivenPosition) {
  ScrambleKeys keys{1, 2, 3, 4, 5, 80};
  std::vector<std::uint8_t> bytes(300, 0);
  // Scrambling XORs each byte with its key, so zero bytes turn into the key stream itself.
  scramble_bytes(keys, 70, bytes);
  EXPECT_EQ(bytes[0], 1);    // position 70: r = 70, key_a
  EXPECT_EQ(bytes[10], 2);   // position 80: r = 0, key_b
  EXPECT_EQ(bytes[26], 3);   // position 96: r = 16, key_c
  // A second pass from the same start cancels the first.
  scramble_bytes(keys, 70, bytes);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(300, 0));
}

TEST(PayloadHeader, FieldsLandAtTheirOffsets) {
  PayloadHeader h;
  h.layout = kLayout2;
  h.data_length = 0x01020304;
  // -2 is stored little-endian as 0xFFFFFFFE, so byte 6 is 0xFE and byte 9 is 0xFF.
  h.duration_seconds = -2;
  h.scramble_period = 0x0150;
  h.speed_adjustable = 7;
  h.password_required = 1;
  h.password[0] = 'p';
  h.key_a = 0xA1, h.key_b = 0xB2, h.key_c = 0xC3, h.key_d = 0xD4, h.key_e = 0xE5;
  h.title[0] = 'T';
  h.title[210] = 'X';  // beyond a layout-2 title: not stored
  h.audio_offset = 500032;
  h.audio_length = 9;
  h.lyrics_offset = 0x0A0B0C0D;
  h.lyrics_length = 520;
  h.sample_rate = 22050;
  h.decoder_kind = 1;
  // -1 is stored as 0xFF at byte 304.
  h.vbr = -1;
  h.channels = 2;
  h.reserved = 0x55667788;
  h.data_crc = 0xDEADBEEF;
  PayloadHeaderBytes b = serialize_payload_header(h);
  EXPECT_EQ(b[0], 22);
  EXPECT_EQ(b[1], 88);
  EXPECT_EQ((std::array{b[2], b[3], b[4], b[5]}), (std::array<std::uint8_t, 4>{4, 3, 2, 1}));
  EXPECT_EQ(b[6], 0xFE);
  EXPECT_EQ(b[9], 0xFF);
  EXPECT_EQ(b[10], 0x00);  // format version, big-endian
  EXPECT_EQ(b[11], 0x64);
  EXPECT_EQ(b[12], 0x01);  // scramble period, big-endian
  EXPECT_EQ(b[13], 0x50);
  EXPECT_EQ(b[14], 7);
  EXPECT_EQ(b[18], 1);
  EXPECT_EQ(b[22], 'p');
  EXPECT_EQ(b[38], 0xA1);
  EXPECT_EQ(b[39], 0xB2);
  EXPECT_EQ(b[40], 'T');
  EXPECT_EQ(b[250], 0x0B);  // lyrics_offset, not the title's byte 210
  EXPECT_EQ(b[240], 0x40);  // 500032 = 0x0007A140
  EXPECT_EQ(b[252], 0x08);  // 520 = 0x208
  EXPECT_EQ(b[253], 0x02);
  EXPECT_EQ(b[296], 0x22);  // 22050 = 0x5622
  EXPECT_EQ(b[297], 0x56);
  EXPECT_EQ(b[300], 1);
  EXPECT_EQ(b[304], 0xFF);
  EXPECT_EQ(b[308], 2);
  // key_c, key_d and key_e sit after channels at 309 to 311, apart from key_a and key_b at 38 and
  // 39.
  EXPECT_EQ(b[309], 0xC3);
  EXPECT_EQ(b[310], 0xD4);
  EXPECT_EQ(b[311], 0xE5);
  EXPECT_EQ(b[312], 0x88);
  EXPECT_EQ((std::array{b[316], b[317], b[318], b[319]}), (std::array<std::uint8_t, 4>{0xEF, 0xBE, 0xAD, 0xDE}));

  // Parsing and serializing again reproduces the bytes. Title byte 210 is cleared in h first
  // because layout 2 does not store it, so the titles then compare equal.
  PayloadHeader back = parse_payload_header(b);
  h.title[210] = 0;
  EXPECT_EQ(serialize_payload_header(back), b);
  EXPECT_EQ(back.lyrics_offset, 0x0A0B0C0Du);
  EXPECT_EQ(back.data_crc, 0xDEADBEEFu);
  EXPECT_EQ(back.title, h.title);
}

// In layout 1 the title, which starts at byte 40, also covers bytes 240 to 255. Layout 2 keeps
// audio_offset and the lyric fields there. So title[200] is byte 240, and those fields read as
// zero.
TEST(PayloadHeader, LayoutOneTitleCoversTheLayoutTwoFields) {
  PayloadHeaderBytes b{};
  b[0] = kLayout1;
  for (int i = 240; i < 256; ++i) b[i] = 0x41;
  PayloadHeader h = parse_payload_header(b);
  EXPECT_EQ(h.title[200], 0x41);
  EXPECT_EQ(h.lyrics_length, 0u);
  EXPECT_EQ(h.audio_offset, 0u);
  EXPECT_EQ(serialize_payload_header(h), b);
}

TEST(PayloadHeader, EncipheringRunsThreeDesPassesUnderTheThirdSecondAndFirstKey) {
  PayloadHeaderBytes bytes{};
  const std::uint8_t first_block[8] = {0x16, 0x58, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x00};
  std::copy(std::begin(first_block), std::end(first_block), bytes.begin());
  PayloadHeaderBytes plain = bytes;
  encipher_payload_header(bytes);
  // E(first key, E(second key, E(third key, block))), computed with a reference DES.
  const std::uint8_t expected[8] = {0x30, 0x6C, 0xE6, 0xF7, 0x0D, 0x00, 0xDA, 0xBC};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), bytes.begin()));
  // ECB: the 39 all-zero blocks encipher alike.
  EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.begin() + 16, bytes.begin() + 312));
  // Deciphering undoes all three passes and restores the plain header.
  decipher_payload_header(bytes);
  EXPECT_EQ(bytes, plain);
}

// Each stored byte is the record byte XOR the lyric key. The time is little-endian at bytes 0 to 3
// and the text starts at byte 4. Unused zero text bytes, up to byte 259, are stored as the key
// itself.
TEST(LyricRecord, StoredXoredWithTheLyricKey) {
  LyricRecord record;
  record.time_seconds = 0x0102;
  record.text[0] = 'a';
  auto stored = serialize_lyric_record(record, 0x5A);
  EXPECT_EQ(stored[0], 0x02 ^ 0x5A);
  EXPECT_EQ(stored[1], 0x01 ^ 0x5A);
  EXPECT_EQ(stored[4], 'a' ^ 0x5A);
  EXPECT_EQ(stored[259], 0x5A);
  LyricRecord back = parse_lyric_record(stored, 0x5A);
  EXPECT_EQ(back.time_seconds, 0x0102u);
  EXPECT_EQ(back.text, record.text);
}

// The GBK bytes are checked exactly. Decoding stops at the first NUL, so the z after it is
// dropped. In the broken input, 0x81 followed by a space becomes one replacement character, and
// the space is kept.
TEST(GbkText, ConvertsBothWaysAndStopsAtNul) {
  std::string gbk = utf8_to_gbk("LumoFLASH分离器制作");
  EXPECT_EQ(gbk, "LumoFLASH\xB7\xD6\xC0\xEB\xC6\xF7\xD6\xC6\xD7\xF7");
  std::vector<std::uint8_t> bytes(gbk.begin(), gbk.end());
  bytes.push_back(0);
  bytes.push_back('z');
  EXPECT_EQ(gbk_to_utf8(bytes), "LumoFLASH分离器制作");
  const std::uint8_t broken[] = {'a', 0x81, 0x20, 'b'};
  EXPECT_EQ(gbk_to_utf8(broken), "a\xEF\xBF\xBD b");
}

}  // namespace
