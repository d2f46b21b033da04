#include "player/playback_engine.h"

#include <algorithm>
#include <cmath>

SpeedSlider speed_slider(int base_rate) {
  return {static_cast<int>(0.4 * base_rate), static_cast<int>(1.4 * base_rate), static_cast<int>(0.8 * base_rate),
          static_cast<int>(1.2 * base_rate), base_rate};
}

int speed_slider_value(int base_rate, double tempo) {
  SpeedSlider slider = speed_slider(base_rate);
  double value = std::trunc(base_rate * (1.0 + std::log2(tempo)));
  if (!(value >= slider.minimum)) return slider.minimum;  // also a tempo of 0 or less
  return static_cast<int>(std::min<double>(value, slider.maximum));
}

float pitch_factor_for(int base_rate, int slider_value) {
  return static_cast<float>(std::exp2(double(base_rate - slider_value) / base_rate));
}
