/*
 * Tests the compression component two ways. Binding it from directories whose contents make each
 * lookup fail in turn must give the right result code, a single matching message box, and an
 * uncompress pointer set only on success. The built component's uncompress must also agree with
 * zlib's own on result, length and every output byte, for good, short, truncated, damaged and
 * padded streams.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "message_recorder.h"
#include "swf/compression.h"
#include "swf_test_support.h"

namespace {

struct BindingCase {
  const char* directory;  // under the test components' directory; "" = the built programs' one
  int result;
  const char* message;    // "" = none
};

class CompressionBinding : public testing::TestWithParam<BindingCase> {};

TEST_P(CompressionBinding, ReportsEachMissingPieceWithItsMessageAndResult) {
  const BindingCase& c = GetParam();
  // An empty directory name means the built programs' directory, where binding is expected to
  // succeed.
  std::filesystem::path dir = *c.directory ? std::filesystem::path(SORVEX_TEST_COMPONENTS_DIR) / c.directory
                                           : std::filesystem::path(SORVEX_BIN_DIR);
  std::filesystem::create_directories(dir);
  MessageRecorder messages;
  CompressionComponent component;
  EXPECT_EQ(bind_compression_component(component, dir), c.result);
  if (*c.message) EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
  else EXPECT_TRUE(messages.texts().empty());
  // The uncompress pointer must be set exactly when binding returns 0, so a failed bind leaves it
  // null.
  EXPECT_EQ(component.uncompress != nullptr, c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressionBinding,
    testing::Values(BindingCase{"", 0, ""},
                    BindingCase{"none", -1, "load raziri.dll error"},
                    BindingCase{"without_compress", -2, "load proc error"},
                    BindingCase{"without_uncompress", -3, "load proc error"}));

TEST(CompressionComponentContract, RoundTripsAndReportsShortOutputLikeZlib) {
  const CompressionComponent& c = built_compression();
  ASSERT_NE(c.compress, nullptr);
  Bytes plain(5000);
  // The values repeat every 13 bytes, so the 5000 bytes compress to far less than the 6000-byte
  // buffer.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 13);
  Bytes packed(6000);
  unsigned long packed_size = packed.size();
  ASSERT_EQ(c.compress(packed.data(), &packed_size, plain.data(), plain.size()), 0);

  Bytes out(plain.size());
  unsigned long out_size = out.size();
  ASSERT_EQ(c.uncompress(out.data(), &out_size, packed.data(), packed_size), 0);
  EXPECT_EQ(out_size, plain.size());
  EXPECT_EQ(out, plain);

  // With only 100 bytes of room for 5000, uncompress must report failure, as zlib's does.
  unsigned long small = 100;
  EXPECT_NE(c.uncompress(out.data(), &small, packed.data(), packed_size), 0);
}

// The component inflates with libdeflate where it can and leaves the rest to zlib: every result
// code, output length and output byte must be what zlib's own uncompress gives.
struct UncompressCase {
  const char* name;
  size_t destination;          // bytes offered for the output
  size_t keep;                 // bytes of the stream given (0: all)
  int damage_at = -1;          // a byte of the stream to flip
  size_t trailing_bytes = 0;   // bytes after the end of the stream
  bool damage_checksum = false;
};

void PrintTo(const UncompressCase& c, std::ostream* out) { *out << c.name; }

class UncompressLikeZlib : public testing::TestWithParam<UncompressCase> {};

TEST_P(UncompressLikeZlib, GivesZlibsResultOutputAndLength) {
  const UncompressCase& c = GetParam();
  Bytes plain(100000);
  // The cast keeps the low 8 bits of (i*i)>>7: for example 0 for i up to 11 and 1 from i = 12.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>((i * i) >> 7);
  uLongf packed_size = compressBound(plain.size());
  Bytes packed(packed_size);
  ASSERT_EQ(compress(packed.data(), &packed_size, plain.data(), plain.size()), Z_OK);
  packed.resize(c.keep ? c.keep : packed_size);
  if (c.damage_at >= 0) packed[static_cast<size_t>(c.damage_at)] ^= 0x5A;
  // A zlib stream ends with its Adler-32 checksum, so flipping the last byte damages only the
  // checksum.
  if (c.damage_checksum) packed.back() ^= 0x01;
  packed.insert(packed.end(), c.trailing_bytes, 0xA5);

  // Both outputs start filled with 0xEE, so any bytes left unwritten must match as well.
  Bytes expected(c.destination, 0xEE);
  uLongf expected_size = expected.size();
  const int expected_result = uncompress(expected.data(), &expected_size, packed.data(), packed.size());
  Bytes ours(c.destination, 0xEE);
  unsigned long ours_size = ours.size();
  const int result = built_compression().uncompress(ours.data(), &ours_size, packed.data(), packed.size());
  EXPECT_EQ(result, expected_result);
  EXPECT_EQ(ours_size, expected_size);
  EXPECT_EQ(ours, expected);
}

// Positional fields follow the struct's order (destination, keep, damage_at, trailing_bytes,
// damage_checksum); for example, the truncated case keeps 500 bytes and the damaged body flips
// byte 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, UncompressLikeZlib,
    testing::Values(UncompressCase{"whole stream, exact room", 100000, 0},
                    UncompressCase{"whole stream, more room than needed", 150000, 0},
                    UncompressCase{"destination too small", 60000, 0},
                    UncompressCase{"truncated stream", 100000, 500},
                    UncompressCase{"damaged body", 100000, 0, 300},
                    UncompressCase{"damaged checksum", 100000, 0, -1, 0, true},
                    UncompressCase{"damaged header", 100000, 0, 0},
                    UncompressCase{"bytes after the stream", 100000, 0, -1, 16}));

}  // namespace
