#include "player/pitch_shifter.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace {

constexpr int N = kShifterFrameSize;
constexpr int O = kShifterOversampling;
constexpr int S = kShifterStep;
constexpr int L = kShifterLatency;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr float kExpectedAdvance = kTwoPi * S / N;  // X: a bin centre's phase advance per step

std::mutex& planner_lock() {
  static std::mutex lock;
  return lock;
}

// The phase sums grow by up to pi * O per bin and frame; kept within (-pi, pi] so that single
// precision does not blur them after minutes of playback (cos and sin do not change).
float wrapped(float phase) { return phase - kTwoPi * std::nearbyint(phase / kTwoPi); }

}  // namespace

PitchShifter::PitchShifter()
    : window_(N), input_fifo_(N), output_fifo_(N), accumulator_(2 * N), last_phase_(kBins), phase_sum_(kBins),
      analysis_magnitude_(kBins), analysis_frequency_(kBins), synthesis_magnitude_(kBins),
      synthesis_frequency_(kBins) {
  for (int k = 0; k < N; ++k) window_[k] = 0.5f - 0.5f * std::cos(kTwoPi * k / N);
  std::lock_guard<std::mutex> guard(planner_lock());
  time_ = fftwf_alloc_real(N);
  auto* spectrum = fftwf_alloc_complex(kBins);
  spectrum_ = spectrum;
  forward_ = fftwf_plan_dft_r2c_1d(N, time_, spectrum, FFTW_ESTIMATE);
  inverse_ = fftwf_plan_dft_c2r_1d(N, spectrum, time_, FFTW_ESTIMATE);
}

PitchShifter::~PitchShifter() {
  std::lock_guard<std::mutex> guard(planner_lock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(forward_));
  fftwf_destroy_plan(static_cast<fftwf_plan>(inverse_));
  fftwf_free(time_);
  fftwf_free(spectrum_);
}

void PitchShifter::run(float factor, std::span<float> samples) {
  if (fifo_position_ == 0) fifo_position_ = L;
  for (float& x : samples) {
    input_fifo_[fifo_position_] = x;
    x = std::clamp(output_fifo_[fifo_position_ - L], -32768.0f, 32767.0f);
    if (++fifo_position_ >= N) {
      process_frame(factor);
      fifo_position_ = L;
    }
  }
}

void PitchShifter::process_frame(float factor) {
  auto* bins = static_cast<fftwf_complex*>(spectrum_);
  const float bin_width = sample_rate_ / N;

  for (int k = 0; k < N; ++k) time_[k] = input_fifo_[k] * window_[k];
  fftwf_execute(static_cast<fftwf_plan>(forward_));

  for (int k = 0; k < kBins; ++k) {
    float re = bins[k][0], im = bins[k][1];
    float phase = std::atan2(im, re);
    float d = phase - last_phase_[k];
    last_phase_[k] = phase;
    d -= k * kExpectedAdvance;
    long q = static_cast<long>(d / kPi);
    q = q >= 0 ? q + (q & 1) : q - (q & 1);
    d -= kPi * q;
    d = O * d / kTwoPi;
    analysis_frequency_[k] = k * bin_width + d * bin_width;
    analysis_magnitude_[k] = 2 * std::sqrt(re * re + im * im);
  }

  std::fill(synthesis_magnitude_.begin(), synthesis_magnitude_.end(), 0.0f);
  std::fill(synthesis_frequency_.begin(), synthesis_frequency_.end(), 0.0f);
  for (int k = 0; k < kBins; ++k) {
    int j = static_cast<int>(k / factor);
    if (j <= N / 2) {
      synthesis_magnitude_[k] += analysis_magnitude_[j];
      synthesis_frequency_[k] = analysis_frequency_[j] * factor;
    }
  }

  for (int k = 0; k < kBins; ++k) {
    float d = (synthesis_frequency_[k] - k * bin_width) / bin_width;
    d = kTwoPi * d / O + k * kExpectedAdvance;
    phase_sum_[k] = wrapped(phase_sum_[k] + d);
    bins[k][0] = synthesis_magnitude_[k] * std::cos(phase_sum_[k]);
    bins[k][1] = synthesis_magnitude_[k] * std::sin(phase_sum_[k]);
  }
  // The inverse transform of the positive half alone, real part: FFTW's complex-to-real
  // transform counts bins 1 ... N/2 - 1 twice and the two ends once, so those are doubled and
  // the result halved (folded into the scale below).
  bins[0][0] *= 2;
  bins[N / 2][0] *= 2;
  fftwf_execute(static_cast<fftwf_plan>(inverse_));

  const float scale = 1.0f / ((N / 2) * O);  // 2 x w(k) x re / ((N / 2) O), with re = result / 2
  for (int k = 0; k < N; ++k) accumulator_[k] += window_[k] * time_[k] * scale;

  std::copy_n(accumulator_.begin(), S, output_fifo_.begin());
  std::copy(accumulator_.begin() + S, accumulator_.begin() + S + N, accumulator_.begin());
  std::copy(input_fifo_.begin() + S, input_fifo_.end(), input_fifo_.begin());
}
