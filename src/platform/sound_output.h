#pragma once
// Sound output: a ring of fixed-size PCM buffers between a writer that pushes PCM of any length
// and the audio device (SDL2), which hands each buffer back once it has played it. The writer
// waits while fewer than two buffers are free, which paces a playing job in real time.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

struct PcmFormat {
  int channels = 2;
  int sample_rate = 44100;
  int bits_per_sample = 16;
  int block_align() const { return bits_per_sample * channels / 8; }
  int bytes_per_second() const { return bits_per_sample * sample_rate * channels / 8; }
};

struct WaveOutBuffer {
  std::vector<uint8_t> data;
  size_t fill = 0;  // bytes copied in
};

struct WaveOutRing {
  std::atomic<uint32_t> device{0};  // the open SDL device, 0 for none; the window thread reads it
  PcmFormat format;
  size_t size = 0;
  std::vector<WaveOutBuffer> buffers;
  size_t current = 0;  // the buffer being filled

  std::mutex lock;             // guards free_count, queued and played
  int free_count = 0;          // buffers not queued at the device
  std::deque<size_t> queued;   // buffers at the device, oldest first
  size_t played = 0;           // bytes of the oldest queued buffer already played

  // Low word: the left channel's volume, high word: the right's; 0xFFFF is full volume. A mono
  // sound plays at the left channel's volume.
  std::atomic<uint32_t> volume{0xFFFFFFFF};
};

constexpr int kSoundOutNoDevice = -11;

// The number of sound output devices the system reports; -1 when it cannot tell (some drivers
// offer only their default device without listing it).
int sound_output_device_count();

// Opens the default output device for `format` with `count` buffers of `size` bytes; 0, or -11
// when no device can be opened.
int sound_out_open(WaveOutRing& ring, const PcmFormat& format, size_t size, size_t count);

// Queues PCM; returns when every byte is in a buffer (a partly filled buffer stays in the ring
// for the next write) or as soon as `running` is cleared.
void sound_out_write(WaveOutRing& ring, std::span<const uint8_t> pcm, const std::atomic<bool>& running);

// Plays what is left in the partly filled buffer, waits until every queued buffer has come back,
// then closes the device. Does nothing when no device is open.
void sound_out_close(WaveOutRing& ring);

bool sound_out_is_open(const WaveOutRing& ring);
void sound_out_set_volume(WaveOutRing& ring, uint32_t volume);

// The device volume for the two sliders: each slider's position on the channel its label names.
uint32_t wave_volume(int left_slider, int right_slider);
