#pragma once
// The player's streaming sound buffer: a looping ring of 16 parts that the device plays from its
// play cursor. Each time the cursor passes the end of a part, the refill thread is woken and
// fills the next part to write (the one just played) through the refill function. Frequency,
// pan and volume act on the way out: the ring's sound is resampled (libsamplerate, variable
// ratio, changes glide) from the buffer frequency to the device's rate, then weighted by the pan
// and volume gains.
//
// Instead of the device, a sink may take the sound: it is pulled one part's worth at a time as
// fast as the refill fills the ring, never ahead of it, and ends after the sound the refill
// marked as the last.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/sound_output.h"

inline constexpr int kStreamingParts = 16;

// The part ("notify") size in bytes: a sixteenth of a second of the format, times 0.5 at 30000 Hz
// and above or 0.8 below, truncated to whole sample frames.
int streaming_notify_size(const PcmFormat& format);

struct RefillResult {
  std::size_t sound_bytes = 0;  // bytes of sound at the part's start; the rest is silence
  bool last = false;            // no sound follows (ends a sink's render)
};
// Fills one part (notify size bytes) completely.
using StreamingRefill = std::function<RefillResult(std::span<std::uint8_t> part)>;
using StreamingSink = std::function<void(std::span<const std::uint8_t> pcm)>;

enum StreamingResult { kStreamingOk = 0, kStreamingNoDevice = -1 };

class StreamingBuffer {
 public:
  // Opens the default output device for `format` (its rate is the device's and the base of the
  // buffer frequency), or, with a sink, no device. kStreamingOk or kStreamingNoDevice.
  int open(const PcmFormat& format, StreamingRefill refill, StreamingSink sink = {});
  ~StreamingBuffer();  // close()

  // Fills every part through the refill, then starts looping playback with the refill thread.
  // With a sink nothing is filled or pulled until render().
  void start();
  // With a sink: refills and pulls into the sink until the last sound; returns when it is done
  // or when close() is called (from another thread).
  void render();
  // On the device: waits until what the ring holds now has been played.
  void wait_until_played();
  // Stops playback, ends the refill thread and closes the device.
  void close();

  void set_frequency(int hz);  // the rate at which the ring's samples are played
  void set_pan(int pan);       // hundredths of a decibel: > 0 lowers the left side, < 0 the right
  void set_volume(int volume); // hundredths of a decibel, <= 0

  int notify_size() const { return notify_size_; }

 private:
  static void device_callback(void* self, std::uint8_t* stream, int length);
  static long resampler_input(void* self, float** data);
  void refill_loop();
  void render_loop();
  std::size_t take_ring_frames(std::size_t frames, float* out);
  std::size_t play(float* out, std::size_t frames);
  void to_pcm(const float* samples, std::size_t frames, std::uint8_t* out);
  void finish_part();
  bool may_refill() const;
  bool quitting() const { return quit_.load(std::memory_order_acquire); }

  PcmFormat format_;
  int notify_size_ = 0;
  StreamingRefill refill_;
  StreamingSink sink_;
  std::vector<std::uint8_t> ring_;
  std::uint32_t device_ = 0;
  void* resampler_ = nullptr;  // SRC_STATE
  bool resampling_ = false;    // once the frequency has left the base rate
  std::vector<float> input_;   // the resampler's current input
  std::vector<float> output_;
  float left_gain_ = NAN, right_gain_ = NAN;  // last applied, for the glide; none before the first block

  std::atomic<int> frequency_{0};
  std::atomic<int> pan_{0};
  std::atomic<int> volume_{0};

  // Parts are counted from the start: filled_ by the refill thread, played_ by the device side;
  // the refill may run up to kStreamingParts ahead, a sink never reads a part not yet filled.
  std::size_t play_cursor_ = 0;  // byte in ring_, device side
  std::atomic<std::uint64_t> filled_{0};
  std::atomic<std::uint64_t> played_{0};
  std::atomic<std::uint64_t> end_part_{UINT64_MAX};  // the part holding the last sound (sink)
  std::atomic<std::size_t> end_bytes_{0};
  bool ended_ = false;  // device side: the last sound has been taken

  std::atomic<bool> quit_{false};
  std::atomic<bool> rendering_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  std::thread refill_thread_;
};
