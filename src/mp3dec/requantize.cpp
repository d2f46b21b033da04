/*
 * Turns one granule channel's Huffman integers into scaled spectral lines. Each value x becomes
 * sign(x)|x|^(4/3) times a per-band gain of 32768 x 2^(-index/4). Both factors come from tables
 * built once at static initialization, and values or indices outside a table are computed
 * directly. requantize walks the long bands, then each short band's three windows in stream order,
 * hands each run of lines to scale_lines with that run's gain, and zeroes everything from the last
 * decoded line up. scale_lines is chosen once at startup: the AVX2/FMA gather version where the
 * processor has it, the scalar loop otherwise.
 */
#include "mp3dec/requantize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "mp3dec/simd.h"

namespace {

// Values from -127 to 127 are looked up; anything larger in magnitude is computed with cbrt.
constexpr int kTableMagnitude = 127;

struct RequantizeTables {
  float signedPower43[2 * kTableMagnitude + 1];  // sign(x) |x|^(4/3) at x + 127
  float gain[128];                               // 32768 x 2^(-index/4)
};

// Example: x = 8 gives 8^(4/3) = 16, stored at index 8 + 127 = 135; gain[4] = 32768 x 2^-1 =
// 16384.
const RequantizeTables kTables = [] {
  RequantizeTables t{};
  for (int x = -kTableMagnitude; x <= kTableMagnitude; ++x) {
    t.signedPower43[x + kTableMagnitude] = static_cast<float>(std::copysign(std::pow(std::abs(x), 4.0 / 3.0), x));
  }
  for (int i = 0; i < 128; ++i) t.gain[i] = static_cast<float>(32768.0 * std::exp2(-i / 4.0));
  return t;
}();

// Indices 0 to 127 come from the table. A negative index (a gain above 32768) or one of 128 or
// more is either silent or computed with exp2.
float band_gain(int index, bool silenceOutOfRange) {
  if (index >= 0 && index < 128) return kTables.gain[index];
  if (silenceOutOfRange) return 0.0f;
  return static_cast<float>(32768.0 * std::exp2(-index / 4.0));
}

void scale_lines_plain(const int32_t* values, int begin, int end, float gain, float* lines) {
  for (int i = begin; i < end; ++i) {
    int32_t v = values[i];
    float p;
    if (v >= -kTableMagnitude && v <= kTableMagnitude) {
      p = kTables.signedPower43[v + kTableMagnitude];
    } else {
      auto magnitude = static_cast<float>(std::abs(v));
      // |v|^(4/3) is formed as |v| x cbrt(|v|), and the sign is put back afterwards.
      p = std::copysign(magnitude * std::cbrt(magnitude), static_cast<float>(v));
    }
    lines[i] = p * gain;
  }
}

#if defined(__x86_64__)
// Eight lines at a time, their |x|^(4/3) gathered from the table; a group holding a value
// beyond the table goes the plain way.
MP3DEC_AVX2_FMA void scale_lines_avx2(const int32_t* values, int begin, int end, float gain, float* lines) {
  const __m256i bias = _mm256_set1_epi32(kTableMagnitude);
  const __m256i last = _mm256_set1_epi32(2 * kTableMagnitude);
  const __m256 gains = _mm256_set1_ps(gain);
  int i = begin;
  for (; i + 8 <= end; i += 8) {
    __m256i index = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), bias);
    // The compare is unsigned, so a negative value wraps and fails. Example: v = -128 gives index
    // -1, read as 0xFFFFFFFF, which is above 254.
    __m256i inTable = _mm256_cmpeq_epi32(_mm256_max_epu32(index, last), last);  // 0 <= index <= last
    // All 32 mask bits are set only when all eight lanes lie in the table.
    if (_mm256_movemask_epi8(inTable) != -1) {
      scale_lines_plain(values, i, i + 8, gain, lines);
      continue;
    }
    __m256 power = _mm256_i32gather_ps(kTables.signedPower43, index, 4);
    _mm256_storeu_ps(lines + i, _mm256_mul_ps(power, gains));
  }
  // Handles the fewer than eight lines left over.
  scale_lines_plain(values, i, end, gain, lines);
}

const auto scale_lines = cpu_has_avx2_fma() ? scale_lines_avx2 : scale_lines_plain;
#else
const auto scale_lines = scale_lines_plain;
#endif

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
    // Example: scalefac_scale 0, scalefac 2, no preflag, global_gain 210: 2 x 1 x 2 - 210 + 210 =
    // 4, so the gain is 16384.
    int index = 2 * scale * (factors.longBands[band] + boost) - channel.globalGain + 210;
    scale_lines(values, line, std::min(end, nonZeroLines), band_gain(index, silenceOutOfRange), lines);
    line = end;
  }
  if (shortBlocks) {
    // A mixed block's long part already covers the lines that short bands 0 to 2 would take.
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
  // line can stop past nonZeroLines by up to a band whose lines were never written, so zeroing
  // starts at the smaller of the two.
  std::fill(lines + std::min(line, nonZeroLines), lines + kGranuleLines, 0.0f);
}
