#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/stream_probe.h"
#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 90 frames of mixed lengths behind 30 bytes of junk.
Bytes synthetic_stream() {
  std::vector<uint8_t> byte2;
  for (int i = 0; i < 90; ++i) byte2.push_back(i % 3 == 0 ? 0x92 : i % 3 == 1 ? 0x50 : 0xB0);
  return join({Bytes(30, 0x07), mpeg1_frames(byte2)});
}

Bytes expected_fake_pcm(const Bytes& stream) {
  StreamInfo info;
  EXPECT_EQ(probe_mp3_stream(stream, info), kProbeOk);
  Bytes pcm;
  for (const Bytes& frame : frames_by_headers(stream, info.first_frame_offset))
    append_bytes(pcm, FakeDecoder::pcm_of(frame));
  return pcm;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(ConversionJob, FastWavConversionHoldsThePcmOfEveryFrame) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("fast-wav") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);

  WavFile wav = read_wav(target);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sample_rate, 44100u);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_TRUE(wav.data == expected_fake_pcm(h.sound.data));
  EXPECT_EQ(h.job.pcm_bytes, static_cast<int64_t>(wav.data.size()));
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  EXPECT_EQ(h.view.last_status(), "提取MP3并转换WAV完成，请选择其它功能");
  EXPECT_FALSE(fs::exists(h.job.temp_path)) << "the PCM goes straight into the target";
  std::vector<std::string> statuses = h.view.statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "开始播放MP3"), statuses.end());
  EXPECT_EQ(h.view.last_progress(), 0);
  for (int id : {kPlayButton, kWavButton, kMp3Button, kExeButton}) EXPECT_TRUE(h.view.enabled(id)) << id;
  for (int id : {kStopButton, kPauseButton, kCutButton}) EXPECT_FALSE(h.view.enabled(id)) << id;
  EXPECT_GT(h.view.level_batches, 0u);
  EXPECT_FALSE(h.job.running);
}

TEST(ConversionJob, Mp3OutputIsTheAcceptedFramesUnchanged) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("mp3-out") / "out.mp3";
  ASSERT_EQ(h.run(JobMode::Mp3, target, 1), kWorkerStarted);
  EXPECT_TRUE(read_file(target) == Bytes(h.sound.data.begin() + 30, h.sound.data.end()));
  EXPECT_FALSE(fs::exists(h.job.temp_path)) << "the temporary file goes once copied";
  EXPECT_EQ(h.view.last_status(), "提取MP3完成，请选择其它功能");
}

TEST(ConversionJob, StreamEndingOnAChunkBoundaryEnds) {
  // 1024 * 20 bytes behind the first frame: the last chunk is a whole one.
  Bytes stream = mpeg1_frames(std::vector<uint8_t>(48, 0x90));
  stream.resize(20 * 1024, 0);
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(stream, 44100, 2);
  fs::path target = test_directory("boundary") / "out.wav";
  ASSERT_EQ(h.start(JobMode::Wav, target, 1), kWorkerStarted);
  bool ended = wait_until([&] { return !h.job.running; }, 20s);
  if (!ended) h.job.running = false;
  h.worker.wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(read_wav(target).data.size(), 48u * FakeDecoder::kFramePcm);
}

TEST(ConversionJob, UnprobeableStreamEndsAtOnceWithAClearText) {
  JobHarness h;
  bool decoder_made = false;
  h.decoders = [&](int) {
    decoder_made = true;
    return std::make_unique<FakeDecoder>();
  };
  h.sound = sound_of(Bytes(5000, 0x42), 44100, 2);
  fs::path target = test_directory("no-frames") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 0), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::NoFrames);
  EXPECT_EQ(h.view.last_status(), "声音数据中找不到MP3帧，请选择其它功能");
  EXPECT_FALSE(decoder_made);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(h.view.enabled(kPlayButton));
}

TEST(ConversionJob, TargetThatCannotBeCreatedIsRefusedBeforeTheJob) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  std::string error_text;
  int result = h.worker.start(h.context(), JobRequest{JobMode::Wav, "/nonexistent-dir/out.wav", 1}, error_text);
  EXPECT_EQ(result, kWorkerOutputFailed);
  EXPECT_NE(error_text.find("/nonexistent-dir/out.wav"), std::string::npos);
  EXPECT_FALSE(h.job.running);
}

TEST(ConversionJob, WriteErrorEndsTheJobWithAnErrorInsteadOfTheCompletionText) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("disk-full") / "out.wav";
  // A file size limit makes writes past 100000 bytes fail as a full disk would.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 100000;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = h.run(JobMode::Wav, target, 1);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  ASSERT_EQ(result, kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::WriteFailed);
  EXPECT_EQ(h.view.last_status().rfind("文件写入失败: ", 0), 0u) << h.view.last_status();
  EXPECT_FALSE(fs::exists(target)) << "no half-written file is left that looks finished";
}

TEST(ConversionJob, DeclaredFormatGivesWayToTheFrames) {
  // lame's 22050 Hz mono frames in a movie that declares 44100 Hz stereo 8-bit sound; the
  // decoders deliver 16-bit samples whatever is declared.
  Bytes mp3 = lame_mp3("mismatch", 1.0, 22050, 1, "-b 32 -t");
  JobHarness h;
  h.sound = sound_of(mp3, 44100, 2);
  h.sound.bits_per_sample = 8;
  fs::path target = test_directory("mismatch") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  WavFile wav = read_wav(target);
  EXPECT_EQ(wav.sample_rate, 22050u);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_GT(wav.data.size(), 40000u);
}

TEST(ConversionJob, PlayingWithoutADeviceEndsWithAClearText) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  std::string saved_driver = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  int result = h.run(std::nullopt, {}, 0);
  if (saved) setenv("SDL_AUDIODRIVER", saved_driver.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(result, kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::NoDevice);
  EXPECT_EQ(h.view.last_status(), "无法打开声音输出设备，请选择其它功能");
}

TEST(ConversionJob, PlayIgnoresTheFastSettingOfTheLastConversion) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  ASSERT_EQ(h.run(JobMode::Wav, test_directory("play-fast") / "out.wav", 1), kWorkerStarted);
  ASSERT_EQ(h.run(std::nullopt, {}, 1), kWorkerStarted);
  EXPECT_EQ(h.job.fast, 0);
  EXPECT_EQ(h.view.last_status(), "播放MP3完成，请选择其它功能");
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
}

TEST(ConversionJob, OneJobAtATime) {
  Bytes mp3 = lame_mp3("one-at-a-time", 3.0, 22050, 1, "-b 32 -t");
  JobHarness h;
  h.sound = sound_of(mp3, 22050, 1);
  ASSERT_EQ(h.start(std::nullopt, {}, 0), kWorkerStarted);  // plays in real time
  std::string error_text;
  EXPECT_EQ(h.worker.start(h.context(), JobRequest{JobMode::Wav, test_directory("busy") / "out.wav", 1}, error_text),
            kWorkerBusy);
  EXPECT_FALSE(h.view.enabled(kPlayButton));
  EXPECT_TRUE(h.view.enabled(kStopButton) || h.job.running);
  h.job.running = false;  // Stop: the next job waits for this one to finish
  fs::path target = test_directory("after-stop") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  EXPECT_GT(read_wav(target).data.size(), 100000u);
}

}  // namespace
