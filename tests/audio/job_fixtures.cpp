/*
 * Supplies the test doubles and helpers for running whole conversion jobs. RecordingView appends
 * each status text and progress position the worker reports to logs guarded by one mutex, and
 * wakes a condition variable so a test thread can block until a given text or position shows up.
 * FakeDecoder writes a reproducible 4608-byte PCM block for each frame, and JobHarness starts the
 * worker with its own context and can wait for it to end. read_wav parses a WAV with the fixed
 * 44-byte header and checks its sizes against one another.
 */
#include "job_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

void RecordingView::show_status(const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(lock);
    status_log.push_back(text);
  }
  // The guard is released before notifying, so a woken waiter can take the lock at once; waiters
  // recheck their predicate either way.
  reported.notify_all();
}

// True as soon as any logged entry equals text, including one shown before the call; false once
// limit passes without it.
bool RecordingView::wait_for_status(const std::string& text, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock);
  return reported.wait_for(guard, limit, [&] {
    return std::find(status_log.begin(), status_log.end(), text) != status_log.end();
  });
}

void RecordingView::show_progress(int64_t position) {
  {
    std::lock_guard<std::mutex> guard(lock);
    progress_log.push_back(position);
  }
  reported.notify_all();
}

bool RecordingView::wait_for_progress(int64_t position, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock);
  // Only the newest position counts: with log {100, 356}, position 300 succeeds, but {356, 100}
  // would not.
  return reported.wait_for(guard, limit, [&] { return !progress_log.empty() && progress_log.back() >= position; });
}

void RecordingView::enable_button(int id, bool enabled) {
  std::lock_guard<std::mutex> guard(lock);
  // The last call for an id wins; enabled() reads ids never reported as disabled.
  buttons[id] = enabled;
}

void RecordingView::show_levels(std::span<const uint8_t> left_levels) {
  std::lock_guard<std::mutex> guard(lock);
  // Only the batch size is checked and the batch counted; the level values are not kept.
  EXPECT_LE(left_levels.size(), 8190u);
  ++level_batches;
}

std::vector<std::string> RecordingView::statuses() const {
  std::lock_guard<std::mutex> guard(lock);
  // A copy, so the caller can read it while the worker keeps appending.
  return status_log;
}

std::string RecordingView::last_status() const {
  std::lock_guard<std::mutex> guard(lock);
  return status_log.empty() ? std::string() : status_log.back();
}

bool RecordingView::enabled(int id) const {
  std::lock_guard<std::mutex> guard(lock);
  auto found = buttons.find(id);
  return found != buttons.end() && found->second;
}

int64_t RecordingView::last_progress() const {
  std::lock_guard<std::mutex> guard(lock);
  // -1 means nothing has been reported yet.
  return progress_log.empty() ? -1 : progress_log.back();
}

Bytes FakeDecoder::pcm_of(const Bytes& frame) {
  Bytes pcm(kFramePcm);
  // Byte i is frame byte i modulo the frame size, XORed with the low 8 bits of i; frame {0xFF,
  // 0xFB} gives 0xFF, 0xFA, 0xFD, ... The frame must not be empty.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = frame[i % frame.size()] ^ static_cast<uint8_t>(i);
  return pcm;
}

// Counts calls in the shared static starts and returns 0.
int FakeDecoder::start(FrameBytes) {
  ++starts;
  return 0;
}

int FakeDecoder::decode(std::span<const FrameBytes> frames, std::span<uint8_t> pcm, const std::atomic<bool>&) {
  EXPECT_LE(frames.size(), 31u);
  // The buffer must hold one block more than the batch: 31 frames need at least 32 * 4608 = 147456
  // bytes.
  EXPECT_LT((frames.size() + 1) * kFramePcm, pcm.size() + 1) << "a batch must fit the PCM buffer";
  size_t written = 0;
  for (FrameBytes frame : frames) {
    Bytes block = pcm_of(Bytes(frame.begin(), frame.end()));
    std::memcpy(pcm.data() + written, block.data(), block.size());
    written += block.size();
  }
  // Blocks lie back to back, so the result is frames.size() * 4608; the running flag is not read.
  return static_cast<int>(written);
}

JobDecoderFactory fake_decoders() {
  return [](int) { return std::make_unique<FakeDecoder>(); };
}

int JobHarness::start(std::optional<JobMode> mode, const std::filesystem::path& target, int fast) {
  std::string error_text;
  int result = worker.start(context(), JobRequest{mode, target, fast}, error_text);
  // Only kWorkerOutputFailed fails the test here; any other result is left for the caller to
  // check.
  if (result == kWorkerOutputFailed) ADD_FAILURE() << error_text;
  return result;
}

int JobHarness::run(std::optional<JobMode> mode, const std::filesystem::path& target, int fast) {
  int result = start(mode, target, fast);
  // Waits for the worker whatever start returned.
  worker.wait();
  return result;
}

namespace {
// The top byte is widened before the shift by 24; the lower bytes fit in int after promotion.
uint32_t le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint16_t le16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
}  // namespace

WavFile read_wav(const std::filesystem::path& path) {
  Bytes bytes = read_file(path);
  WavFile wav;
  if (bytes.size() < 44) {
    ADD_FAILURE() << path << " has no WAV header";
    return wav;
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  wav.riff_size = le32(bytes, 4);
  wav.channels = le16(bytes, 22);
  wav.sample_rate = le32(bytes, 24);
  wav.bits = le16(bytes, 34);
  // Byte rate and block align must follow from the fields: 44100 Hz stereo 16-bit gives 176400 and
  // 4.
  EXPECT_EQ(le32(bytes, 28), wav.sample_rate * wav.channels * wav.bits / 8);
  EXPECT_EQ(le16(bytes, 32), wav.channels * wav.bits / 8);
  wav.data_size = le32(bytes, 40);
  wav.data.assign(bytes.begin() + 44, bytes.end());
  EXPECT_EQ(wav.data.size(), wav.data_size);
  // The RIFF size counts the 36 header bytes after its own 8, plus the data.
  EXPECT_EQ(wav.riff_size, wav.data_size + 36);
  return wav;
}

ExtractedSound sound_of(const Bytes& mp3, int rate, int channels) {
  ExtractedSound sound;
  sound.data = mp3;
  sound.sample_rate = rate;
  sound.channels = channels;
  sound.bits_per_sample = 16;
  return sound;
}
