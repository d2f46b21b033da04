/*
 * Builds audio EXEs from sweep tones, reads each back with load_payload, and checks the header
 * fields, the file's own --check and --decode modes, and the stream it holds, which extract_stream
 * unscrambles so mpg123 can decode it and aligned_snr_db can score it against the source. Further
 * tests drive the builder steps directly to cover a job stopped at once and a failing write, check
 * the drawn keys, and run the worker's AudioExeOutput through bind, begin, encode and finish.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/exe_builder.h"
#include "audio/exe_job_output.h"
#include "audio_compare.h"
#include "message_recorder.h"
#include "payload/payload_loader.h"

namespace {

namespace fs = std::filesystem;

class ExeBuilderTest : public testing::Test {
 protected:
  void SetUp() override {
    // One directory per process, removed whole in TearDown, so parallel runs don't share files.
    directory_ = fs::temp_directory_path() / ("exe_builder_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Binds the built components and starts an audio EXE in `file`, open for writing at `path`.
  bool begin(ExeBuilder& exe, std::FILE* file, const fs::path& path, const ExeFormat& format) {
    PlayerBuilderComponent player_builder;
    if (bind_encoder(exe.mp3.encoder, SORVEX_BIN_DIR) != 0 ||
        bind_player_builder(player_builder, SORVEX_BIN_DIR) != 0)
      return false;
    // This is the same setup as build_audio_exe up to begin_exe; encode_block and finish_exe are
    // left to the test.
    exe.keys = draw_exe_random_values();
    return begin_exe(exe, file, path, format, player_builder);
  }

  fs::path build(const std::vector<std::int16_t>& pcm, const ExeFormat& format, std::size_t block_bytes = 4608) {
    fs::path path = directory_ / "sound.exe";
    // A non-empty error text fails the test, but the path is returned anyway.
    EXPECT_EQ(build_audio_exe(path, pcm, format, block_bytes), "");
    return path;
  }

  // The MP3 stream of a loaded payload, unscrambled, as a file of its own.
  fs::path extract_stream(const PayloadInfo& info) {
    std::ifstream in(info.own_file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Everything from stream_start to the end of the file is stream; position 0 passed to
    // scramble_bytes is the stream's first byte.
    std::vector<std::uint8_t> stream(bytes.begin() + info.stream_start, bytes.end());
    scramble_bytes(scramble_keys(info.header), 0, stream);
    fs::path path = directory_ / "stream.mp3";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    return path;
  }

  fs::path directory_;
};

struct FormatCase {
  ExeFormat format;
  int mpeg_version_bits;  // bits 4-3 of the second header byte: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
};

// Each EXE is built once and checked three ways: its header, its stream in mpg123, and its own
// player's --decode, which takes the decoder the header names.
TEST_F(ExeBuilderTest, BuildsAPlayableAudioExeForEachMpegVersion) {
  // The third ExeFormat field, version_index 0, 1 or 2, must appear as decoder_kind, and each rate
  // is one of that MPEG version's rates.
  const FormatCase cases[] = {{{44100, 2, 0}, 3}, {{32000, 1, 0}, 3}, {{48000, 2, 0}, 3}, {{22050, 1, 1}, 2},
                              {{24000, 2, 1}, 2}, {{11025, 2, 2}, 0}, {{8000, 1, 2}, 0}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.sample_rate) + " Hz, " + std::to_string(c.format.channels) + " channels");
    std::vector<std::int16_t> pcm = test_tone(c.format.sample_rate, c.format.channels, 3.0);
    fs::path path = build(pcm, c.format);

    PayloadInfo info;
    ASSERT_EQ(load_payload(path, info), kPayloadOk);
    const PayloadHeader& h = info.header;
    EXPECT_EQ(h.layout, kLayout2);
    EXPECT_EQ(h.duration_seconds, 3);
    EXPECT_EQ(h.sample_rate, c.format.sample_rate);
    EXPECT_EQ(h.channels, c.format.channels);
    EXPECT_EQ(h.decoder_kind, c.format.version_index);
    EXPECT_EQ(h.vbr, 0);
    EXPECT_EQ(h.speed_adjustable, 1);
    EXPECT_EQ(h.password_required, 0);
    EXPECT_GE(h.scramble_period, 64);
    EXPECT_EQ(info.stream_start, kDataRegionOffset);
    EXPECT_EQ(info.lyrics_length, 0u);
    EXPECT_EQ(info.title, "Lumo LumoFLASH分离器制作");
    // The file must end exactly where the header's data length says, and must be executable by its
    // owner.
    EXPECT_EQ(fs::file_size(path), kDataRegionOffset + h.data_length);
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);

    CommandResult check = run_command("'" + path.string() + "' --check '" + path.string() + "'");
    EXPECT_EQ(check.status, 0) << check.out;
    // The --check output must contain "sample_rate", a tab, and the format's rate.
    EXPECT_NE(check.out.find("sample_rate\t" + std::to_string(c.format.sample_rate)), std::string::npos);

    fs::path stream = extract_stream(info);
    std::ifstream in(stream, std::ios::binary);
    char header[2] = {};
    in.read(header, 2);
    EXPECT_EQ(static_cast<unsigned char>(header[0]), 0xFF);
    EXPECT_EQ((static_cast<unsigned char>(header[1]) >> 3) & 3, c.mpeg_version_bits);
    std::vector<std::int16_t> decoded = decode_with_mpg123(stream);
    EXPECT_GE(decoded.size(), pcm.size());  // the end of the sound is not lost
    EXPECT_GE(aligned_snr_db(pcm, decoded, c.format.channels), 20.0);

    fs::path wav = directory_ / "sound.wav";
    CommandResult decode = run_command("'" + path.string() + "' --decode '" + path.string() + "' '" + wav.string() + "'");
    ASSERT_EQ(decode.status, 0) << decode.err;
    int rate = 0, channels = 0;
    std::vector<std::int16_t> played = read_wav_samples(wav, &rate, &channels);
    EXPECT_EQ(rate, c.format.sample_rate);
    EXPECT_EQ(channels, c.format.channels);
    // Integer division: this equals 3 as long as between 3 and 4 seconds of frames come out, so
    // encoder delay may lengthen the sound, but by less than a second.
    EXPECT_EQ(static_cast<int>(played.size() / channels / rate), h.duration_seconds);
    EXPECT_GE(played.size(), pcm.size());
    EXPECT_GE(aligned_snr_db(pcm, played, c.format.channels), 20.0);
  }
}

TEST_F(ExeBuilderTest, BlockSizesDoNotChangeTheAudio) {
  ExeFormat format{44100, 2, 0};
  std::vector<std::int16_t> pcm = test_tone(44100, 2, 1.0);
  // A stereo frame is 4 bytes: 4 is a single frame, 4604 and 4612 are one frame either side of
  // 4608, and 60000 is 15000 frames.
  for (std::size_t block : {4u, 4604u, 4608u, 4612u, 60000u}) {  // whole sample frames, as decoded
    SCOPED_TRACE(block);
    fs::path path = build(pcm, format, block);
    PayloadInfo info;
    ASSERT_EQ(load_payload(path, info), kPayloadOk);
    std::vector<std::int16_t> decoded = decode_with_mpg123(extract_stream(info));
    EXPECT_GE(decoded.size(), pcm.size());
    EXPECT_GE(aligned_snr_db(pcm, decoded, 2), 20.0);
  }
}

TEST_F(ExeBuilderTest, AJobStoppedRightAfterItStartedLeavesAFileTheLoaderRejects) {
  fs::path path = directory_ / "stopped.exe";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ExeBuilder exe;
  ASSERT_TRUE(begin(exe, file, path, {44100, 2, 0}));
  ASSERT_TRUE(finish_exe(exe)) << exe.error_text;
  std::fclose(file);
  // Nothing may follow kDataRegionOffset, so the loader must reject the file by result alone,
  // without recording a message.
  EXPECT_EQ(fs::file_size(path), kDataRegionOffset);
  MessageRecorder messages;
  PayloadInfo info;
  EXPECT_EQ(load_payload(path, info), kPayloadDataTooShort);
  EXPECT_TRUE(messages.texts().empty());
}

TEST_F(ExeBuilderTest, AWriteErrorEndsTheJobWithTheReason) {
  // A file size limit makes the writes behind the player image fail, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limit = previous;
  // The limit leaves room up to kDataRegionOffset plus 20000 bytes, so begin succeeds and the
  // 3-second encode fails partway; with SIGXFSZ ignored, the write returns an error instead of
  // ending the process.
  limit.rlim_cur = kDataRegionOffset + 20000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

  fs::path path = directory_ / "full.exe";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ExeBuilder exe;
  bool begun = begin(exe, file, path, {44100, 2, 0});
  std::vector<std::int16_t> pcm = test_tone(44100, 2, 3.0);
  bool encoded = true;
  // at counts 16-bit values, so each block is 4608 values or 9216 bytes; the loop stops at the
  // first failed block.
  for (std::size_t at = 0; begun && encoded && at + 4608 <= pcm.size(); at += 4608)
    encoded = encode_block(exe, reinterpret_cast<const std::uint8_t*>(pcm.data() + at), 4608 * 2);
  bool finished = begun && finish_exe(exe);
  std::fclose(file);
  ::setrlimit(RLIMIT_FSIZE, &previous);

  // The limit is restored before any assertion, so a failure here does not affect later tests.
  ASSERT_TRUE(begun) << exe.error_text;
  EXPECT_FALSE(finished);
  // The error text must name the file and carry the system's text for the size-limit error.
  EXPECT_NE(exe.error_text.find("full.exe"), std::string::npos) << exe.error_text;
  EXPECT_NE(exe.error_text.find("File too large"), std::string::npos) << exe.error_text;
}

TEST(ExeRandomValues, KeysAreRarelyZeroAndPeriodsLetEveryKeyTakePart) {
  std::srand(7);
  int zero_keys = 0;
  // 2000 jobs with five keys each make 10000 keys; every period must lie between 64 and 399.
  for (int job = 0; job < 2000; ++job) {
    ScrambleKeys keys = draw_exe_random_values();
    zero_keys += (keys.key_a == 0) + (keys.key_b == 0) + (keys.key_c == 0) + (keys.key_d == 0) + (keys.key_e == 0);
    EXPECT_GE(keys.scramble_period, 64);
    EXPECT_LT(keys.scramble_period, 400);
  }
  // A zero is kept only when it is drawn twice in a row: about 10000 / 65536 times.
  EXPECT_LT(zero_keys, 3);
}

}  // namespace

namespace {

struct AdapterCase {
  std::vector<const char*> components;  // copied from the build into an empty directory
  int result;
  const char* text;
};

TEST_F(ExeBuilderTest, TheWorkersExeOutputReportsAComponentThatCannotBeBound) {
  // The first case has no components, so the encoder fails to bind; the second has only the
  // encoder library, so the player builder's text is reported.
  const AdapterCase cases[] = {
      {{}, -1, "装载动态库wave_enmp3.dll错误"},
      {{"wave_enmp3.so"}, -1, "load qelmplay.dll error"},
  };
  for (const AdapterCase& c : cases) {
    fs::path components = directory_ / ("components" + std::to_string(c.components.size()));
    fs::create_directories(components);
    for (const char* name : c.components) fs::copy_file(fs::path(SORVEX_BIN_DIR) / name, components / name);
    ConversionJob job;
    AudioExeOutput output(job, components);
    MessageRecorder messages;
    std::string error_text;
    EXPECT_EQ(output.bind(error_text), c.result);
    EXPECT_EQ(error_text, c.text);
    // bind must return the text in error_text and also record it as the only message.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{c.text});
  }
}

TEST_F(ExeBuilderTest, TheWorkersExeOutputBuildsTheFileItIsGiven) {
  ConversionJob job;
  job.target_path = directory_ / "job.exe";
  AudioExeOutput output(job, SORVEX_BIN_DIR);
  std::string error_text;
  ASSERT_EQ(output.bind(error_text), 0) << error_text;
  std::FILE* file = std::fopen(job.target_path.c_str(), "wb");
  // Mono, 16000 Hz, 16-bit PCM; begin receives the open file, whose path the job already holds.
  ASSERT_EQ(output.begin(file, PcmFormat{1, 16000, 16}, error_text), 0) << error_text;
  std::vector<std::int16_t> pcm = test_tone(16000, 1, 2.0);
  // The whole two seconds go in one encode call, given as a pointer and a byte count.
  ASSERT_EQ(output.encode({reinterpret_cast<const std::uint8_t*>(pcm.data()), pcm.size() * 2}, error_text), 0);
  ASSERT_EQ(output.finish(error_text), 0) << error_text;
  std::fclose(file);
  PayloadInfo info;
  ASSERT_EQ(load_payload(job.target_path, info), kPayloadOk);
  EXPECT_EQ(info.header.decoder_kind, 1);  // 16000 Hz is an MPEG-2 rate
  EXPECT_EQ(info.header.duration_seconds, 2);
  EXPECT_NE(fs::status(job.target_path).permissions() & fs::perms::owner_exec, fs::perms::none);
}

}  // namespace
