#pragma once
// Layer I and Layer II frames of the frame-list decoder: bit allocation, scale-factor selection
// (Layer II), scale factors, grouping and requantization into subband samples for the synthesis.
// The CRC word is skipped without a check.
#include <cstdint>

#include "mp3dec/bit_reader.h"
#include "mp3dec/frame_list_header.h"
#include "mp3dec/tables.h"

struct Layer12State {
  int bound = 32;  // subbands from here on share one allocation and one sample for both channels
  uint8_t allocation[2][32] = {};
  uint8_t scfsi[2][32] = {};
  float factor[2][3][32] = {};    // per channel, part of the frame and subband
  float samples[2][36][32] = {};  // per channel, time slot and subband
};

// The Layer II allocation table for the frame's version, sampling frequency and bitrate per
// channel; null for a combination the standard does not allow.
const Layer2AllocTable* layer2_allocation_table(const FrameHeader& header);

// Decode one frame of `size` bytes into state.samples; the result is the number of time slots
// (12 for Layer I, 36 for Layer II), or 0 when a Layer II frame has no allowed allocation table.
int decode_layer1_frame(const FrameHeader& header, const uint8_t* frame, int size,
                        int subband_limit, Layer12State& state);
int decode_layer2_frame(const FrameHeader& header, const uint8_t* frame, int size,
                        int subband_limit, Layer12State& state);
