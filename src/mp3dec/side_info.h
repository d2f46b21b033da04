#pragma once
// Layer III side information: reading it (MPEG-1 and MPEG-2/2.5 syntax) and its CRC-16 check.
#include <cstdint>

#include "mp3dec/bit_reader.h"
#include "mp3dec/frame_header.h"

struct GranuleChannel {
  int part23Length = 0;  // bits of scale factors and Huffman data
  int bigValues = 0;
  int globalGain = 0;
  int scalefacCompress = 0;
  int windowSwitching = 0;
  int blockType = 0;  // 0 normal, 1 start, 2 short, 3 stop
  int mixedBlock = 0;
  int tableSelect[3] = {};
  int subblockGain[3] = {};
  int region0Count = 0;
  int region1Count = 0;
  int preflag = 0;
  int scalefacScale = 0;
  int count1Table = 0;
  // Out of range (big_values above 288, or window switching with block type 0): decoded as
  // silence. part2_3_length and the scale factors are still read, so the channels after it
  // are found and a second granule reusing these scale factors gets them.
  bool silenced = false;
};

struct SideInfo {
  int mainDataBegin = 0;  // bytes of main data before this frame's own
  int privateBits = 0;
  int scfsi[2][4] = {};  // MPEG-1 only
  GranuleChannel granules[2][2];  // [granule][channel]
};

// What the two decoders do differently while reading.
struct SideInfoRules {
  // Mark a granule channel silenced (big_values 0) when its big_values exceed 288 or it
  // switches windows with block type 0.
  bool silenceInvalid = true;
  // Added to every global_gain (the frame-list decoder folds M/S's 1/sqrt(2) into it with -2).
  int globalGainOffset = 0;
};

// Reads the side information that starts at the reader's position (behind header and CRC).
void read_side_info(BitReader& reader, const FrameHeader& header, const SideInfoRules& rules,
                    SideInfo& side);

// CRC-16 (polynomial 0x8005, start 0xFFFF) over `bytes`, continuing from `crc`.
uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, int count);

// Whether the CRC word of a protected Layer III frame matches: computed over the last 16 header
// bits and the side information. `frame` starts at the header, byte-aligned, and holds at least
// 6 + side_info_bytes(header) bytes.
bool side_info_crc_matches(const uint8_t* frame, const FrameHeader& header);
