#pragma once
// Layer III scale factors: MPEG-1 with scfsi reuse, MPEG-2/2.5 with its partitions and the
// intensity-stereo variant of the right channel.
#include <cstdint>

#include "mp3dec/bit_reader.h"
#include "mp3dec/side_info.h"

struct ScaleFactors {
  uint8_t longBands[22] = {};
  uint8_t shortBands[13][3] = {};  // [band][window]
  // Per band, the intensity position that is not a position: 7 in MPEG-1, 2^slen - 1 of the
  // band's partition in MPEG-2/2.5 (read with the right channel's scale factors).
  uint8_t illegalLong[22] = {};
  uint8_t illegalShort[13] = {};
  int intensityScale = 0;  // MPEG-2/2.5: scalefac_compress bit 0 of the intensity right channel
};

// MPEG-1: reads granule `granule`'s scale factors. In granule 1 the bands whose scfsi group is
// set keep the values `factors` holds from granule 0.
void read_scale_factors_mpeg1(BitReader& reader, const GranuleChannel& channel, const int scfsi[4],
                              int granule, ScaleFactors& factors);

// MPEG-2/2.5: `intensityRight` when this is the right channel of a frame with intensity stereo
// on. Sets the channel's preflag when scalefac_compress asks for it.
void read_scale_factors_lsf(BitReader& reader, GranuleChannel& channel, bool intensityRight,
                            ScaleFactors& factors);
