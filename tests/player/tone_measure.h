#pragma once
// Measuring a pure tone after the tempo processing: its frequency (by a least-squares sine fit)
// and its SINAD (the fitted sine against everything else), over one channel of interleaved PCM.
#include <cstdint>
#include <vector>

struct ToneMeasure {
  double frequency = 0;  // Hz
  double sinad_db = 0;
  double rms = 0;        // of the whole stretch measured
};

// Fits a sine near `expected_hz` to channel `channel` of `pcm`, from `skip_seconds` after the
// start to `skip_seconds` before the end.
ToneMeasure measure_tone(const std::vector<std::int16_t>& pcm, int channels, int channel, int sample_rate,
                         double expected_hz, double skip_seconds = 0.5);

// `seconds` of a `frequency` Hz sine at `amplitude` in every channel, interleaved.
std::vector<std::int16_t> sine_tone(int sample_rate, int channels, double seconds, double frequency,
                                    double amplitude = 16000);

double cents(double frequency, double reference);
