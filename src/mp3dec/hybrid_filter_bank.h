#pragma once
// The Layer III hybrid filter bank of one channel: short-block reordering, alias reduction,
// IMDCT (36-point for long blocks, three 12-point ones for short blocks) with the block type's
// window and overlap-add, and frequency inversion.
#include "mp3dec/huffman.h"
#include "mp3dec/side_info.h"
#include "mp3dec/tables.h"

constexpr int kSubbands = 32;
constexpr int kSlotsPerGranule = 18;

// Reorders the short bands of a short or mixed block from window by window to line by line
// (line 0 of windows 0, 1, 2, then line 1, ...); mixed blocks from short band 3. Returns the
// non-zero line count after reordering (the end of the band that held the last non-zero line).
int reorder_short_blocks(float lines[kGranuleLines], const GranuleChannel& channel,
                         const ScaleFactorBands& bands, int nonZeroLines);

// Subbands a mixed block transforms as long blocks: 2, or 4 at 8000 Hz (MPEG-2.5).
inline int mixed_long_subbands(int sampleRate) { return sampleRate == 8000 ? 4 : 2; }

// Runs alias reduction, IMDCT and overlap-add, and frequency inversion over subbands 0 to
// subbandLimit - 1 of reordered `lines` (modified in place by alias reduction). Only subbands
// up to one past the last non-zero one are transformed; above them the stored overlap is output
// and cleared. Writes 18 time slots of 32 subband samples; subbands from subbandLimit on are 0.
void hybrid_filter_bank(float lines[kGranuleLines], int nonZeroLines, const GranuleChannel& channel,
                        int longSubbandsOfMixed, int subbandLimit, float overlap[kGranuleLines],
                        float slots[kSlotsPerGranule][kSubbands]);
