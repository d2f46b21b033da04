#pragma once
// Layer III frames of the frame-list decoder: its own main-data buffer and reading rules over the
// shared stages (side information without a CRC check, global gains lowered by 2 under M/S,
// spectra cut at the slot's line limit).
#include <cstdint>

#include "mp3dec/frame_list_header.h"
#include "mp3dec/frame_list_synthesis.h"
#include "mp3dec/huffman.h"
#include "mp3dec/hybrid_filter_bank.h"
#include "mp3dec/scale_factors.h"
#include "mp3dec/side_info.h"

// Main data gathered across frames. New data is appended at the write position; once that
// reaches kCompactAt the bytes still needed are moved to the start first, so a long stream never
// runs out of room (a frame holds at most 1600 bytes).
struct FrameListMainData {
  static constexpr int kSize = 8192;
  static constexpr int kCompactAt = 6693;
  uint8_t bytes[kSize] = {};
  int write_position = 0;
};

struct FrameListLayer3 {
  FrameListMainData main_data;
  SideInfo side;
  ScaleFactors factors[2];
  int32_t values[kGranuleLines] = {};
  float lines[2][kGranuleLines] = {};
  float overlap[2][kGranuleLines] = {};
  float slots[2][kSlotsPerGranule][kSubbands] = {};
};

void reset_frame_list_layer3(FrameListLayer3& state);

// Appends the frame's main data (behind its side information, `main_bytes` long) and returns
// where its granules start in the buffer: main_data_begin bytes before the new data, or -1 when
// the buffer does not hold that many yet.
int append_main_data(FrameListMainData& buffer, const uint8_t* main_data, int main_bytes,
                     int main_data_begin);

// Decodes one frame of `size` bytes into `out`, which holds the frame's `out_bytes` of PCM: an
// MPEG-1 frame's second granule goes to its second half. When the main data that the frame
// needs is not there yet, `out` is left as it stands.
void decode_frame_list_layer3(FrameListLayer3& state, FrameListSynthesis& synthesis,
                              const FrameHeader& header, const uint8_t* frame, int size,
                              const FrameListParameters& parameters, uint8_t* out, int out_bytes);
