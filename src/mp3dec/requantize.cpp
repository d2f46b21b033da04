#include "mp3dec/requantize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kTableMagnitude = 127;

struct RequantizeTables {
  float signedPower43[2 * kTableMagnitude + 1];  // sign(x) |x|^(4/3) at x + 127
  float gain[128];                               // 32768 x 2^(-index/4)
};

const RequantizeTables kTables = [] {
  RequantizeTables t{};
  for (int x = -kTableMagnitude; x <= kTableMagnitude; ++x) {
    t.signedPower43[x + kTableMagnitude] = static_cast<float>(std::copysign(std::pow(std::abs(x), 4.0 / 3.0), x));
  }
  for (int i = 0; i < 128; ++i) t.gain[i] = static_cast<float>(32768.0 * std::exp2(-i / 4.0));
  return t;
}();

float band_gain(int index, bool silenceOutOfRange) {
  if (index >= 0 && index < 128) return kTables.gain[index];
  if (silenceOutOfRange) return 0.0f;
  return static_cast<float>(32768.0 * std::exp2(-index / 4.0));
}

void scale_lines(const int32_t* values, int begin, int end, float gain, float* lines) {
  for (int i = begin; i < end; ++i) {
    int32_t v = values[i];
    float p;
    if (v >= -kTableMagnitude && v <= kTableMagnitude) {
      p = kTables.signedPower43[v + kTableMagnitude];
    } else {
      auto magnitude = static_cast<float>(std::abs(v));
      p = std::copysign(magnitude * std::cbrt(magnitude), static_cast<float>(v));
    }
    lines[i] = p * gain;
  }
}

}  // namespace

void requantize(const int32_t values[kGranuleLines], int nonZeroLines, const GranuleChannel& channel,
                const ScaleFactors& factors, const ScaleFactorBands& bands, bool lsf,
                float lines[kGranuleLines], bool silenceOutOfRange) {
  int scale = channel.scalefacScale + 1;
  int line = 0;
  bool shortBlocks = channel.windowSwitching && channel.blockType == 2;
  int longBands = shortBlocks ? (channel.mixedBlock ? mixed_long_bands(lsf) : 0) : 22;
  for (int band = 0; band < longBands && line < nonZeroLines; ++band) {
    int end = bands.longBounds[band + 1];
    int boost = channel.preflag ? kPretab[band] : 0;
    int index = 2 * scale * (factors.longBands[band] + boost) - channel.globalGain + 210;
    scale_lines(values, line, std::min(end, nonZeroLines), band_gain(index, silenceOutOfRange), lines);
    line = end;
  }
  if (shortBlocks) {
    for (int band = channel.mixedBlock ? 3 : 0; band < 13 && line < nonZeroLines; ++band) {
      int width = bands.shortBounds[band + 1] - bands.shortBounds[band];
      for (int window = 0; window < 3; ++window) {
        int index = 2 * (scale * factors.shortBands[band][window] + 4 * channel.subblockGain[window]) -
                    channel.globalGain + 210;
        int end = line + width;
        scale_lines(values, line, std::min(end, nonZeroLines), band_gain(index, silenceOutOfRange), lines);
        line = end;
      }
    }
  }
  std::fill(lines + std::min(line, nonZeroLines), lines + kGranuleLines, 0.0f);
}
