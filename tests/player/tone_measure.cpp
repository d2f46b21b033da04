#include "tone_measure.h"

#include <cmath>
#include <numbers>

namespace {

struct Fit {
  double residual = 0;
  double signal = 0;
};

// The least-squares fit of a cos + b sin + c at `frequency`; sines made by rotation.
Fit fit_sine(const std::vector<double>& x, int sample_rate, double frequency) {
  const double step = 2 * std::numbers::pi * frequency / sample_rate;
  const double cs = std::cos(step), sn = std::sin(step);
  double s[3][3] = {}, r[3] = {};
  double c = 1, si = 0;
  for (double v : x) {
    double basis[3] = {c, si, 1.0};
    for (int i = 0; i < 3; ++i) {
      r[i] += basis[i] * v;
      for (int j = 0; j < 3; ++j) s[i][j] += basis[i] * basis[j];
    }
    double next = c * cs - si * sn;
    si = si * cs + c * sn;
    c = next;
  }
  // Solve the 3 x 3 normal equations by Cramer's rule.
  auto det = [](double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double d = det(s), coefficient[3];
  for (int k = 0; k < 3; ++k) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = j == k ? r[i] : s[i][j];
    coefficient[k] = det(m) / d;
  }
  Fit fit;
  c = 1, si = 0;
  for (double v : x) {
    double model = coefficient[0] * c + coefficient[1] * si;
    fit.signal += model * model;
    double e = v - model - coefficient[2];
    fit.residual += e * e;
    double next = c * cs - si * sn;
    si = si * cs + c * sn;
    c = next;
  }
  return fit;
}

// The frequency from the upward zero crossings (interpolated between samples): close enough to
// start the fit's search, which must begin inside the main lobe of the stretch's length.
double crossing_frequency(const std::vector<double>& x, int sample_rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings > 1 ? double(crossings - 1) * sample_rate / (last - first) : 0;
}

}  // namespace

ToneMeasure measure_tone(const std::vector<std::int16_t>& pcm, int channels, int channel, int sample_rate,
                         double expected_hz, double skip_seconds) {
  std::vector<double> x;
  std::size_t frames = pcm.size() / channels;
  std::size_t skip = static_cast<std::size_t>(skip_seconds * sample_rate);
  for (std::size_t f = skip; f + skip < frames; ++f) x.push_back(pcm[f * channels + channel]);
  ToneMeasure result;
  if (x.empty()) return result;
  double energy = 0;
  for (double v : x) energy += v * v;
  result.rms = std::sqrt(energy / x.size());

  // Golden-section search for the frequency with the least residual, around the crossings'.
  double start = crossing_frequency(x, sample_rate);
  if (std::abs(start - expected_hz) > expected_hz * 0.05) start = expected_hz;
  double lobe = double(sample_rate) / x.size();
  double low = start - 0.5 * lobe, high = start + 0.5 * lobe;
  const double ratio = (std::sqrt(5.0) - 1) / 2;
  double a = high - ratio * (high - low), b = low + ratio * (high - low);
  double fa = fit_sine(x, sample_rate, a).residual, fb = fit_sine(x, sample_rate, b).residual;
  // Narrowed to 1e-5 of the main lobe, the frequency error leaves under 2e-5 rad of phase error
  // at the stretch's ends, far below a 16-bit tone's noise, however long the stretch: a fixed
  // stop at 1e-4 Hz let a minute-long pure tone score its own phase drift as noise (~55 dB).
  while (high - low > lobe * 1e-5) {
    if (fa < fb) {
      high = b, b = a, fb = fa;
      a = high - ratio * (high - low);
      fa = fit_sine(x, sample_rate, a).residual;
    } else {
      low = a, a = b, fa = fb;
      b = low + ratio * (high - low);
      fb = fit_sine(x, sample_rate, b).residual;
    }
  }
  result.frequency = (low + high) / 2;
  Fit best = fit_sine(x, sample_rate, result.frequency);
  result.sinad_db = 10 * std::log10(best.signal / std::max(best.residual, 1e-9));
  return result;
}

std::vector<std::int16_t> sine_tone(int sample_rate, int channels, double seconds, double frequency,
                                    double amplitude) {
  std::size_t frames = static_cast<std::size_t>(seconds * sample_rate);
  std::vector<std::int16_t> pcm(frames * channels);
  for (std::size_t f = 0; f < frames; ++f) {
    auto v = static_cast<std::int16_t>(std::lrint(amplitude * std::sin(2 * std::numbers::pi * frequency * f / sample_rate)));
    for (int c = 0; c < channels; ++c) pcm[f * channels + c] = v;
  }
  return pcm;
}

double cents(double frequency, double reference) { return 1200 * std::log2(frequency / reference); }
