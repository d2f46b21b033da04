#pragma once
// The published MPEG audio tables (ISO/IEC 11172-3, ISO/IEC 13818-3 and the MPEG-2.5
// extension), generated into tables.cpp from data/mpeg-audio-tables/ by
// tools/gen_mp3_tables.py. Version index: 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5.
#include <cstdint>

// [version][layer - 1][bitrate index] in kbit/s; 0 is free format, -1 forbidden.
extern const int16_t kBitrateKbps[3][3][16];
// [version][sampling-frequency index] in Hz; -1 reserved.
extern const int32_t kSampleRateHz[3][4];

// Layer III scale-factor band boundaries: long band i covers lines longBounds[i] to
// longBounds[i + 1] - 1 of 576; short band i covers shortBounds[i] to shortBounds[i + 1] - 1 of
// each window's 192.
struct ScaleFactorBands {
  int16_t longBounds[23];
  int16_t shortBounds[14];
};
// [version * 3 + sampling-frequency index]
extern const ScaleFactorBands kScaleFactorBands[9];

extern const uint8_t kPretab[22];
extern const uint8_t kSlen[16][2];  // MPEG-1 scalefac_compress -> slen1, slen2
// [table][row][partition]: tables 0-2 plain, 3-5 intensity-stereo right channel; row 0 long,
// 1 short, 2 mixed blocks.
extern const uint8_t kLsfNrOfSfb[6][3][4];

// Synthesis window D[i] in whole 1/65536 steps (D[i] = kSynthesisWindowSteps[i] / 65536).
extern const int32_t kSynthesisWindowSteps[512];

// Huffman code tables as multi-level lookups in kHuffmanLookup, starting at `offset`. The first
// level is indexed by the next `firstBits` bits of the stream. An entry with bit 15 clear is a
// leaf: bits 8-12 give the bits used at this level, bits 0-7 the value (x << 4 | y for the
// big-value tables, v << 3 | w << 2 | x << 1 | y for count1). An entry with bit 15 set links
// to the next level: bits 11-14 give the bits it is indexed by, bits 0-10 its offset from the
// table's start. A table with firstBits 0 has no codes (tables 0, 4 and 14): it yields zeros.
struct HuffmanTable {
  uint16_t offset;
  uint8_t firstBits;
  uint8_t linbits;
};
extern const uint16_t kHuffmanLookup[];
extern const HuffmanTable kHuffmanTables[32];
extern const HuffmanTable kCount1Tables[2];  // count1table_select 0 = table A, 1 = table B

// Layer II classes of quantization (11172-3 Table 3-B.4), indexed by class number 0-16.
struct Layer2QuantClass {
  int32_t levels;
  uint8_t grouped;  // three samples share one codeword
  uint8_t samplesPerCodeword;
  uint8_t bitsPerCodeword;
  uint8_t bitsPerSample;  // nb
  float c;
  float d;
};
extern const Layer2QuantClass kLayer2QuantClasses[17];

// Layer II allocation tables in the order B.2a, B.2b, B.2c, B.2d, LSF B.1. Row sb gives the
// allocation field's width and, for allocation a = 1 .. 2^nbal - 1, the class number at
// quantClass[a - 1] (-1 beyond).
struct Layer2AllocRow {
  uint8_t nbal;
  int8_t quantClass[16];
};
struct Layer2AllocTable {
  int32_t sblimit;
  Layer2AllocRow rows[32];
};
extern const Layer2AllocTable kLayer2AllocTables[5];

// Which allocation table a stream uses: by version, sampling frequency (0 any) and bitrate per
// channel in kbit/s (anyBitrate: every bitrate; freeFormat: also free format).
struct Layer2AllocSelect {
  int32_t version;
  int32_t sampleRate;
  int32_t table;
  int16_t perChannelKbps[9];
  int32_t kbpsCount;
  bool freeFormat;
  bool anyBitrate;
};
extern const Layer2AllocSelect kLayer2AllocSelects[10];
