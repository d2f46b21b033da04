// The playback engine in the test process (so the sanitizers and ThreadSanitizer see it): runs
// rendered into a sink or played on SDL's dummy device, stops in every state, the ring, the
// pitch shifter and the display analysis.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numbers>

#include "audio/exe_builder.h"
#include "audio_compare.h"
#include "payload/payload_loader.h"
#include "player/display_analysis.h"
#include "player/pcm_ring.h"
#include "player/pitch_shifter.h"
#include "player/playback_engine.h"
#include "player/stream_decoding.h"
#include "tone_measure.h"

namespace {

namespace fs = std::filesystem;

// Records what the engine reports; tests wait on it for a condition.
class RecordingView : public PlayerView {
 public:
  // Every callback records its value through change(), so a test blocked in wait_for wakes and
  // re-checks its condition.
  void run_started(int) override { change([&] { ++started; }); }
  void show_progress(int second, int) override { change([&] { last_second = second; }); }
  void show_lyric(int mode, int) override { change([&] { lyric_modes.push_back(mode); }); }
  void show_visuals(std::shared_ptr<const Spectrum> spectrum, WaveformSnapshot) override {
    change([&] { spectrum_sizes.push_back(spectrum->size()); });
  }
  void run_ended() override { change([&] { ++ended; }); }

  // Waits (at most a generous minute, so that a fault fails instead of hanging) for `condition`.
  template <class Condition>
  bool wait_for(Condition condition) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::minutes(1), condition);
  }

  std::mutex lock;
  std::condition_variable changed;
  int started = 0;
  int ended = 0;
  int last_second = -1;
  std::vector<int> lyric_modes;
  std::vector<std::size_t> spectrum_sizes;

 private:
  // The change is applied under the lock, and waiters are notified after the lock is released, so
  // they can take it at once.
  template <class Change>
  void change(Change apply) {
    {
      std::lock_guard<std::mutex> guard(lock);
      apply();
    }
    changed.notify_all();
  }
};

// Each test process gets its own temporary directory, named by its pid, so parallel runs do not
// clash. TearDown removes it.
class PlaybackEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("playback_engine_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  // This builds a 1000 Hz tone EXE in the temporary directory and loads it. A build or load
  // failure is only recorded, and the info is returned anyway.
  PayloadInfo tone_payload(const ExeFormat& format, double seconds) {
    fs::path exe = directory_ / "tone.exe";
    EXPECT_EQ(build_audio_exe(exe, sine_tone(format.sample_rate, format.channels, seconds, 1000.0), format), "");
    PayloadInfo info;
    EXPECT_EQ(load_payload(exe, info), kPayloadOk);
    return info;
  }

  fs::path directory_;
};

// Runs the stream decoder on this thread with playing held true, appending every delivered PCM
// span in order. Empty hooks mean no seek is taken.
std::vector<std::uint8_t> decode_stream(const PayloadInfo& info, const StreamHooks& hooks = {}) {
  std::vector<std::uint8_t> pcm;
  std::atomic<bool> playing{true};
  decode_payload_stream(info, playing, [&](std::span<const std::uint8_t> bytes) { pcm.insert(pcm.end(), bytes.begin(), bytes.end()); }, hooks);
  return pcm;
}

// `sink_bytes` must be the vector that the engine's render_to callback appends to. It is cleared
// first, and the copy returned holds exactly one run's output.
std::vector<std::uint8_t> render_run(PlaybackEngine& engine, std::vector<std::uint8_t>& sink_bytes) {
  sink_bytes.clear();
  EXPECT_EQ(engine.start_run(), kRunStarted);
  engine.wait_for_run_end();
  return sink_bytes;
}

TEST_F(PlaybackEngineTest, RenderAtNormalSpeedIsTheDecodedStreamEvenWhenItsLengthIsWholeChunks) {
  PayloadInfo info = tone_payload({22050, 1, 1}, 2.0);
  // The same stream cut to a whole number of chunks: its end is the first empty read.
  PayloadInfo whole_chunks = info;
  whole_chunks.own_file = directory_ / "whole_chunks.exe";
  fs::copy_file(info.own_file, whole_chunks.own_file);
  std::uint32_t chunk = stream_chunk_size(info);
  // Integer division rounds the length down to whole chunks. The file is then cut to match, so the
  // last read of the stream comes back empty rather than short.
  whole_chunks.header.data_length = info.header.data_length / chunk * chunk;
  fs::resize_file(whole_chunks.own_file, info.stream_start + whole_chunks.header.data_length);

  for (const PayloadInfo* payload : {&info, &whole_chunks}) {
    std::vector<std::uint8_t> decoded = decode_stream(*payload);
    ASSERT_GT(decoded.size(), 40000u);
    RecordingView view;
    PlaybackEngine engine(*payload, view);
    std::vector<std::uint8_t> rendered;
    engine.render_to([&](std::span<const std::uint8_t> pcm) { rendered.insert(rendered.end(), pcm.begin(), pcm.end()); });
    EXPECT_EQ(render_run(engine, rendered), decoded);
    EXPECT_FALSE(engine.run_active());
    EXPECT_EQ(view.ended, 1);
    // At the natural end, the last progress reported is the payload's whole duration.
    EXPECT_EQ(view.last_second, payload->header.duration_seconds);
    // Every spectrum handed over has n + 1 values, n = 245 at 22050 Hz.
    ASSERT_FALSE(view.spectrum_sizes.empty());
    EXPECT_EQ(view.spectrum_sizes.front(), 246u);
  }
}

TEST_F(PlaybackEngineTest, PlayAfterTheNaturalEndStartsANewRunFromTheBeginningAtNormalSettings) {
  PayloadInfo info = tone_payload({22050, 1, 1}, 1.5);
  RecordingView view;
  PlaybackEngine engine(info, view);
  std::vector<std::uint8_t> rendered;
  engine.render_to([&](std::span<const std::uint8_t> pcm) { rendered.insert(rendered.end(), pcm.begin(), pcm.end()); });
  std::vector<std::uint8_t> plain = render_run(engine, rendered);
  EXPECT_EQ(plain, decode_stream(info));
  // A second run is started here, and its speed and volume are changed while it plays. The faster
  // speed makes its output shorter than the plain run.
  engine.stop_run();  // after the natural end: nothing to do

  // A run with every control moved; the next run starts at normal speed, balance and volume.
  rendered.clear();
  ASSERT_EQ(engine.start_run(), kRunStarted);
  engine.set_speed(speed_slider(22050).selection_maximum);
  engine.set_volume(-2000);
  engine.wait_for_run_end();
  EXPECT_LT(rendered.size(), plain.size());
  // The third run matches the plain one byte for byte, which shows that the controls were reset.
  // Three runs give three starts and three ends.
  EXPECT_EQ(render_run(engine, rendered), plain);
  EXPECT_EQ(view.started, 3);
  EXPECT_EQ(view.ended, 3);
}

TEST_F(PlaybackEngineTest, StopEndsARunInEveryState) {
  PayloadInfo info = tone_payload({44100, 2, 0}, 4.0);
  RecordingView view;
  PlaybackEngine engine(info, view);

  // At once, before the decoder thread is under way.
  ASSERT_EQ(engine.start_run(), kRunStarted);
  // A second start while a run is active is refused, and the run goes on.
  EXPECT_EQ(engine.start_run(), kRunAlreadyActive);
  engine.stop_run();
  EXPECT_FALSE(engine.run_active());
  EXPECT_TRUE(view.wait_for([&] { return view.ended == 1; }));

  // Playing, with the shifter working inside every refill.
  ASSERT_EQ(engine.start_run(), kRunStarted);
  engine.set_speed(speed_slider(44100).minimum);
  engine.set_balance(3000);
  engine.set_volume(-1000);
  // This waits for progress of at least one second, so that the stop lands in mid-playback with
  // the shifter, balance and volume all active.
  EXPECT_TRUE(view.wait_for([&] { return view.last_second >= 1; }));
  engine.stop_run();
  EXPECT_FALSE(engine.run_active());
  EXPECT_EQ(view.ended, 2);

  // Controls without a buffer do nothing.
  engine.set_speed(speed_slider(44100).maximum);
  // After a stop there is no buffer, so these calls must return without effect.
  engine.restore_speed();
  engine.set_balance(-10000);
}

TEST_F(PlaybackEngineTest, ARunOnTheDevicePlaysToItsEndAndStopThenDoesNothing) {
  PayloadInfo info = tone_payload({22050, 1, 1}, 1.0);
  RecordingView view;
  PlaybackEngine engine(info, view);
  engine.set_lyric_display(0, true);
  ASSERT_EQ(engine.start_run(), kRunStarted);
  engine.wait_for_run_end();
  EXPECT_FALSE(engine.run_active());
  engine.stop_run();
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(view.last_second, 1);
  // Every lyric update reported during the run used the seconds mode, and there was at least one.
  EXPECT_TRUE(std::all_of(view.lyric_modes.begin(), view.lyric_modes.end(), [](int mode) { return mode == kLyricSeconds; }));
  EXPECT_FALSE(view.lyric_modes.empty());
  ASSERT_EQ(engine.start_run(), kRunStarted);  // the finished run's buffer is shut down first
  engine.stop_run();
}

TEST_F(PlaybackEngineTest, SeekMovesTheStreamButNotIntoItsLastThousandBytes) {
  PayloadInfo info = tone_payload({22050, 1, 1}, 4.0);
  std::vector<std::uint8_t> whole = decode_stream(info);

  auto decode_with_seek = [&](std::uint64_t target) {
    bool asked = false;
    StreamHooks hooks;
    // std::exchange returns the old flag, so the first poll yields the target and every later poll
    // yields 0, which means no seek.
    hooks.take_seek = [&]() -> std::uint64_t { return std::exchange(asked, true) ? 0 : target; };
    return decode_stream(info, hooks);
  };
  const std::uint64_t end = info.stream_start + info.header.data_length;
  // Targets 1000 and 500 bytes from the end leave the decoded length whole, so the seek is not
  // taken. Second 2 of 4 leaves about half.
  EXPECT_EQ(decode_with_seek(end - 1000).size(), whole.size());
  EXPECT_EQ(decode_with_seek(end - 500).size(), whole.size());
  EXPECT_EQ(decode_with_seek(info.stream_start).size(), whole.size());  // second 0 is no request
  double half = double(decode_with_seek(seek_target_for(info, 2)).size()) / whole.size();
  EXPECT_NEAR(half, 0.5, 0.05);
}

// 57,600,000 bytes over 3600 s is 16,000 bytes per second. Multiplying such a byte count by 3600
// would pass 2^32, so these checks catch any 32-bit product.
TEST(PlaybackPositions, AOneHourPayloadCountsAndSeeksWithoutOverflow) {
  PayloadInfo info;
  info.stream_start = 500032;
  info.header.data_length = 57'600'000;
  info.header.duration_seconds = 3600;
  EXPECT_EQ(playback_second(info.header.data_length - 1, info.header), 3599);
  EXPECT_EQ(playback_second(info.header.data_length, info.header), 3600);
  EXPECT_EQ(playback_tenth(info.header.data_length / 2, info.header), 18000);
  // 3599 × 16,000 = 57,584,000 bytes past the stream start.
  EXPECT_EQ(seek_target_for(info, 3599), 500032u + 57'584'000u);
}

TEST(SpeedSlider, MapsTempoToPositionsAndPositionsToFactors) {
  SpeedSlider slider = speed_slider(44100);
  // The bounds at 44100 Hz are 0.4, 0.8 and 1.2 times the rate: 17640, 35280 and 52920. Tempos
  // beyond the ends clamp to them, as the 0.1 and 10 cases show.
  EXPECT_EQ(slider.minimum, 17640);
  EXPECT_EQ(slider.maximum, 61739);  // 1.4 x 44100 in binary floating point is just below 61740
  EXPECT_EQ(slider.selection_minimum, 35280);
  EXPECT_EQ(slider.selection_maximum, 52920);
  EXPECT_EQ(speed_slider_value(44100, 1.0), 44100);
  EXPECT_EQ(speed_slider_value(44100, 1.25), 58297);
  EXPECT_EQ(speed_slider_value(44100, 0.1), slider.minimum);
  EXPECT_EQ(speed_slider_value(44100, 10), slider.maximum);
  EXPECT_EQ(pitch_factor_for(44100, 44100), 1.0f);
  // At the slider's ends the pitch factor is 2^0.6 and 2^-0.4, and it is exactly 1 at the sample
  // rate.
  EXPECT_NEAR(pitch_factor_for(44100, slider.minimum), std::exp2(0.6), 1e-6);
  EXPECT_NEAR(pitch_factor_for(44100, slider.maximum), std::exp2(-0.4), 1e-4);
}

TEST(PcmRingTest, SplitsLongBuffersIntoSlotsAndReadsThemBackInOrder) {
  PcmRing ring;
  ring.reset();
  std::vector<std::uint8_t> source(40001);
  // The pattern does not repeat every 256 bytes, so a slot that was misplaced or read twice would
  // show.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  std::atomic<bool> active{true};
  ASSERT_TRUE(ring.write(source, active));
  std::vector<std::uint8_t> back;
  std::vector<std::uint8_t> part(7000);
  // Reading in 7000-byte parts crosses slot boundaries. The parts are concatenated until the ring
  // reports empty.
  while (!ring.empty()) {
    std::size_t got = ring.read(part, active);
    back.insert(back.end(), part.begin(), part.begin() + got);
  }
  EXPECT_EQ(back, source);
  active = false;
  // Once the run is inactive, a read returns 0 bytes instead of waiting.
  EXPECT_EQ(ring.read(part, active), 0u);
}

TEST(PcmRingTest, AWriterWaitingForAFullRingGivesUpWhenTheRunStops) {
  PcmRing ring;
  ring.reset();
  std::atomic<bool> active{true};
  std::vector<std::uint8_t> ten_slots(10 * PcmRing::kSlotSize);
  // Ten slots more than the ring can take at once, so the writer blocks partway through.
  std::thread writer([&] { EXPECT_FALSE(ring.write(ten_slots, active)); });
  ring.wait_for_data([] { return false; });
  // Clearing the flag and then waking the ring releases the blocked writer, whose write must then
  // report failure.
  active = false;
  ring.wake();
  writer.join();
}

TEST(PitchShifterTest, TheFirstMoveAwayFromNormalSpeedStartsWithTheLatency) {
  PitchShifter shifter;
  shifter.set_sample_rate(44100);
  std::vector<float> samples(4 * kShifterFrameSize);
  // This feeds four shifter frames of a 1000 Hz tone at amplitude 8000, through a factor of 0.8.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 8000 * std::sin(2 * std::numbers::pi * 1000 * i / 44100.0);
  shifter.run(0.8f, samples);
  // The zeroed FIFO comes out first; the tone follows kShifterLatency samples late, but for the
  // little that the first frames' resynthesis spreads ahead of it.
  EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + kShifterStep, [](float v) { return v == 0.0f; }));
  auto loud = std::find_if(samples.begin(), samples.end(), [](float v) { return std::abs(v) > 2000; });
  EXPECT_GE(loud - samples.begin(), kShifterLatency - 64);
  EXPECT_LE(loud - samples.begin(), kShifterLatency + kShifterStep);
}

TEST(PitchShifterTest, SamplesBeyondSixteenBitsAreClampedNotWrapped) {
  PitchShifter shifter;
  shifter.set_sample_rate(22050);
  // A full-scale square wave overshoots once its partials are moved.
  std::vector<float> samples(16 * kShifterFrameSize);
  // This square wave toggles every 40 samples between the two 16-bit extremes.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 40) % 2 ? 32767.0f : -32768.0f;
  shifter.run(1.25f, samples);
  auto [low, high] = std::minmax_element(samples.begin(), samples.end());
  // The extremes are met exactly: overshoot is held at the limits, and a wrap would put large
  // values of the opposite sign in.
  EXPECT_EQ(*high, 32767.0f);
  EXPECT_EQ(*low, -32768.0f);
}

TEST(DisplayAnalysisTest, BlockSizesFollowTheDivisorSearchWithAFallback) {
  const std::pair<int, int> cases[] = {{8000, 200},  {11025, 58},  {16000, 200}, {22050, 245}, {24000, 240},
                                       {32000, 200}, {44100, 245}, {48000, 240}, {2559, 256},  {1000, 256},
                                       {10310, 256}};
  // Rates such as 2559, 1000 and 10310 fall back to blocks of 256.
  for (auto [rate, n] : cases) EXPECT_EQ(spectrum_block_size(rate), n) << rate;
}

// Frames are interleaved 16-bit stereo, 4 bytes each and copied in native byte order. The left
// channel is a cosine with `bin` cycles per n frames, and the right alternates between -300 and
// -301.
std::vector<std::uint8_t> stereo_block(std::size_t frames, double bin, int n) {
  std::vector<std::uint8_t> pcm(frames * 4);
  for (std::size_t f = 0; f < frames; ++f) {
    std::int16_t left = static_cast<std::int16_t>(20000 * std::cos(2 * std::numbers::pi * bin * f / n));
    std::int16_t right = static_cast<std::int16_t>(-300 - static_cast<int>(f % 2));
    std::memcpy(&pcm[4 * f], &left, 2);
    std::memcpy(&pcm[4 * f + 2], &right, 2);
  }
  return pcm;
}

TEST(DisplayAnalysisTest, SpectraOfEveryCompleteBlockButTheLast) {
  DisplayAnalysis analysis(44100, 2);
  const int n = analysis.block_size();
  ASSERT_EQ(n, 245);
  auto always = [] { return true; };
  // 2n - 1 frames hold one complete block, which as the last gives no spectrum. 2n frames hold two
  // blocks, which give one.
  analysis.analyse(stereo_block(2 * n - 1, 5, n), always);
  EXPECT_EQ(analysis.spectra().size(), 0u);
  analysis.analyse(stereo_block(2 * n, 5, n), always);
  ASSERT_EQ(analysis.spectra().size(), 1u);
  std::shared_ptr<const Spectrum> spectrum = analysis.spectra().newest();
  ASSERT_EQ(spectrum->size(), 246u);
  // A cosine on bin 5 of amplitude 20000/32767: the halfcomplex cosine part is n/2 times that.
  EXPECT_NEAR((*spectrum)[5], n / 2.0 * 20000 / 32767, 0.5);
  EXPECT_NEAR((*spectrum)[6], 0.0, 0.5);

  // 60 n frames would give far more spectra than the queue keeps, so it stays at its limit. With a
  // false continue predicate, analyse reports false.
  analysis.analyse(stereo_block(60 * n, 5, n), always);
  EXPECT_EQ(analysis.spectra().size(), kSpectrumQueueLimit);
  EXPECT_FALSE(analysis.analyse(stereo_block(10 * n, 5, n), [] { return false; }));

  WaveformSnapshot waveform = analysis.take_waveform();
  // The waveform holds only the last call's 10 n frames.
  ASSERT_EQ(waveform.first.size(), 10u * n);
  // Integer division: 20000 / 256 = 78, giving 206, and -300 / 256 truncates to -1, giving 127.
  EXPECT_EQ(waveform.first[0], 20000 / 256 + 128);
  EXPECT_EQ(waveform.second[0], -300 / 256 + 128);
  // Taking the waveform empties it.
  EXPECT_TRUE(analysis.take_waveform().first.empty());
}

TEST(DisplayAnalysisTest, MonoWaveformPairsEachSampleWithTheNext) {
  DisplayAnalysis analysis(22050, 1);
  std::vector<std::uint8_t> pcm(6);
  std::int16_t samples[3] = {256 * 10, -256 * 20, 256 * 30};
  std::memcpy(pcm.data(), samples, 6);
  analysis.analyse(pcm, [] { return true; });
  WaveformSnapshot waveform = analysis.take_waveform();
  // The samples 10, -20 and 30 times 256 map to 128 + 10, 128 - 20 and 128 + 30.
  EXPECT_EQ(waveform.first, (std::vector<std::uint8_t>{138, 108, 158}));
  // The second channel is each sample's successor, and the last sample, having none, is repeated.
  EXPECT_EQ(waveform.second, (std::vector<std::uint8_t>{108, 158, 158}));
}

}  // namespace
