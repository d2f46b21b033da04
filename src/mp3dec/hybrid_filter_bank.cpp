#include "mp3dec/hybrid_filter_bank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mp3dec/requantize.h"
#include "mp3dec/simd.h"

namespace {

constexpr int kLong = 18;  // lines per subband, inputs of the long IMDCT
constexpr int kShort = 6;  // inputs of each short IMDCT

// The standard's alias-reduction coefficients c_i.
constexpr double kAliasCoefficients[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};

struct FilterBankTables {
  float cs[8];
  float ca[8];
  // DCT-IV kernels: cos(pi / 4N x (2m + 1)(2k + 1)) as [k][m] (the long one padded with
  // zeros to 24 columns, whole vectors).
  alignas(32) float dct18[kLong][24];
  float dct6[kShort][kShort];
  // Per long block type, the window with the IMDCT's output signs folded in; the short
  // window likewise, output i being shortWindow[i] x dct[shortSource[i]].
  float longWindow[4][36];
  float shortWindow[12];
  int shortSource[12];
};

// IMDCT output i of n = 2N points from DCT-IV output c: c[i + N/2], -c[3N/2 - 1 - i] or
// -c[i - 3N/2] by the DCT-IV's symmetries. Returns the index and sets the sign.
int imdct_source(int i, int n, float& sign) {
  int half = n / 2;
  int quarter = half / 2;
  if (i < quarter) {
    sign = 1.0f;
    return i + quarter;
  }
  sign = -1.0f;
  if (i < 3 * quarter) return 3 * quarter - 1 - i;
  return i - 3 * quarter;
}

double long_window(int type, int i) {
  double sine36 = std::sin(M_PI / 36 * (i + 0.5));
  switch (type) {
    case 1:
      if (i < 18) return sine36;
      if (i < 24) return 1.0;
      if (i < 30) return std::sin(M_PI / 12 * (i - 18 + 0.5));
      return 0.0;
    case 3:
      if (i < 6) return 0.0;
      if (i < 12) return std::sin(M_PI / 12 * (i - 6 + 0.5));
      if (i < 18) return 1.0;
      return sine36;
    default:
      return sine36;
  }
}

const FilterBankTables kTables = [] {
    FilterBankTables r{};
    for (int i = 0; i < 8; ++i) {
      double root = std::sqrt(1.0 + kAliasCoefficients[i] * kAliasCoefficients[i]);
      r.cs[i] = static_cast<float>(1.0 / root);
      r.ca[i] = static_cast<float>(kAliasCoefficients[i] / root);
    }
    for (int k = 0; k < kLong; ++k) {
      for (int m = 0; m < kLong; ++m) r.dct18[k][m] = static_cast<float>(std::cos(M_PI / 72 * (2 * m + 1) * (2 * k + 1)));
    }
    for (int k = 0; k < kShort; ++k) {
      for (int m = 0; m < kShort; ++m) r.dct6[k][m] = static_cast<float>(std::cos(M_PI / 24 * (2 * m + 1) * (2 * k + 1)));
    }
    for (int i = 0; i < 36; ++i) {
      float sign;
      imdct_source(i, 36, sign);
      for (int type = 0; type < 4; ++type) r.longWindow[type][i] = sign * static_cast<float>(long_window(type, i));
    }
    for (int i = 0; i < 12; ++i) {
      float sign;
      r.shortSource[i] = imdct_source(i, 12, sign);
      r.shortWindow[i] = sign * static_cast<float>(std::sin(M_PI / 12 * (i + 0.5)));
    }
    return r;
}();

void alias_reduce(float* lines, int boundaries) {
  const FilterBankTables& t = kTables;
  for (int b = 1; b <= boundaries; ++b) {
    float* upper = lines + kLong * b;
    for (int i = 0; i < 8; ++i) {
      float a = upper[-1 - i];
      float c = upper[i];
      upper[-1 - i] = a * t.cs[i] - c * t.ca[i];
      upper[i] = c * t.cs[i] + a * t.ca[i];
    }
  }
}

// c[m] = sum over k of in[k] x dct18[k][m]: the 18-point DCT-IV at the heart of the long IMDCT.
template <typename V>
inline __attribute__((always_inline)) void dct4_18(const float* in, const float (*kernel)[24], float* c) {
  constexpr int kLanes = sizeof(V) / sizeof(float);
  constexpr int kVectors = (kLong + kLanes - 1) / kLanes;
  V sums[kVectors] = {};
  for (int k = 0; k < kLong; ++k) {
    V x = broadcast<V>(in[k]);
    for (int v = 0; v < kVectors; ++v) sums[v] += x * load_vector<V>(kernel[k] + v * kLanes);
  }
  for (int v = 0; v < kVectors; ++v) store_vector(c + v * kLanes, sums[v]);
}

void dct4_18_plain(const float* in, const float (*kernel)[24], float* c) { dct4_18<Vec4>(in, kernel, c); }
MP3DEC_AVX2_FMA void dct4_18_avx2(const float* in, const float (*kernel)[24], float* c) {
  dct4_18<Vec8>(in, kernel, c);
}
const auto kDct4_18 = cpu_has_avx2_fma() ? dct4_18_avx2 : dct4_18_plain;

// The 36-point IMDCT with the block type's window; the first 18 outputs plus the stored
// overlap go to `out`, the last 18 become the new overlap. Outputs 0-17 come from DCT-IV
// values 9-17, outputs 18-35 from values 0-8 (signs in the windows).
void imdct_long(const float* in, int type, float* overlap, float* out) {
  const FilterBankTables& t = kTables;
  alignas(32) float c[24];
  kDct4_18(in, t.dct18, c);
  const float* window = t.longWindow[type];
  for (int i = 0; i < 9; ++i) {
    out[i] = window[i] * c[9 + i] + overlap[i];
    out[17 - i] = window[17 - i] * c[9 + i] + overlap[17 - i];
  }
  for (int i = 0; i < 9; ++i) {
    overlap[8 - i] = window[26 - i] * c[i];
    overlap[9 + i] = window[27 + i] * c[i];
  }
}

void imdct_short(const float* in, float* overlap, float* out) {
  const FilterBankTables& t = kTables;
  float block[36] = {};
  for (int w = 0; w < 3; ++w) {
    float c[kShort] = {};
    for (int k = 0; k < kShort; ++k) {
      float x = in[3 * k + w];
      for (int m = 0; m < kShort; ++m) c[m] += x * t.dct6[k][m];
    }
    float* part = block + 6 + 6 * w;
    for (int i = 0; i < 12; ++i) part[i] += t.shortWindow[i] * c[t.shortSource[i]];
  }
  for (int i = 0; i < 18; ++i) {
    out[i] = block[i] + overlap[i];
    overlap[i] = block[18 + i];
  }
}

}  // namespace

int reorder_short_blocks(float lines[kGranuleLines], const GranuleChannel& channel,
                         const ScaleFactorBands& bands, int nonZeroLines) {
  if (!(channel.windowSwitching && channel.blockType == 2)) return nonZeroLines;
  int firstBand = channel.mixedBlock ? 3 : 0;
  float reordered[3 * 192];
  for (int band = firstBand; band < 13; ++band) {
    int start = 3 * bands.shortBounds[band];
    if (start >= nonZeroLines) break;
    int width = bands.shortBounds[band + 1] - bands.shortBounds[band];
    for (int w = 0; w < 3; ++w) {
      for (int i = 0; i < width; ++i) reordered[3 * i + w] = lines[start + w * width + i];
    }
    std::memcpy(lines + start, reordered, sizeof(float) * 3 * width);
    nonZeroLines = std::max(nonZeroLines, start + 3 * width);
  }
  return nonZeroLines;
}

void hybrid_filter_bank(float lines[kGranuleLines], int nonZeroLines, const GranuleChannel& channel,
                        int longSubbandsOfMixed, int subbandLimit, float overlap[kGranuleLines],
                        float slots[kSlotsPerGranule][kSubbands]) {
  bool shortBlocks = channel.windowSwitching && channel.blockType == 2;
  int dataSubbands = std::min((nonZeroLines + kLong - 1) / kLong, subbandLimit);
  if (!shortBlocks) {
    alias_reduce(lines, std::min(dataSubbands, subbandLimit - 1));
  } else if (channel.mixedBlock) {
    alias_reduce(lines, std::min(longSubbandsOfMixed - 1, subbandLimit - 1));
  }
  int transformed = std::min(dataSubbands + 1, subbandLimit);
  float samples[kLong];
  for (int sb = 0; sb < subbandLimit; ++sb) {
    float* tail = overlap + kLong * sb;
    if (sb < transformed) {
      // The lowest subbands of a mixed block use the normal window, whatever its block type.
      bool mixedLow = channel.windowSwitching && channel.mixedBlock && sb < longSubbandsOfMixed;
      int type = mixedLow ? 0 : channel.blockType;
      if (type != 2) {
        imdct_long(lines + kLong * sb, type, tail, samples);
      } else {
        imdct_short(lines + kLong * sb, tail, samples);
      }
    } else {
      std::memcpy(samples, tail, sizeof samples);
      std::memset(tail, 0, sizeof samples);
    }
    // Frequency inversion: odd time samples of odd subbands change sign.
    float inversion = (sb & 1) ? -1.0f : 1.0f;
    for (int t = 0; t < kSlotsPerGranule; t += 2) {
      slots[t][sb] = samples[t];
      slots[t + 1][sb] = samples[t + 1] * inversion;
    }
  }
  for (int t = 0; t < kSlotsPerGranule; ++t) {
    for (int sb = subbandLimit; sb < kSubbands; ++sb) slots[t][sb] = 0.0f;
  }
}
