#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "audio_fixtures.h"
#include "platform/sound_output.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets an environment variable for the length of a test.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Stereo PCM without a single silent sample frame, so silence the device adds can be told apart.
Bytes loud_pcm(size_t frames) {
  std::mt19937 random(42);
  Bytes pcm;
  for (size_t i = 0; i < frames * 2; ++i) {
    int16_t sample = static_cast<int16_t>(1000 + random() % 20000);
    if (random() % 2) sample = static_cast<int16_t>(-sample);
    append_u16(pcm, static_cast<uint16_t>(sample));
  }
  return pcm;
}

// The device output without the silence written while nothing was queued.
Bytes without_silent_frames(const Bytes& stereo) {
  Bytes out;
  for (size_t i = 0; i + 4 <= stereo.size(); i += 4)
    if (stereo[i] | stereo[i + 1] | stereo[i + 2] | stereo[i + 3]) out.insert(out.end(), stereo.begin() + i, stereo.begin() + i + 4);
  return out;
}

Bytes play_through_disk_device(const Bytes& pcm, uint32_t volume, const std::string& name) {
  fs::path capture = test_directory(name) / "device.raw";
  ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
  ScopedEnvironment file("SDL_DISKAUDIOFILE", capture.string());
  ScopedEnvironment delay("SDL_DISKAUDIODELAY", "0");
  WaveOutRing ring;
  std::atomic<bool> running{true};
  EXPECT_EQ(sound_out_open(ring, PcmFormat{2, 44100, 16}, 4096, 20), 0);
  sound_out_set_volume(ring, volume);
  // Pieces of odd sizes, as decoded blocks come.
  for (size_t at = 0; at < pcm.size();) {
    size_t piece = std::min<size_t>(pcm.size() - at, 3000 + at % 7 * 4);
    sound_out_write(ring, std::span(pcm).subspan(at, piece), running);
    at += piece;
  }
  sound_out_close(ring);
  EXPECT_FALSE(sound_out_is_open(ring));
  return read_file(capture);
}

TEST(SoundOutput, WhatReachesTheDeviceIsThePcmWrittenIncludingThePartialLastBuffer) {
  Bytes pcm = loud_pcm(44100 / 2 + 123);  // not a whole number of buffers
  Bytes captured = without_silent_frames(play_through_disk_device(pcm, 0xFFFFFFFF, "disk-exact"));
  EXPECT_EQ(captured.size(), pcm.size());
  EXPECT_TRUE(captured == pcm);
}

TEST(SoundOutput, EachVolumeSliderActsOnTheChannelItsLabelNames) {
  Bytes pcm = loud_pcm(20000);
  uint32_t volume = wave_volume(/*left (1009)*/ 0x8000, /*right (1010)*/ 0xFFFF);
  EXPECT_EQ(volume, 0xFFFF8000u) << "the left channel's volume is the device's low word";
  Bytes captured = without_silent_frames(play_through_disk_device(pcm, volume, "disk-volume"));
  ASSERT_EQ(captured.size(), pcm.size());
  for (size_t i = 0; i < pcm.size(); i += 4) {
    int16_t left = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
    int16_t played_left = static_cast<int16_t>(captured[i] | captured[i + 1] << 8);
    ASSERT_EQ(played_left, static_cast<int16_t>(left * 0x8000 / 0xFFFF)) << i;
    ASSERT_EQ(captured[i + 2], pcm[i + 2]);
    ASSERT_EQ(captured[i + 3], pcm[i + 3]);
  }
}

TEST(SoundOutput, FewerBytesThanOneBufferQueueNothing) {
  WaveOutRing ring;
  std::atomic<bool> running{true};
  ASSERT_EQ(sound_out_open(ring, PcmFormat{2, 44100, 16}, 4096, 20), 0);
  Bytes pcm(4000, 1);
  sound_out_write(ring, pcm, running);
  EXPECT_EQ(ring.free_count, 20);
  EXPECT_EQ(ring.buffers[0].fill, 4000u);
  sound_out_write(ring, Bytes(100, 2), running);
  EXPECT_EQ(ring.current, 1u) << "the first buffer filled up and went to the device";
  EXPECT_EQ(ring.buffers[1].fill, 4u);
  sound_out_close(ring);
}

TEST(SoundOutput, ClearingRunningReleasesAWaitingWriter) {
  WaveOutRing ring;
  std::atomic<bool> running{true};
  // 8000 Hz mono: each 4096-byte buffer plays for a quarter of a second.
  ASSERT_EQ(sound_out_open(ring, PcmFormat{1, 8000, 16}, 4096, 4), 0);
  Bytes pcm(4096 * 40, 1);
  std::atomic<bool> returned{false};
  std::thread writer([&] {
    sound_out_write(ring, pcm, running);
    returned = true;
  });
  // The writer waits once the device holds all but one buffer; ten seconds cannot be queued at once.
  auto queued = [&] {
    std::lock_guard<std::mutex> guard(ring.lock);
    return ring.queued.size();
  };
  while (queued() < 3) std::this_thread::yield();
  EXPECT_FALSE(returned);
  auto stop = std::chrono::steady_clock::now();
  running = false;
  writer.join();
  EXPECT_TRUE(returned);
  // Released at once: the rest of the ten seconds is never queued. (Half of it only tells the two
  // apart, whatever the load.)
  EXPECT_LT(std::chrono::steady_clock::now() - stop, 5s);
  sound_out_close(ring);
  EXPECT_FALSE(sound_out_is_open(ring));
}

TEST(SoundOutput, NoDeviceGivesMinusEleven) {
  ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
  WaveOutRing ring;
  EXPECT_EQ(sound_out_open(ring, PcmFormat{}, 4096, 20), kSoundOutNoDevice);
  EXPECT_FALSE(sound_out_is_open(ring));
  sound_out_close(ring);  // does nothing
  sound_out_set_volume(ring, 0);
  EXPECT_EQ(ring.volume.load(), 0xFFFFFFFFu) << "without an open device the volume does not change";
}

}  // namespace
