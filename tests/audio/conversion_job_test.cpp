/*
 * Drives the conversion job through JobHarness, which holds the job, a view that records status
 * texts, progress and button states, and the worker. Each test first sets the decoder factory and
 * the sound, then runs or starts a job in WAV mode, MP3 mode or play-only mode (no mode). It
 * checks the output file, the job's outcome and the final text and button states. Fake decoders
 * make the expected PCM exact, and ScriptedDecoder adds start failures, refused batches and a Gate
 * that pauses the first decode. Tests that pass no factory use the real decoders on lame-encoded
 * MP3.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "device_node.h"
#include "file_size_limit.h"
#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 90 frames of mixed lengths behind 30 bytes of junk.
Bytes synthetic_stream() {
  std::vector<uint8_t> byte2;
  // Three header bytes repeat in turn, giving the mixed frame lengths described above.
  for (int i = 0; i < 90; ++i) byte2.push_back(i % 3 == 0 ? 0x92 : i % 3 == 1 ? 0x50 : 0xB0);
  // The 30 junk bytes come before the first frame. Later checks skip them by starting at offset 30
  // or by dropping the first 30 bytes.
  return join({Bytes(30, 0x07), mpeg1_frames(byte2)});
}

// The fake decoder's PCM of each frame behind the 30 bytes of junk.
Bytes expected_fake_pcm(const Bytes& stream) {
  Bytes pcm;
  // Splits the stream at its frame headers from offset 30 onward. The expected WAV data is then
  // the fake decoder's PCM for each frame, in stream order.
  for (const Bytes& frame : frames_by_headers(stream, 30))
    append_bytes(pcm, FakeDecoder::pcm_of(frame));
  return pcm;
}

TEST(ConversionJob, FastWavConversionHoldsThePcmOfEveryFrame) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("fast-wav") / "out.wav";
  // The third argument is the fast setting. The checks below read the finished job right after the
  // call returns.
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);

  WavFile wav = read_wav(target);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sample_rate, 44100u);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_TRUE(wav.data == expected_fake_pcm(h.sound.data));
  // pcm_bytes counts the same PCM bytes that reached the WAV data chunk.
  EXPECT_EQ(h.job.pcm_bytes, static_cast<int64_t>(wav.data.size()));
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  EXPECT_EQ(h.view.last_status(), "提取MP3并转换WAV完成，请选择其它功能");
  EXPECT_FALSE(fs::exists(h.job.temp_path)) << "the PCM goes straight into the target";
  std::vector<std::string> statuses = h.view.statuses();
  // Even a fast conversion posts the start-playing text at least once on its way through the job.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "开始播放MP3"), statuses.end());
  // Progress returns to 0 once the job is over.
  EXPECT_EQ(h.view.last_progress(), 0);
  // After completion, the start buttons are enabled again and the ones that only act on a running
  // job are disabled.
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
  // The MP3 output is the stream without its 30 junk bytes: every accepted frame, byte for byte.
  EXPECT_TRUE(read_file(target) == Bytes(h.sound.data.begin() + 30, h.sound.data.end()));
  EXPECT_FALSE(fs::exists(h.job.temp_path)) << "the temporary file goes once copied";
  EXPECT_EQ(h.view.last_status(), "提取MP3完成，请选择其它功能");
}

TEST(ConversionJob, StreamEndingOnAChunkBoundaryEnds) {
  // 1024 * 20 bytes behind the first frame: the last chunk is a whole one.
  Bytes stream = mpeg1_frames(std::vector<uint8_t>(48, 0x90));
  // Pads the frames with zero bytes up to 20 chunks of 1024, so the data ends exactly on a chunk
  // edge.
  stream.resize(20 * 1024, 0);
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(stream, 44100, 2);
  fs::path target = test_directory("boundary") / "out.wav";
  ASSERT_EQ(h.start(JobMode::Wav, target, 1), kWorkerStarted);
  // Waits for the completion text with a 20-second limit instead of blocking.
  bool ended = h.view.wait_for_status("提取MP3并转换WAV完成，请选择其它功能", 20s);
  // If the job never ends, clearing running stops it, so the wait on the next line cannot hang the
  // test.
  if (!ended) h.job.running = false;
  h.worker.wait();
  ASSERT_TRUE(ended);
  // Only the 48 frames yield PCM, and the zero padding adds nothing.
  EXPECT_EQ(read_wav(target).data.size(), 48u * FakeDecoder::kFramePcm);
}

TEST(ConversionJob, UnprobeableStreamEndsAtOnceWithAClearText) {
  JobHarness h;
  bool decoder_made = false;
  // The factory sets a flag when it is called, which shows whether a decoder was ever asked for.
  h.decoders = [&](int) {
    decoder_made = true;
    return std::make_unique<FakeDecoder>();
  };
  // 5000 bytes of one repeated value contain no frame header, so probing fails before any decoder
  // or output file is made.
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
  // start is called directly so its error text can be checked. The target's directory does not
  // exist, so the request is refused before a job runs.
  int result = h.worker.start(h.context(), JobRequest{JobMode::Wav, "/nonexistent-dir/out.wav", 1}, error_text);
  EXPECT_EQ(result, kWorkerOutputFailed);
  EXPECT_NE(error_text.find("/nonexistent-dir/out.wav"), std::string::npos);
  EXPECT_FALSE(h.job.running);
}

// A file size limit makes writes past it fail as a full disk would: the job ends with an error
// instead of the completion text and leaves no half-written file that looks finished.
TEST(ConversionJob, WriteErrorEndsTheJobWithAnErrorInsteadOfTheCompletionText) {
  for (JobMode mode : {JobMode::Wav, JobMode::Mp3}) {
    SCOPED_TRACE(mode == JobMode::Wav ? "WAV" : "MP3");
    JobHarness h;
    h.decoders = fake_decoders();
    h.sound = sound_of(synthetic_stream(), 44100, 2);
    fs::path target = test_directory("disk-full") / "out";
    int result;
    {
      // The limit lives only inside this block, so the later checks and tests can write files
      // freely. Each size is below what that mode writes in full, so a write fails partway
      // through.
      FileSizeLimit limit(mode == JobMode::Wav ? 100000 : 2000);
      result = h.run(mode, target, 1);
    }
    ASSERT_EQ(result, kWorkerStarted);
    EXPECT_EQ(h.job.outcome, JobOutcome::WriteFailed);
    // rfind with position 0 checks that the status begins with the write-failure prefix.
    EXPECT_EQ(h.view.last_status().rfind("文件写入失败: ", 0), 0u) << h.view.last_status();
    EXPECT_FALSE(fs::exists(target));
  }
}

// A device given as the target is written to and never removed, whether the job ends well or not.
TEST(ConversionJob, DeviceTargetIsLeftInPlace) {
  for (unsigned device : {kNullDevice, kFullDevice}) {
    SCOPED_TRACE(device == kNullDevice ? "null device" : "full device");
    fs::path target = test_directory("device") / "device";
    // Device nodes can only be made with enough privilege. Without it the test is skipped rather
    // than failed.
    if (!make_device_node(target, device)) GTEST_SKIP() << "no device nodes may be made here";
    JobHarness h;
    h.decoders = fake_decoders();
    h.sound = sound_of(synthetic_stream(), 44100, 2);
    std::string error_text;
    int result = h.worker.start(h.context(), JobRequest{JobMode::Wav, target, 1}, error_text);
    h.worker.wait();
    if (device == kNullDevice) {
      ASSERT_EQ(result, kWorkerStarted);
      EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
    } else {
      // Writing to the full device has to fail in some way, but the exact outcome is not fixed
      // here.
      EXPECT_NE(h.job.outcome, JobOutcome::Completed);
    }
    // In both cases the device node is still a character device after the job, so it was neither
    // removed nor replaced by a regular file.
    EXPECT_TRUE(fs::is_character_file(target));
  }
}

TEST(ConversionJob, WavDataPastFourGigabytesEndsTheJobWithAnError) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("wav-limit") / "out.wav";
  std::string error_text;
  // prepare_job and run_job are called directly on the test thread, so pcm_bytes can be preset
  // between them.
  ASSERT_EQ(prepare_job(h.job, JobRequest{JobMode::Wav, target, 1}, error_text), 0) << error_text;
  // A RIFF size of 36 plus the data size must fit in 32 bits, so 0xFFFFFFFF - 36 is the largest
  // allowed data size. Starting ten frames below that, the 90-frame stream overflows within its
  // first eleven frames.
  h.job.pcm_bytes = 0xFFFFFFFFll - 36 - 10 * FakeDecoder::kFramePcm;  // room for ten more frames
  JobContext context = h.context();
  run_job(context);
  EXPECT_EQ(h.job.outcome, JobOutcome::WriteFailed);
  EXPECT_EQ(h.view.last_status(), "文件写入失败: " + target.string() + ": 声音数据超过WAV文件的4GB上限");
  EXPECT_FALSE(fs::exists(target));
}

TEST(ConversionJob, ScratchFileThatCannotBeOpenedIsRefusedBeforeTheJob) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  // The scratch path points into a directory that does not exist. MP3 mode opens its scratch file
  // during start, so start fails with the system's text after the path.
  h.job.temp_path = "/nonexistent-dir/~tmp.dat";
  fs::path target = test_directory("no-scratch") / "out.mp3";
  std::string error_text;
  EXPECT_EQ(h.worker.start(h.context(), JobRequest{JobMode::Mp3, target, 1}, error_text), kWorkerOutputFailed);
  EXPECT_EQ(error_text.rfind("/nonexistent-dir/~tmp.dat: No such file", 0), 0u) << error_text;
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(h.job.running);
}

// Holds the job in its first decode until the test lets it go on.
class Gate {
 public:
  // Called on the job's thread. It announces the arrival, then blocks until the test calls open.
  void arrive_and_wait() {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(guard, [&] { return open_; });
  }
  // Returns false if the job has not arrived within 20 seconds, so a job that never decodes fails
  // the test instead of hanging it.
  bool wait_for_arrival() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, 20s, [&] { return arrived_; });
  }
  void open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool arrived_ = false, open_ = false;
};

// The fake decoder with a scripted start result, failing decode calls and an optional gate.
class ScriptedDecoder : public FakeDecoder {
 public:
  int start_result = 0;
  std::set<int> failing_calls;  // 1 for the first decode call
  Gate* gate = nullptr;

  int start(FrameBytes first_frame) override {
    FakeDecoder::start(first_frame);
    return start_result;
  }
  int decode(std::span<const FrameBytes> frames, std::span<uint8_t> pcm, const std::atomic<bool>& running) override {
    // calls_ is still 0 only on the first call, so the gate holds the job exactly once.
    if (gate && calls_ == 0) gate->arrive_and_wait();
    // calls_ is incremented before the lookup, so the first call is number 1.
    if (failing_calls.count(++calls_)) return -1;
    return FakeDecoder::decode(frames, pcm, running);
  }

 private:
  int calls_ = 0;
};

// Each decoder the returned factory makes is a fresh ScriptedDecoder with the script applied. The
// script is copied into the factory, and the factory's int argument is ignored.
JobDecoderFactory scripted_decoders(const std::function<void(ScriptedDecoder&)>& script) {
  return [script](int) {
    auto decoder = std::make_unique<ScriptedDecoder>();
    script(*decoder);
    return decoder;
  };
}

TEST(ConversionJob, DecoderThatCannotStartEndsTheJobWithItsText) {
  const std::pair<const char*, JobDecoderFactory> cases[] = {
      {"no decoder", [](int) { return std::unique_ptr<JobDecoder>(); }},
      {"start fails", scripted_decoders([](ScriptedDecoder& d) { d.start_result = -1; })},
  };
  for (const auto& [what, decoders] : cases) {
    SCOPED_TRACE(what);
    JobHarness h;
    h.decoders = decoders;
    h.sound = sound_of(synthetic_stream(), 44100, 2);
    fs::path target = test_directory("no-decoder") / "out.wav";
    ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
    EXPECT_EQ(h.job.outcome, JobOutcome::DecoderFailed);
    EXPECT_EQ(h.view.last_status(), "MP3解码器无法启动，请选择其它功能");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(h.view.enabled(kPlayButton));
  }
}

TEST(ConversionJob, BatchesTheDecoderRefusesAreToldInTheCompletionText) {
  JobHarness h;
  // The second and fourth decode calls are refused, so two batches are skipped and the completion
  // text counts 2.
  h.decoders = scripted_decoders([](ScriptedDecoder& d) { d.failing_calls = {2, 4}; });
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("refused-batches") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  EXPECT_EQ(h.view.last_status(), "提取MP3并转换WAV完成（2批MP3帧无法解码，已略过），请选择其它功能");
  Bytes data = read_wav(target).data;
  Bytes full = expected_fake_pcm(h.sound.data);
  // The WAV is shorter than the full PCM by the refused batches, but the batches that were decoded
  // are still written.
  EXPECT_LT(data.size(), full.size());
  EXPECT_GT(data.size(), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 4608, full.begin())) << "the first batch is kept";
}

// The MP3 is copied from the scratch file into the target at the end: a target that cannot be
// written then fails the job and leaves no file behind.
TEST(ConversionJob, Mp3TargetThatCannotBeWrittenAtTheEndFailsTheJob) {
  Gate gate;
  JobHarness h;
  // The lambda captures the gate by reference. It outlives every decoder because the test waits
  // for the worker before returning.
  h.decoders = scripted_decoders([&](ScriptedDecoder& d) { d.gate = &gate; });
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  fs::path target = test_directory("mp3-finish") / "out.mp3";
  ASSERT_EQ(h.start(JobMode::Mp3, target, 1), kWorkerStarted);
  ASSERT_TRUE(gate.wait_for_arrival());
  // While the job is held in its first decode, the target path is replaced by a directory, so
  // copying the scratch file into it at the end fails.
  fs::remove(target);
  fs::create_directory(target);  // opening it for writing fails
  gate.open();
  h.worker.wait();
  EXPECT_EQ(h.job.outcome, JobOutcome::WriteFailed);
  EXPECT_EQ(h.view.last_status().rfind("文件写入失败: " + target.string(), 0), 0u) << h.view.last_status();
  // The directory put there by the test remains, but no regular file was written in its place.
  EXPECT_FALSE(fs::is_regular_file(target));
}

// Closing the page destroys the worker: the job playing then is stopped and its WAV finished.
TEST(ConversionJob, DestroyingTheWorkerStopsTheRunningJob) {
  JobHarness h;
  h.sound = sound_of(lame_mp3("destroyed", 3.0, 22050, 1, "-b 32 -t"), 22050, 1);
  fs::path target = test_directory("destroyed") / "out.wav";
  {
    ConversionWorker worker;
    std::string error_text;
    // The fast setting is 0, so the three-second sound plays in real time and is still running
    // when the worker is destroyed.
    ASSERT_EQ(worker.start(h.context(), JobRequest{JobMode::Wav, target, 0}, error_text), kWorkerStarted);
    ASSERT_TRUE(h.view.wait_for_status("开始播放MP3", 20s));
  }
  EXPECT_FALSE(h.job.running);
  EXPECT_EQ(h.view.last_status(), "提取MP3并转换WAV完成，请选择其它功能");
  // 3 s × 22050 Hz × 2 bytes per 16-bit mono sample is the full length, and the stopped WAV must
  // be shorter.
  EXPECT_LT(read_wav(target).data.size(), 3u * 22050 * 2) << "stopped before the end";
}

TEST(ConversionJob, DeclaredFormatGivesWayToTheFrames) {
  // lame's 22050 Hz mono frames in a movie that declares 44100 Hz stereo 8-bit sound; the
  // decoders deliver 16-bit samples whatever is declared.
  Bytes mp3 = lame_mp3("mismatch", 1.0, 22050, 1, "-b 32 -t");
  // No factory is set, so the real decoders run on lame's frames.
  JobHarness h;
  h.sound = sound_of(mp3, 44100, 2);
  h.sound.bits_per_sample = 8;
  fs::path target = test_directory("mismatch") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  WavFile wav = read_wav(target);
  EXPECT_EQ(wav.sample_rate, 22050u);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bits, 16);
  // 40000 bytes is about 0.9 s of 16-bit mono at 22050 Hz. This shows that most of the one-second
  // sound was decoded.
  EXPECT_GT(wav.data.size(), 40000u);
}

TEST(ConversionJob, PlayingWithoutADeviceEndsWithAClearText) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  std::string saved_driver = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(synthetic_stream(), 44100, 2);
  // No mode means play only, so no target path is given.
  int result = h.run(std::nullopt, {}, 0);
  // The saved driver is restored before any ASSERT, so a failing assertion cannot leave the bad
  // driver set for later tests.
  if (saved) setenv("SDL_AUDIODRIVER", saved_driver.c_str(), 1);
  else unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(result, kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::NoDevice);
  EXPECT_EQ(h.view.last_status(), "无法打开声音输出设备，请选择其它功能");
}

TEST(ConversionJob, PlayIgnoresTheFastSettingOfTheLastConversion) {
  JobHarness h;
  h.decoders = fake_decoders();
  h.sound = sound_of(mpeg1_frames(std::vector<uint8_t>(6, 0x90)), 44100, 2);  // a sixth of a second
  ASSERT_EQ(h.run(JobMode::Wav, test_directory("play-fast") / "out.wav", 1), kWorkerStarted);
  // The fast setting of 1 passed to play must not stick: play-only jobs run with fast at 0.
  ASSERT_EQ(h.run(std::nullopt, {}, 1), kWorkerStarted);
  EXPECT_EQ(h.job.fast, 0);
  EXPECT_EQ(h.view.last_status(), "播放MP3完成，请选择其它功能");
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
}

TEST(ConversionJob, OneJobAtATime) {
  Bytes mp3 = lame_mp3("one-at-a-time", 3.0, 22050, 1, "-b 32 -t");
  JobHarness h;
  h.sound = sound_of(mp3, 22050, 1);
  // Play-only mode with fast 0 runs in real time, so the job is still busy when the next start is
  // tried.
  ASSERT_EQ(h.start(std::nullopt, {}, 0), kWorkerStarted);  // plays in real time
  std::string error_text;
  EXPECT_EQ(h.worker.start(h.context(), JobRequest{JobMode::Wav, test_directory("busy") / "out.wav", 1}, error_text),
            kWorkerBusy);
  ASSERT_TRUE(h.view.wait_for_status("开始播放MP3", 20s));
  EXPECT_TRUE(h.job.running);
  EXPECT_TRUE(h.view.enabled(kStopButton));
  EXPECT_TRUE(h.view.enabled(kPauseButton));
  EXPECT_FALSE(h.view.enabled(kPlayButton));
  // Clearing running acts as Stop. h.run then starts a new job only after this one has finished,
  // instead of failing as busy.
  h.job.running = false;  // Stop: the next job waits for this one to finish
  fs::path target = test_directory("after-stop") / "out.wav";
  ASSERT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  EXPECT_EQ(h.job.outcome, JobOutcome::Completed);
  EXPECT_GT(read_wav(target).data.size(), 100000u);
}

}  // namespace
