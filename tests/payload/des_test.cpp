/*
 * Checks the DES key schedule against fixed key, plaintext and ciphertext triples in both
 * directions, and checks that the lowest bit of each key byte does not affect encryption.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "payload/des.h"

namespace {

// Reads 16 hex digits, two at a time, into the 8 bytes; a pair that sscanf cannot read leaves that
// byte 0.
DesBlock hex_block(const char* hex) {
  DesBlock block{};
  for (int i = 0; i < 8; ++i) {
    unsigned value = 0;
    std::sscanf(hex + 2 * i, "%2x", &value);
    block[i] = static_cast<std::uint8_t>(value);
  }
  return block;
}

struct DesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Known-answer vectors published with the standard and its validation suite: the worked example,
// variable plaintext, variable key, permutation and substitution-table tests.
constexpr DesVector kVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"10316E028C8F3B4A", "0000000000000000", "82DCBAFBDEAB6602"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
    {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
};

TEST(Des, KnownAnswerVectorsEncryptAndDecrypt) {
  for (const DesVector& v : kVectors) {
    SCOPED_TRACE(std::string(v.key) + " " + v.plain);
    // A single schedule object serves both directions, so decrypt must undo encrypt with the same
    // keys.
    DesKeySchedule schedule(hex_block(v.key));
    EXPECT_EQ(schedule.encrypt(hex_block(v.plain)), hex_block(v.cipher));
    EXPECT_EQ(schedule.decrypt(hex_block(v.cipher)), hex_block(v.plain));
  }
}

TEST(Des, ParityBitsOfTheKeyAreIgnored) {
  // Each byte of the two keys differs only in its lowest bit: 0x13 against 0x12, 0x57 against
  // 0x56, 0xF1 against 0xF0, while 0x34 and 0xBC match.
  DesKeySchedule with_parity(hex_block("133457799BBCDFF1"));
  DesKeySchedule without_parity(hex_block("123456789ABCDEF0"));
  DesBlock plain = hex_block("0123456789ABCDEF");
  EXPECT_EQ(with_parity.encrypt(plain), without_parity.encrypt(plain));
}

}  // namespace
