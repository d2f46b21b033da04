#pragma once
// The pitch shifter behind the tempo control: a short-time Fourier phase vocoder (frames of 2048
// samples, 75 % overlap, Hann window) that moves every partial's frequency by a factor, mapping
// each output bin k to input bin trunc(k / factor). Played back at the base rate divided by the
// factor, the sound then keeps its pitch at a tempo of 1 / factor. One shifter per channel; its
// state lives as long as the player and survives factor changes and runs.
#include <array>
#include <span>
#include <vector>

inline constexpr int kShifterFrameSize = 2048;                                    // N
inline constexpr int kShifterOversampling = 4;                                    // O
inline constexpr int kShifterStep = kShifterFrameSize / kShifterOversampling;     // S = 512
inline constexpr int kShifterLatency = kShifterFrameSize - kShifterStep;          // L = 1536 samples

class PitchShifter {
 public:
  PitchShifter();
  ~PitchShifter();
  PitchShifter(const PitchShifter&) = delete;
  PitchShifter& operator=(const PitchShifter&) = delete;

  void set_sample_rate(float sample_rate) { sample_rate_ = sample_rate; }
  // Shifts `samples` in place by `factor`; each output sample is the one that entered
  // kShifterLatency samples earlier, shifted, clamped to -32768 ... 32767.
  void run(float factor, std::span<float> samples);

 private:
  void process_frame(float factor);

  static constexpr int kBins = kShifterFrameSize / 2 + 1;
  float sample_rate_ = 44100.0f;
  int fifo_position_ = 0;
  std::vector<float> window_;
  std::vector<float> input_fifo_, output_fifo_, accumulator_;
  std::vector<float> last_phase_, phase_sum_;
  std::vector<float> analysis_magnitude_, analysis_frequency_, synthesis_magnitude_, synthesis_frequency_;
  float* time_;    // fftwf_malloc'd, N values
  void* spectrum_; // fftwf_complex[kBins]
  void* forward_;  // fftwf_plan, real to complex
  void* inverse_;  // fftwf_plan, complex to real
};
