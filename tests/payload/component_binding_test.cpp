/*
 * Tests binding the encoder and player-builder libraries from a directory: each case names a
 * directory lacking one piece and expects a result code, exactly its recorded message, and the
 * checked function pointer set only on success. The other tests drive the bound components: the
 * player builder's numbered pieces must rebuild the player file of kPayloadOffset bytes, and it
 * writes that image and appends data; the encoder must hand out whole MPEG-1 Layer III frames and
 * flush the rest through end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/encoder_binding.h"
#include "audio/exe_builder.h"
#include "message_recorder.h"
#include "payload/payload_header.h"

namespace {

namespace fs = std::filesystem;

struct BindingCase {
  const char* directory;  // under the test components' directory; "" = the built programs' one
  int result;
  const char* message;  // "" = none
};

fs::path component_directory(const BindingCase& c) {
  // Creating the directory means a case such as "none" fails on its missing library rather than on
  // a missing directory; for the built programs' directory this is a no-op.
  fs::path dir = *c.directory ? fs::path(SORVEX_TEST_COMPONENTS_DIR) / c.directory : fs::path(SORVEX_BIN_DIR);
  fs::create_directories(dir);
  return dir;
}

void expect_messages(const MessageRecorder& messages, const BindingCase& c) {
  // The case's text must be the only one recorded; an empty text means nothing may be recorded.
  if (*c.message) EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
  else EXPECT_TRUE(messages.texts().empty());
}

class EncoderBinding : public testing::TestWithParam<BindingCase> {};

TEST_P(EncoderBinding, ReportsEachMissingPieceWithItsMessageAndResult) {
  const BindingCase& c = GetParam();
  MessageRecorder messages;
  EncoderComponent encoder;
  EXPECT_EQ(bind_encoder(encoder, component_directory(c)), c.result);
  expect_messages(messages, c);
  // vbr_header is the sign of a complete bind: it must be set exactly when the result is 0.
  EXPECT_EQ(encoder.vbr_header != nullptr, c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderBinding,
    testing::Values(BindingCase{"", 0, ""},
                    BindingCase{"none", -1, "装载动态库wave_enmp3.dll错误"},
                    BindingCase{"without_init_abr", -2, "取函数1错误，请检查是否该版本动态库"},
                    BindingCase{"without_code", -2, "取函数2错误，请检查是否该版本动态库"},
                    BindingCase{"without_end", -2, "取函数4错误，请检查是否该版本动态库"},
                    BindingCase{"without_vbrheader", -2, "取函数4错误，请检查是否该版本动态库"}));

class PlayerBuilderBinding : public testing::TestWithParam<BindingCase> {};

TEST_P(PlayerBuilderBinding, ReportsEachMissingPieceWithItsMessageAndResult) {
  const BindingCase& c = GetParam();
  MessageRecorder messages;
  PlayerBuilderComponent builder;
  // A missing library gives -1, and each missing export its own result from -2 to -4.
  EXPECT_EQ(bind_player_builder(builder, component_directory(c)), c.result);
  expect_messages(messages, c);
  EXPECT_EQ(builder.get_exe_data != nullptr, c.result == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerBuilderBinding,
    testing::Values(BindingCase{"", 0, ""},
                    BindingCase{"none", -1, "load qelmplay.dll error"},
                    BindingCase{"without_writeexedata", -2, "load proc error"},
                    BindingCase{"without_writeexefile", -3, "load proc error"},
                    BindingCase{"without_getexedata", -4, "load proc error"}));

std::vector<unsigned char> file_contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlayerImageComponent, SevenPiecesMakeThePaddedPlayerFile) {
  PlayerBuilderComponent builder;
  ASSERT_EQ(bind_player_builder(builder, SORVEX_BIN_DIR), 0);
  // The 100 spare bytes filled with 0xEE reveal any write past kPlayerImagePieceSize.
  std::vector<unsigned char> image, piece(kPlayerImagePieceSize + 100, 0xEE);
  for (int number = 1; number <= kPlayerImagePieces; ++number) {
    int length = builder.get_exe_data(number, piece.data());
    ASSERT_GT(length, 0);
    ASSERT_LE(static_cast<std::size_t>(length), kPlayerImagePieceSize);
    EXPECT_EQ(piece[kPlayerImagePieceSize], 0xEE);  // nothing written past the piece buffer
    image.insert(image.end(), piece.begin(), piece.begin() + length);
  }
  // Piece 8 returns 0, marking the end of the image.
  EXPECT_EQ(builder.get_exe_data(8, piece.data()), 0);
  std::vector<unsigned char> player = file_contents(fs::path(SORVEX_BIN_DIR) / "pelidor");
  EXPECT_EQ(player.size(), kPayloadOffset);
  EXPECT_EQ(image, player);
}

TEST(PlayerImageComponent, WritesTheImageAndAppendsData) {
  PlayerBuilderComponent builder;
  ASSERT_EQ(bind_player_builder(builder, SORVEX_BIN_DIR), 0);
  // The process id keeps concurrent test runs from sharing the file.
  fs::path path = fs::temp_directory_path() / ("qelmplay_" + std::to_string(::getpid()));
  ASSERT_EQ(builder.write_exe_file(path.c_str()), 0);
  const unsigned char tail[] = {1, 2, 3};
  ASSERT_EQ(builder.write_exe_data(path.c_str(), tail, 3), 0);
  std::vector<unsigned char> written = file_contents(path);
  // The file is removed before the size checks, so a failing assertion leaves nothing behind; an
  // unwritable path must give -1.
  fs::remove(path);
  ASSERT_EQ(written.size(), kPayloadOffset + 3);
  EXPECT_EQ(written.back(), 3);
  EXPECT_EQ(builder.write_exe_file("/nonexistent-directory/x"), -1);
}

// The encoder hands out whole frames only, each starting with its header, and gives up what it
// holds when the stream ends.
TEST(EncoderComponent, HandsOutWholeFramesAndFlushesAtTheEnd) {
  EncoderComponent encoder;
  ASSERT_EQ(bind_encoder(encoder, SORVEX_BIN_DIR), 0);
  int samples_per_call = 0, max_output = 0;
  ASSERT_EQ(encoder.init_new(&samples_per_call, &max_output, 44100, 128, 2, 0), 0);
  ASSERT_GT(samples_per_call, 0);
  ASSERT_GT(max_output, 0);
  std::vector<std::int16_t> pcm(samples_per_call);
  std::vector<std::uint8_t> output(max_output);
  std::size_t frames = 0, calls = 100;
  auto count_frames = [&](int produced) {
    ASSERT_GE(produced, 0);
    for (int at = 0; at < produced;) {
      ASSERT_EQ(output[at], 0xFF);
      ASSERT_EQ(output[at + 1] & 0xFE, 0xFA);  // MPEG-1 Layer III
      int bitrate_index = output[at + 2] >> 4;
      ASSERT_EQ(bitrate_index, 9);  // 128 kbit/s
      // A frame is 144·bitrate/rate bytes, truncated, plus the padding bit: 144·128000/44100 =
      // 417, so each frame is 417 or 418 bytes; the ASSERT_LE that follows rejects a frame cut off
      // at the end of the output.
      at += 144 * 128000 / 44100 + ((output[at + 2] >> 1) & 1);
      ASSERT_LE(at, produced);
      ++frames;
    }
  };
  for (std::size_t call = 0; call < calls; ++call) {
    // The pattern shifts with each call, so successive inputs differ.
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i * 37 + call) % 2000);
    count_frames(encoder.code(pcm.data(), samples_per_call, output.data()));
  }
  std::size_t before_end = frames;
  // end is called until it returns 0 or less, emptying what the encoder still holds; one more call
  // must then return 0.
  for (int produced; (produced = encoder.end(output.data())) > 0;) count_frames(produced);
  EXPECT_GT(frames, before_end);
  // samples_per_call counts interleaved values, so half of them are sample frames, and each output
  // frame carries 1152.
  EXPECT_GE(frames * 1152, calls * samples_per_call / 2);  // every sample came out
  EXPECT_EQ(encoder.end(output.data()), 0);
}

}  // namespace
