/*
 * Reads one granule channel's scale factors from the main data into ScaleFactors, with one routine
 * per syntax. The MPEG-1 path sizes its fields from kSlen by scalefac_compress and, in granule 1,
 * leaves the long bands of scfsi-marked groups untouched. The MPEG-2/2.5 path first decodes
 * scalefac_compress into four partition widths and a table row, then reads the counts that row
 * gives into long bands and short-band windows in order. Both paths record, per band, the
 * intensity position that counts as illegal, which the stereo stage compares with the right
 * channel's positions.
 */
#include "mp3dec/scale_factors.h"

#include "mp3dec/tables.h"

namespace {

constexpr uint8_t kMpeg1IllegalPosition = 7;

void read_short_bands(BitReader& reader, int first, int end, int bits, ScaleFactors& factors) {
  for (int band = first; band < end; ++band) {
    for (int window = 0; window < 3; ++window) {
      factors.shortBands[band][window] = static_cast<uint8_t>(read_bits(reader, bits));
    }
  }
}

// Zeroing first leaves bands the stream does not send, such as short band 12, at scale factor 0.
void clear_band_values(ScaleFactors& factors, uint8_t illegal) {
  for (int band = 0; band < 22; ++band) {
    factors.longBands[band] = 0;
    factors.illegalLong[band] = illegal;
  }
  for (int band = 0; band < 13; ++band) {
    for (uint8_t& value : factors.shortBands[band]) value = 0;
    factors.illegalShort[band] = illegal;
  }
}

// The four partition widths (slen) and which row of kLsfNrOfSfb applies.
struct LsfPartitions {
  int slen[4] = {};
  int table = 0;
};

// Example without intensity: sfc = 100 gives sfc >> 4 = 6. The widths are then 6 / 5 = 1, 6 % 5 =
// 1, (100 & 15) >> 2 = 1 and 100 & 3 = 0, so slen is {1, 1, 1, 0} with table row 0.
LsfPartitions lsf_partitions(GranuleChannel& channel, bool intensityRight, int& intensityScale) {
  LsfPartitions p;
  int sfc = channel.scalefacCompress;
  if (intensityRight) {
    // Bit 0 is the intensity scale, and the remaining bits select the partitions.
    intensityScale = sfc & 1;
    int isc = sfc >> 1;
    if (isc < 180) {
      p = {{isc / 36, (isc % 36) / 6, isc % 6, 0}, 3};
    } else if (isc < 244) {
      isc -= 180;
      p = {{(isc & 63) >> 4, (isc & 15) >> 2, isc & 3, 0}, 4};
    } else {
      isc -= 244;
      p = {{isc / 3, isc % 3, 0, 0}, 5};
    }
    return p;
  }
  if (sfc < 400) {
    p = {{(sfc >> 4) / 5, (sfc >> 4) % 5, (sfc & 15) >> 2, sfc & 3}, 0};
  } else if (sfc < 500) {
    sfc -= 400;
    p = {{(sfc >> 2) / 5, (sfc >> 2) % 5, sfc & 3, 0}, 1};
  } else {
    sfc -= 500;
    p = {{sfc / 3, sfc % 3, 0, 0}, 2};
    // Only this range turns preflag on; the side info reader leaves it 0 for MPEG-2/2.5.
    channel.preflag = 1;
  }
  return p;
}

}  // namespace

void read_scale_factors_mpeg1(BitReader& reader, const GranuleChannel& channel, const int scfsi[4],
                              int granule, ScaleFactors& factors) {
  int slen1 = kSlen[channel.scalefacCompress][0];
  int slen2 = kSlen[channel.scalefacCompress][1];
  if (channel.windowSwitching && channel.blockType == 2) {
    clear_band_values(factors, kMpeg1IllegalPosition);
    int firstShort = 0;
    if (channel.mixedBlock) {
      // All 8 long bands of a mixed block use slen1; the short bands then resume at band 3.
      for (int band = 0; band < 8; ++band) factors.longBands[band] = static_cast<uint8_t>(read_bits(reader, slen1));
      firstShort = 3;
    }
    read_short_bands(reader, firstShort, 6, slen1, factors);
    read_short_bands(reader, 6, 12, slen2, factors);
    return;
  }
  static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    // scfsi applies only to granule 1, so granule 0 always reads every band.
    bool reuse = granule == 1 && scfsi[group];
    int bits = group < 2 ? slen1 : slen2;
    for (int band = kGroupStart[group]; band < kGroupStart[group + 1]; ++band) {
      if (!reuse) factors.longBands[band] = static_cast<uint8_t>(read_bits(reader, bits));
      factors.illegalLong[band] = kMpeg1IllegalPosition;
    }
  }
  // Band 21 carries no scale factor in the stream.
  factors.longBands[21] = 0;
  factors.illegalLong[21] = kMpeg1IllegalPosition;
}

void read_scale_factors_lsf(BitReader& reader, GranuleChannel& channel, bool intensityRight,
                            ScaleFactors& factors) {
  LsfPartitions p = lsf_partitions(channel, intensityRight, factors.intensityScale);
  bool shortBlocks = channel.windowSwitching && channel.blockType == 2;
  int row = shortBlocks ? (channel.mixedBlock ? 2 : 1) : 0;
  const uint8_t* counts = kLsfNrOfSfb[p.table][row];
  clear_band_values(factors, 0);

  // Scale factors fill the bands in order: long bands, or for short blocks the short bands
  // window by window (a mixed block starts with 6 long bands, then short bands from band 3).
  int longBand = 0;
  int shortBand = shortBlocks && channel.mixedBlock ? 3 : 0;
  int window = 0;
  int longCount = shortBlocks ? (channel.mixedBlock ? 6 : 0) : 22;
  for (int part = 0; part < 4; ++part) {
    int bits = p.slen[part];
    // Example: a 3-bit partition marks position 7 as illegal, and a 0-bit partition marks 0.
    auto illegal = static_cast<uint8_t>((1 << bits) - 1);
    for (int i = 0; i < counts[part]; ++i) {
      auto value = static_cast<uint8_t>(read_bits(reader, bits));
      if (longBand < longCount) {
        factors.longBands[longBand] = value;
        factors.illegalLong[longBand++] = illegal;
        continue;
      }
      factors.shortBands[shortBand][window] = value;
      factors.illegalShort[shortBand] = illegal;
      if (++window == 3) {
        window = 0;
        ++shortBand;
      }
    }
  }
}
