/*
 * Undoes joint stereo on one granule's requantized lines. With intensity off, M/S is applied to
 * every line up to the larger non-zero count. With intensity on, list_bands lays out each long
 * band and each short-band window, with the right channel's scale factor as its intensity position
 * and whether the right channel still has data from there up. decode_joint_stereo then gives each
 * band intensity, M/S or nothing. Intensity gains come from tables built on first use: tangent
 * ratios for MPEG-1 and powers of two for MPEG-2/2.5.
 */
#include "mp3dec/stereo.h"

#include <algorithm>
#include <cmath>

#include "mp3dec/requantize.h"
#include "mp3dec/tables.h"

namespace {

constexpr float kInverseSqrt2 = 0.70710678118654752f;

struct IntensityTables {
  float mpeg1Left[7];
  float mpeg1Right[7];
  float lsf[2][32];  // [intensity scale][k]: 2^(-k/4), 2^(-k/2)
};

const IntensityTables& intensity_tables() {
  static const IntensityTables t = [] {
    IntensityTables r{};
    for (int pos = 0; pos < 7; ++pos) {
      // Example: pos 3 gives ratio 1, so left and right each get 0.5; pos 0 gives ratio 0, sending
      // everything right.
      double ratio = std::tan(pos * M_PI / 12);
      // tan(pi/2) is infinite: the whole signal goes left.
      r.mpeg1Left[pos] = pos == 6 ? 1.0f : static_cast<float>(ratio / (1 + ratio));
      r.mpeg1Right[pos] = pos == 6 ? 0.0f : static_cast<float>(1 / (1 + ratio));
    }
    for (int k = 0; k < 32; ++k) {
      r.lsf[0][k] = static_cast<float>(std::exp2(-k / 4.0));
      r.lsf[1][k] = static_cast<float>(std::exp2(-k / 2.0));
    }
    return r;
  }();
  return t;
}

// One scale-factor band of one window: the lines it covers and the right channel's intensity
// position for it.
struct StereoBand {
  int start;
  int end;
  int position;
  int illegal;
  bool belowRightData;  // the right channel carries data at or above this band
};

// M and S become (M + S) and (M - S) times scale. scale is 1/sqrt(2) unless the global gains
// already carry it.
void ms_band(float* left, float* right, int start, int end, float scale) {
  for (int i = start; i < end; ++i) {
    float m = left[i];
    float s = right[i];
    left[i] = (m + s) * scale;
    right[i] = (m - s) * scale;
  }
}

void intensity_band(const FrameHeader& header, int intensityScale, int position, float* left,
                    float* right, int start, int end, float scale) {
  const IntensityTables& t = intensity_tables();
  float leftGain = scale;
  float rightGain = scale;
  // In MPEG-2/2.5, odd positions attenuate the left and even ones the right; position 0 leaves
  // both at scale.
  if (!is_lsf(header)) {
    leftGain *= t.mpeg1Left[position];
    rightGain *= t.mpeg1Right[position];
  } else if (position & 1) {
    // Example: intensity scale 0 and position 3 give the left 2^(-2/4) = 0.707, with the right
    // unchanged.
    leftGain *= t.lsf[intensityScale][(position + 1) / 2];
  } else {
    rightGain *= t.lsf[intensityScale][position / 2];
  }
  // The left holds the sum signal in an intensity band, and the right is rebuilt from it.
  for (int i = start; i < end; ++i) {
    float x = left[i];
    left[i] = x * leftGain;
    right[i] = x * rightGain;
  }
}

// The highest short band of each window holding a non-zero right-channel line, or -1.
void last_short_bands_with_data(const ScaleFactorBands& bands, int firstBand, const float* right,
                                int nonZeroLines, int last[3]) {
  for (int w = 0; w < 3; ++w) last[w] = -1;
  for (int band = firstBand; band < 13; ++band) {
    int width = bands.shortBounds[band + 1] - bands.shortBounds[band];
    // Short lines are still in stream order: window w of band b starts at 3 x shortBounds[b] + w x
    // width.
    int start = 3 * bands.shortBounds[band];
    for (int w = 0; w < 3; ++w) {
      int begin = start + w * width;
      int end = std::min(begin + width, nonZeroLines);
      for (int i = begin; i < end; ++i) {
        if (right[i] != 0.0f) {
          last[w] = band;
          break;
        }
      }
    }
  }
}

// Lists the granule's bands in stream order; the last band of each kind takes the intensity
// position of the band below it, as it carries no scale factor of its own.
int list_bands(const FrameHeader& header, const GranuleChannel& layout, const ScaleFactors& rightFactors,
               const float* right, int rightNonZero, StereoBand* out) {
  const ScaleFactorBands& bands = scale_factor_bands(header);
  bool shortBlocks = layout.windowSwitching && layout.blockType == 2;
  int longBands = shortBlocks ? (layout.mixedBlock ? mixed_long_bands(is_lsf(header)) : 0) : 22;
  int count = 0;
  for (int band = 0; band < longBands; ++band) {
    // Long band 21 reuses band 20's position and illegal marker.
    int source = std::min(band, 20);
    int start = bands.longBounds[band];
    out[count++] = {start, bands.longBounds[band + 1], rightFactors.longBands[source],
                    rightFactors.illegalLong[source], start < rightNonZero};
  }
  if (!shortBlocks) return count;
  int firstShort = layout.mixedBlock ? 3 : 0;
  int last[3];
  last_short_bands_with_data(bands, firstShort, right, rightNonZero, last);
  bool shortPartHasData = last[0] >= 0 || last[1] >= 0 || last[2] >= 0;
  // Data in any short window lies above every long band, so all long bands count as below
  // right-channel data.
  for (int i = 0; i < count; ++i) out[i].belowRightData = out[i].belowRightData || shortPartHasData;
  for (int band = firstShort; band < 13; ++band) {
    // Short band 12 reuses band 11's position and illegal marker.
    int source = std::min(band, 11);
    int width = bands.shortBounds[band + 1] - bands.shortBounds[band];
    for (int w = 0; w < 3; ++w) {
      int start = 3 * bands.shortBounds[band] + w * width;
      out[count++] = {start, start + width, rightFactors.shortBands[source][w],
                      rightFactors.illegalShort[source], band <= last[w]};
    }
  }
  return count;
}

}  // namespace

void decode_joint_stereo(const FrameHeader& header, const GranuleChannel& left,
                         const ScaleFactors& rightFactors, float leftLines[kGranuleLines],
                         float rightLines[kGranuleLines], int nonZeroLines[2], bool gainsLowered) {
  bool ms = header.modeExtension & 2;
  bool intensity = header.modeExtension & 1;
  float msScale = gainsLowered ? 1.0f : kInverseSqrt2;
  float intensityScale = gainsLowered && ms ? 1.41421356237309505f : 1.0f;
  // Bands at or above limit are zero in both channels and need no work.
  int limit = std::max(nonZeroLines[0], nonZeroLines[1]);
  if (!intensity) {
    if (ms) ms_band(leftLines, rightLines, 0, limit, msScale);
  } else {
    // Has room for 22 long bands plus 13 short bands x 3 windows.
    StereoBand bands[22 + 39];
    int count = list_bands(header, left, rightFactors, rightLines, nonZeroLines[1], bands);
    int positionLimit = is_lsf(header) ? 31 : 7;
    for (int i = 0; i < count; ++i) {
      const StereoBand& band = bands[i];
      if (band.start >= limit) continue;
      int end = std::min(band.end, limit);
      // A position equal to the band's illegal marker, or at or above 7 (MPEG-1) or 31
      // (MPEG-2/2.5), is not used for intensity.
      bool legal = band.position != band.illegal && band.position < positionLimit;
      // Intensity is applied only above the right channel's last data. Other bands get M/S when it
      // is on and are otherwise left unchanged.
      if (!band.belowRightData && legal) {
        intensity_band(header, rightFactors.intensityScale, band.position, leftLines, rightLines, band.start, end,
                       intensityScale);
      } else if (ms) {
        ms_band(leftLines, rightLines, band.start, end, msScale);
      }
    }
  }
  // Intensity writes the right channel from the left, so both counts now reach as far as the
  // longer one.
  nonZeroLines[0] = nonZeroLines[1] = limit;
}

void fold_to_mono(float leftLines[kGranuleLines], const float rightLines[kGranuleLines], int lines) {
  // Only the left is written, and only below `lines`.
  for (int i = 0; i < lines; ++i) leftLines[i] = (leftLines[i] + rightLines[i]) * 0.5f;
}
