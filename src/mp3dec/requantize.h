#pragma once
// Layer III requantization: Huffman values to spectral lines, |x|^(4/3) times the band's gain.
// The 16-bit output scale (32768) is folded in here, so synthesis needs no further scaling.
#include <cstdint>

#include "mp3dec/huffman.h"
#include "mp3dec/scale_factors.h"
#include "mp3dec/side_info.h"
#include "mp3dec/tables.h"

// Long scale-factor bands a mixed block starts with: 8 (MPEG-1) or 6 (MPEG-2/2.5); its short
// bands start at band 3.
inline int mixed_long_bands(bool lsf) { return lsf ? 6 : 8; }

// Writes 576 lines (short blocks in the stream's order, window by window within each band);
// lines at and above `nonZeroLines` are zero. A band's gain is 32768 x 2^(-index/4) with the
// exponent index 2 x (scalefac_scale + 1) x (scalefac + preflag x pretab) - global_gain + 210
// (long) or 2 x ((scalefac_scale + 1) x scalefac + 4 x subblock_gain) - global_gain + 210
// (short). With `silenceOutOfRange` (streaming decoder) a band whose index lies outside 0 to
// 127 is silent instead.
void requantize(const int32_t values[kGranuleLines], int nonZeroLines, const GranuleChannel& channel,
                const ScaleFactors& factors, const ScaleFactorBands& bands, bool lsf,
                float lines[kGranuleLines], bool silenceOutOfRange = true);
