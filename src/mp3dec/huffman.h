#pragma once
// Layer III Huffman decoding of one granule channel's spectral values: the big-value regions
// with their tables and linbits, then count1 quadruples.
#include <cstddef>
#include <cstdint>

#include "mp3dec/bit_reader.h"
#include "mp3dec/side_info.h"
#include "mp3dec/tables.h"

constexpr int kGranuleLines = 576;

// Where regions 1 and 2 of the big values start (lines), capped at big_values x 2.
struct HuffmanRegions {
  int region1Start = 0;
  int region2Start = 0;
  int bigValuesEnd = 0;
};
HuffmanRegions huffman_regions(const GranuleChannel& channel, const ScaleFactorBands& bands,
                               bool lsf);

// Decodes the lines from the reader's position until bit `part23End`, writing at most
// `lineLimit` lines (576 for the standard; the big values are capped there too). Lines above
// the last non-zero one are cleared up to 576. Leaves the reader where decoding stopped (the
// caller sets it to part23End) and returns the non-zero line count: the index of the last
// non-zero line plus one. A count1 quadruple that runs past part23End is dropped.
int decode_huffman(BitReader& reader, size_t part23End, const GranuleChannel& channel,
                   const HuffmanRegions& regions, int lineLimit, int32_t lines[kGranuleLines]);
