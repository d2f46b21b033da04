/*
 * Handles each PCM block the refill delivers in two passes. First, under the waveform lock, it
 * rebuilds the per-frame waveform bytes that the painter later swaps out. Then it runs the FFTW
 * real-to-halfcomplex plan over n-sample windows of the first channel and pushes each result into
 * the bounded queue.
 */
#include "player/display_analysis.h"

#include <fftw3.h>

#include <cstring>
#include <utility>

namespace {

// FFTW's planner is not thread-safe; plans are made and destroyed under this lock.
std::mutex& planner_lock() {
  static std::mutex lock;
  return lock;
}

std::int16_t sample_at(std::span<const std::uint8_t> pcm, std::size_t byte_offset) {
  std::int16_t sample;
  std::memcpy(&sample, pcm.data() + byte_offset, 2);
  return sample;
}

// Integer division truncates toward zero, so the quotient runs from -128 to 127 and the result
// from 0 to 255: -32768 gives 0, -1 gives 128, 32767 gives 255.
std::uint8_t waveform_value(std::int16_t sample) { return static_cast<std::uint8_t>(sample / 256 + 128); }

}  // namespace

void SpectrumQueue::push(std::shared_ptr<const Spectrum> spectrum) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_front(std::move(spectrum));
  while (entries_.size() > kSpectrumQueueLimit) entries_.pop_back();
}

std::shared_ptr<const Spectrum> SpectrumQueue::newest() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.empty() ? nullptr : entries_.front();
}

std::size_t SpectrumQueue::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

void SpectrumQueue::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

// Search starts at c >> 8 and the first divisor wins, e.g. 8000 Hz gives c = 800, i starts at 3,
// 800 % 3 fails, 4 divides, so n = 200. When c is below 1024, c itself divides c, so only a c of
// 1024 or more with no divisor below 1024 reaches the fallback.
int spectrum_block_size(int sample_rate) {
  constexpr int kFallback = 256;
  const int c = sample_rate / 10;
  if ((c >> 8) == 0) return kFallback;
  for (int i = c >> 8; i < 1024; ++i)
    if (c % i == 0) return c / i;
  return kFallback;
}

DisplayAnalysis::DisplayAnalysis(int sample_rate, int channels)
    : n_(spectrum_block_size(sample_rate)), channels_(channels) {
  std::lock_guard<std::mutex> guard(planner_lock());
  input_ = fftw_alloc_real(n_);
  output_ = fftw_alloc_real(n_);
  plan_ = fftw_plan_r2r_1d(n_, input_, output_, FFTW_R2HC, FFTW_ESTIMATE);
}

DisplayAnalysis::~DisplayAnalysis() {
  std::lock_guard<std::mutex> guard(planner_lock());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(input_);
  fftw_free(output_);
}

bool DisplayAnalysis::analyse(std::span<const std::uint8_t> pcm, const std::function<bool()>& keep_going) {
  const std::size_t block_align = 2 * channels_;
  const std::size_t frames = pcm.size() / block_align;
  {
    std::lock_guard<std::mutex> guard(waveform_lock_);
    waveform_.first.resize(frames);
    waveform_.second.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
      std::size_t at = i * block_align;
      // A mono block's last frame has no next sample inside the block: it repeats its own.
      std::size_t next = at + 2 + 2 <= pcm.size() ? at + 2 : at;
      waveform_.first[i] = waveform_value(sample_at(pcm, at));
      waveform_.second[i] = waveform_value(sample_at(pcm, next));
    }
  }

  const std::size_t blocks = frames / n_;
  for (std::size_t b = 0; b + 1 < blocks; ++b) {
    if (!keep_going()) return false;
    // Offset (b * n + k) * block_align lands on the first sample of each frame, so only the first
    // channel is transformed, scaled into about -1 to 1.
    for (int k = 0; k < n_; ++k) input_[k] = sample_at(pcm, ((b * n_) + k) * block_align) / 32767.0;
    fftw_execute(static_cast<fftw_plan>(plan_));
    // Each spectrum needs its own copy because output_ is overwritten by the next fftw_execute
    // while the painter may still hold this one.
    auto spectrum = std::make_shared<Spectrum>(output_, output_ + n_);
    spectrum->push_back(0.0);
    spectra_.push(std::move(spectrum));
  }
  // A final check means a stop requested during the last transform is still reported as false.
  return keep_going();
}

WaveformSnapshot DisplayAnalysis::take_waveform() {
  std::lock_guard<std::mutex> guard(waveform_lock_);
  // std::exchange hands over the vectors and leaves empty ones, so a second take before the next
  // analyse returns empty arrays.
  return std::exchange(waveform_, WaveformSnapshot{});
}
