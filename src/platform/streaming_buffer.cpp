#include "platform/streaming_buffer.h"

#include <SDL.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kResamplerInputFrames = 512;
constexpr Uint16 kDeviceFrames = 1024;

// A gain from hundredths of a decibel.
float decibel_gain(int hundredths) { return static_cast<float>(std::pow(10.0, hundredths / 2000.0)); }

// SDL keeps its error text in memory of the calling thread, which would otherwise stay behind.
void release_audio_subsystem() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_TLSCleanup();
}

}  // namespace

int streaming_notify_size(const PcmFormat& format) {
  int block_align = format.block_align();
  int size = format.sample_rate * block_align / kStreamingParts;
  size = static_cast<int>(size * (format.sample_rate >= 30000 ? 0.5 : 0.8));
  return size - size % block_align;
}

int StreamingBuffer::open(const PcmFormat& format, StreamingRefill refill, StreamingSink sink) {
  format_ = format;
  notify_size_ = streaming_notify_size(format);
  refill_ = std::move(refill);
  sink_ = std::move(sink);
  ring_.assign(static_cast<std::size_t>(notify_size_) * kStreamingParts, 0);
  frequency_.store(format.sample_rate);
  int error = 0;
  resampler_ = src_callback_new(resampler_input, SRC_SINC_FASTEST, format.channels, &error, this);
  input_.resize(kResamplerInputFrames * format.channels);
  if (sink_) return kStreamingOk;

  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_TLSCleanup();
    return kStreamingNoDevice;
  }
  SDL_AudioSpec wanted{};
  wanted.freq = format.sample_rate;
  wanted.format = AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = kDeviceFrames;
  wanted.callback = device_callback;
  wanted.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) {
    release_audio_subsystem();
    return kStreamingNoDevice;
  }
  return kStreamingOk;
}

StreamingBuffer::~StreamingBuffer() {
  close();
  if (resampler_) src_delete(static_cast<SRC_STATE*>(resampler_));
}

void StreamingBuffer::start() {
  if (sink_) {
    refill_thread_ = std::thread(&StreamingBuffer::refill_loop, this);
    return;
  }
  const std::size_t part_size = notify_size_;
  for (int part = 0; part < kStreamingParts; ++part) refill_({ring_.data() + part * part_size, part_size});
  filled_.store(kStreamingParts, std::memory_order_release);
  refill_thread_ = std::thread(&StreamingBuffer::refill_loop, this);
  SDL_PauseAudioDevice(device_, 0);
}

void StreamingBuffer::render() {
  if (!sink_) return;
  rendering_.store(true, std::memory_order_release);
  { std::lock_guard<std::mutex> guard(lock_); }
  changed_.notify_all();
  render_loop();
}

void StreamingBuffer::wait_until_played() {
  if (device_ == 0) return;
  std::uint64_t target = filled_.load(std::memory_order_acquire);
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [&] { return quitting() || played_.load(std::memory_order_acquire) >= target; });
}

void StreamingBuffer::close() {
  quit_.store(true, std::memory_order_release);
  { std::lock_guard<std::mutex> guard(lock_); }
  changed_.notify_all();
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // returns once the callback has left
    device_ = 0;
    release_audio_subsystem();
  }
  if (refill_thread_.joinable()) refill_thread_.join();
}

void StreamingBuffer::set_frequency(int hz) { frequency_.store(hz, std::memory_order_relaxed); }
void StreamingBuffer::set_pan(int pan) { pan_.store(pan, std::memory_order_relaxed); }
void StreamingBuffer::set_volume(int volume) { volume_.store(volume, std::memory_order_relaxed); }

// A sink's ring is filled only once it renders, and not past the last sound.
bool StreamingBuffer::may_refill() const {
  if (!sink_) return true;
  return rendering_.load(std::memory_order_acquire) && end_part_.load(std::memory_order_acquire) == UINT64_MAX;
}

void StreamingBuffer::refill_loop() {
  const std::size_t part_size = notify_size_;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [&] {
        return quitting() || (may_refill() && filled_.load(std::memory_order_acquire) <
                                                  played_.load(std::memory_order_acquire) + kStreamingParts);
      });
    }
    if (quitting()) return;
    std::uint64_t part = filled_.load(std::memory_order_relaxed);
    RefillResult result = refill_({ring_.data() + (part % kStreamingParts) * part_size, part_size});
    if (sink_ && result.last) {
      end_bytes_.store(result.sound_bytes - result.sound_bytes % format_.block_align(), std::memory_order_relaxed);
      end_part_.store(part, std::memory_order_release);
    }
    filled_.store(part + 1, std::memory_order_release);
    { std::lock_guard<std::mutex> guard(lock_); }
    changed_.notify_all();
  }
}

// The part at the play cursor has been played: its place in the ring is free for the refill.
void StreamingBuffer::finish_part() {
  played_.fetch_add(1, std::memory_order_release);
  if (play_cursor_ == ring_.size()) play_cursor_ = 0;
  { std::lock_guard<std::mutex> guard(lock_); }
  changed_.notify_all();
}

// Takes up to `frames` sample frames from the play cursor as floats. The device side stops at a
// part not yet filled (an underrun); a sink waits for it, and stops after the last sound.
std::size_t StreamingBuffer::take_ring_frames(std::size_t frames, float* out) {
  const std::size_t block_align = format_.block_align();
  const std::size_t part_size = notify_size_;
  std::size_t taken = 0;
  while (taken < frames && !ended_) {
    std::uint64_t part = played_.load(std::memory_order_relaxed);
    if (part >= filled_.load(std::memory_order_acquire)) {
      if (!sink_) break;
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [&] { return quitting() || part < filled_.load(std::memory_order_acquire); });
      if (quitting()) break;
      continue;
    }
    bool last = part == end_part_.load(std::memory_order_acquire);
    std::size_t limit = last ? end_bytes_.load(std::memory_order_relaxed) : part_size;
    std::size_t offset = play_cursor_ % part_size;
    if (offset >= limit) {
      ended_ = true;
      break;
    }
    std::size_t count = std::min(frames - taken, (limit - offset) / block_align);
    std::size_t samples = count * format_.channels;
    const std::uint8_t* from = ring_.data() + play_cursor_;
    for (std::size_t i = 0; i < samples; ++i) {
      std::int16_t sample;
      std::memcpy(&sample, from + 2 * i, 2);
      out[taken * format_.channels + i] = sample;
    }
    taken += count;
    play_cursor_ += count * block_align;
    if (play_cursor_ % part_size == 0) finish_part();
  }
  return taken;
}

long StreamingBuffer::resampler_input(void* self, float** data) {
  auto& buffer = *static_cast<StreamingBuffer*>(self);
  *data = buffer.input_.data();
  std::size_t taken = buffer.take_ring_frames(kResamplerInputFrames, buffer.input_.data());
  if (!buffer.sink_ && taken < kResamplerInputFrames) {
    // An underrun on the device: silence keeps the resampler going; 0 would end its input.
    std::fill(buffer.input_.begin() + taken * buffer.format_.channels, buffer.input_.end(), 0.0f);
    taken = kResamplerInputFrames;
  }
  return static_cast<long>(taken);
}

// Up to `frames` frames of sound at the device's rate: the ring's samples as they are while the
// frequency has stayed at the base rate, resampled from the first change on.
std::size_t StreamingBuffer::play(float* out, std::size_t frames) {
  int frequency = frequency_.load(std::memory_order_relaxed);
  if (frequency != format_.sample_rate) resampling_ = true;
  if (!resampling_) return take_ring_frames(frames, out);
  double ratio = double(format_.sample_rate) / frequency;
  long made = src_callback_read(static_cast<SRC_STATE*>(resampler_), ratio, static_cast<long>(frames), out);
  return made > 0 ? static_cast<std::size_t>(made) : 0;
}

// Applies the pan and volume gains (gliding from the last block's over this one) and converts
// to 16-bit samples, rounded and clamped.
void StreamingBuffer::to_pcm(const float* samples, std::size_t frames, std::uint8_t* out) {
  int pan = pan_.load(std::memory_order_relaxed);
  float volume = decibel_gain(volume_.load(std::memory_order_relaxed));
  float left = pan > 0 ? volume * decibel_gain(-pan) : volume;
  float right = pan < 0 ? volume * decibel_gain(pan) : volume;
  if (format_.channels == 1) right = left = volume;  // a single channel has no sides to weigh
  if (std::isnan(left_gain_)) left_gain_ = left, right_gain_ = right;  // the first block starts where it is set
  const int channels = format_.channels;
  for (std::size_t f = 0; f < frames; ++f) {
    float t = frames > 1 ? float(f) / float(frames - 1) : 1.0f;
    float gains[2] = {left_gain_ + (left - left_gain_) * t, right_gain_ + (right - right_gain_) * t};
    for (int c = 0; c < channels; ++c) {
      float value = std::clamp(std::nearbyint(samples[f * channels + c] * gains[c]), -32768.0f, 32767.0f);
      std::int16_t sample = static_cast<std::int16_t>(value);
      std::memcpy(out + 2 * (f * channels + c), &sample, 2);
    }
  }
  left_gain_ = left;
  right_gain_ = right;
}

void StreamingBuffer::device_callback(void* self, std::uint8_t* stream, int length) {
  auto& buffer = *static_cast<StreamingBuffer*>(self);
  std::size_t frames = static_cast<std::size_t>(length) / buffer.format_.block_align();
  buffer.output_.resize(frames * buffer.format_.channels);
  std::size_t made = buffer.play(buffer.output_.data(), frames);
  std::fill(buffer.output_.begin() + made * buffer.format_.channels, buffer.output_.end(), 0.0f);
  buffer.to_pcm(buffer.output_.data(), frames, stream);
}

void StreamingBuffer::render_loop() {
  const std::size_t frames = notify_size_ / format_.block_align();
  output_.resize(frames * format_.channels);
  std::vector<std::uint8_t> pcm(notify_size_);
  while (!quitting()) {
    std::size_t made = play(output_.data(), frames);
    to_pcm(output_.data(), made, pcm.data());
    if (made > 0) sink_({pcm.data(), made * format_.block_align()});
    if (made < frames) return;
  }
}
