#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "audio/exe_builder.h"
#include "audio_compare.h"
#include "device_node.h"
#include "file_size_limit.h"
#include "payload/payload_loader.h"
#include "payload_fixture.h"
#include "player/stream_decoding.h"

namespace {

namespace fs = std::filesystem;

class PlayerDecode : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("player_decode_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path directory_;
};

std::string pelidor() { return std::string(SORVEX_BIN_DIR) + "/pelidor"; }

// Decoding what the builder encoded is checked on the builder's own EXEs (exe_builder_test).

// An output that cannot be written, from the start or half-way, is an exit status of 3 with the
// system's reason, and no file is left.
TEST_F(PlayerDecode, OutputThatCannotBeWrittenLeavesNoFile) {
  std::vector<std::int16_t> pcm = test_tone(22050, 1, 1.5);
  fs::path exe = directory_ / "sound.exe";
  ASSERT_EQ(build_audio_exe(exe, pcm, {22050, 1, 1}), "");
  std::string decode = "'" + exe.string() + "' --decode '" + exe.string() + "' ";

  CommandResult missing_folder = run_command(decode + "/nonexistent-dir/out.wav");
  EXPECT_EQ(missing_folder.status, 3);
  EXPECT_EQ(missing_folder.err, "/nonexistent-dir/out.wav: No such file or directory\n");

  fs::path wav = directory_ / "out.wav";
  CommandResult full;
  {
    FileSizeLimit limit(10000);  // the command inherits it: its writes past 10000 bytes fail
    full = run_command(decode + "'" + wav.string() + "'");
  }
  EXPECT_EQ(full.status, 3);
  EXPECT_EQ(full.err, wav.string() + ": File too large\n");
  EXPECT_FALSE(fs::exists(wav));

  fs::path device = directory_ / "full-device";
  if (!make_device_node(device, kFullDevice)) GTEST_SKIP() << "no device nodes may be made here";
  CommandResult to_device = run_command(decode + "'" + device.string() + "'");
  EXPECT_EQ(to_device.status, 3);
  EXPECT_EQ(to_device.err, device.string() + ": No space left on device\n");
  EXPECT_TRUE(fs::is_character_file(device)) << "a device is not removed";
}

TEST_F(PlayerDecode, CheckAndDecodeReportTheLoadersFailure) {
  fs::path wav = directory_ / "never.wav";
  CommandResult bare = run_command(pelidor() + " --decode " + pelidor() + " '" + wav.string() + "'");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "result\t-5\n");
  EXPECT_FALSE(fs::exists(wav));

  std::vector<std::int16_t> pcm = test_tone(22050, 1, 1.5);
  fs::path exe = directory_ / "damaged.exe";
  ASSERT_EQ(build_audio_exe(exe, pcm, {22050, 1, 1}), "");
  {
    std::FILE* file = std::fopen(exe.c_str(), "r+b");
    std::fseek(file, -10, SEEK_END);
    std::fputc(0x5A ^ std::fgetc(file), file);
    std::fseek(file, -11, SEEK_END);
    std::fputc(0, file);
    std::fclose(file);
  }
  CommandResult damaged = run_command(pelidor() + " --check '" + exe.string() + "'");
  EXPECT_EQ(damaged.status, 2);
  EXPECT_EQ(damaged.out, "result\t-22\nmessage\t播放文件2破坏，无法使用\n");

  CommandResult usage = run_command(pelidor() + " --decode 2>/dev/null");
  EXPECT_EQ(usage.status, 1);
}

// A payload that passes the loader's checks but holds no MP3 frame: decoding it fails with the
// reason, instead of an empty WAV passed off as the sound.
TEST_F(PlayerDecode, AStreamWithoutDecodableFramesIsAnErrorAndLeavesNoFile) {
  AudioExeFixture fixture = AudioExeFixture::valid();
  std::fill(fixture.data.begin(), fixture.data.end(), 0);
  fixture.seal();
  fs::path exe = directory_ / "silent-garbage.exe";
  fixture.write(exe);
  ASSERT_EQ(run_command(pelidor() + " --check '" + exe.string() + "'").status, 0);

  fs::path wav = directory_ / "never.wav";
  CommandResult decode = run_command(pelidor() + " --decode '" + exe.string() + "' '" + wav.string() + "'");
  EXPECT_EQ(decode.status, 2);
  EXPECT_EQ(decode.err, "pelidor: the audio stream of " + exe.string() + " cannot be decoded\n");
  EXPECT_FALSE(fs::exists(wav));
}

TEST_F(PlayerDecode, TheBarePlayerIsExactlyThePayloadOffsetLongAndRuns) {
  EXPECT_EQ(fs::file_size(pelidor()), kPayloadOffset);
  CommandResult run = run_command(pelidor() + " 2>&1");
  EXPECT_EQ(run.status, 2);  // no payload: the loader's -5, said on stderr, before any window
  EXPECT_NE(run.out.find("no audio payload"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("-5"), std::string::npos) << run.out;
}

// The player reads its sound from the file again after the loader checked its length and CRC:
// a file that shrank or vanished in between is an error, never a shorter sound passed off as
// the whole.
TEST_F(PlayerDecode, AFileThatShrankOrVanishedAfterLoadingIsAnErrorNotTheEnd) {
  std::vector<std::int16_t> pcm = test_tone(22050, 1, 3.0);
  fs::path exe = directory_ / "sound.exe";
  ASSERT_EQ(build_audio_exe(exe, pcm, {22050, 1, 1}), "");
  PayloadInfo info;
  ASSERT_EQ(load_payload(exe, info), kPayloadOk);
  std::atomic<bool> playing{true};
  std::size_t whole = 0;
  ASSERT_EQ(decode_payload_stream(info, playing, [&](std::span<const std::uint8_t> part) { whole += part.size(); }), 0);
  EXPECT_GE(whole, pcm.size() * 2);

  const std::uintmax_t length = fs::file_size(exe);
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"the last 1000 bytes cut off", [&] { fs::resize_file(exe, length - 1000); }},
      {"cut at the stream's start", [&] { fs::resize_file(exe, info.stream_start); }},
      {"removed", [&] { fs::remove(exe); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ASSERT_EQ(build_audio_exe(exe, pcm, {22050, 1, 1}), "");
    ASSERT_EQ(load_payload(exe, info), kPayloadOk);
    change.apply();
    std::size_t decoded = 0;
    EXPECT_EQ(decode_payload_stream(info, playing, [&](std::span<const std::uint8_t> part) { decoded += part.size(); }), -1);
    EXPECT_LT(decoded, whole);
  }
}

}  // namespace
