#include <gtest/gtest.h>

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
  std::filesystem::path dir = *c.directory ? std::filesystem::path(SORVEX_TEST_COMPONENTS_DIR) / c.directory
                                           : std::filesystem::path(SORVEX_BIN_DIR);
  std::filesystem::create_directories(dir);
  MessageRecorder messages;
  CompressionComponent component;
  EXPECT_EQ(bind_compression_component(component, dir), c.result);
  if (*c.message) EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
  else EXPECT_TRUE(messages.texts().empty());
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
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 13);
  Bytes packed(6000);
  unsigned long packed_size = packed.size();
  ASSERT_EQ(c.compress(packed.data(), &packed_size, plain.data(), plain.size()), 0);

  Bytes out(plain.size());
  unsigned long out_size = out.size();
  ASSERT_EQ(c.uncompress(out.data(), &out_size, packed.data(), packed_size), 0);
  EXPECT_EQ(out_size, plain.size());
  EXPECT_EQ(out, plain);

  unsigned long small = 100;
  EXPECT_NE(c.uncompress(out.data(), &small, packed.data(), packed_size), 0);
}

}  // namespace
