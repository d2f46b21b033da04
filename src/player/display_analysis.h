#pragma once
// The analysis behind the player's displays, run on every block the refill delivers: the
// waveform values of the block and the spectra of its first channel. The painter (the window's
// thread) takes copies; nothing here paints.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

// One spectrum: n + 1 doubles, FFTW's halfcomplex output of a block of n samples in the first n
// (X[k] for k < n/2 + 1 is the cosine part of bin k).
using Spectrum = std::vector<double>;

// The waveform values of the samples gathered since the painter last took them: per sample
// frame the first and the second 16-bit sample reduced to 8 bits and offset by 128 (for stereo
// left and right, for mono a sample and the next).
struct WaveformSnapshot {
  std::vector<std::uint8_t> first;
  std::vector<std::uint8_t> second;
};

inline constexpr std::size_t kSpectrumQueueLimit = 51;

// The spectra waiting for the painter, newest at the front, at most kSpectrumQueueLimit. The
// painter keeps the entry it paints alive through its shared_ptr.
class SpectrumQueue {
 public:
  void push(std::shared_ptr<const Spectrum> spectrum);  // at the front; drops the oldest beyond the limit
  std::shared_ptr<const Spectrum> newest() const;       // null while empty
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::deque<std::shared_ptr<const Spectrum>> entries_;
};

// The spectrum block size n for a sample rate: c = rate / 10, i = the smallest divisor of c with
// (c >> 8) <= i < 1024, n = c / i (245 at 44100 and 22050 Hz, 240 at 48000 Hz). Rates whose c
// has no such divisor (below 2560 Hz, or c with no divisor under 1024) get 256.
int spectrum_block_size(int sample_rate);

// The analysis of one run: the FFTW real-to-halfcomplex plan of size n (made with FFTW_ESTIMATE,
// destroyed with the run), the waveform values of the last block and the queued spectra. Used
// by the refill thread (analyse) and the decoder thread (take_*); both sides are guarded.
class DisplayAnalysis {
 public:
  DisplayAnalysis(int sample_rate, int channels);
  ~DisplayAnalysis();
  DisplayAnalysis(const DisplayAnalysis&) = delete;
  DisplayAnalysis& operator=(const DisplayAnalysis&) = delete;

  int block_size() const { return n_; }

  // A block of delivered PCM (signed 16-bit, interleaved): its waveform values replace the
  // previous block's; its first channel, cut into blocks of n, gives spectra of all complete
  // blocks but the last (none with fewer than two). Returns false, abandoning the work, as soon
  // as `keep_going` says no.
  bool analyse(std::span<const std::uint8_t> pcm, const std::function<bool()>& keep_going);

  // The waveform values since the last call; the arrays' count goes back to 0.
  WaveformSnapshot take_waveform();
  SpectrumQueue& spectra() { return spectra_; }

 private:
  int n_;
  int channels_;
  double* input_;   // fftw_malloc'd, n values
  double* output_;  // n values
  void* plan_;      // fftw_plan
  std::mutex waveform_lock_;
  WaveformSnapshot waveform_;
  SpectrumQueue spectra_;
};
