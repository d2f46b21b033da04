#pragma once
// The frame-list decoder: decodes MPEG audio Layer I, II and III frames that the caller has already
// cut out of the stream, one Mp3FrameRecord per frame, into PCM. It has twelve slots; the slot
// being worked on and the layer decoder chosen by the last start belong to the whole decoder, so
// one run is in progress at a time. The program uses one decoder for the process (the mp3fl_*
// functions without a decoder argument); tests make their own.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mp3dec/frame_list_header.h"
#include "mp3dec/frame_list_layer3.h"
#include "mp3dec/frame_list_synthesis.h"
#include "mp3dec/layer12.h"

// One frame starting with its 0xFF sync byte; the bytes behind the frame are ignored, and so is
// `length`: the decoder takes each frame's size from its header.
struct Mp3FrameRecord {
  static constexpr int kCapacity = 1600;
  uint8_t frame[kCapacity];
  int32_t length;
};
static_assert(sizeof(Mp3FrameRecord) == 1604);

constexpr int kFrameListSlots = 12;

struct FrameListSlot {
  FrameListParameters parameters;
  FrameHeader header;  // the current frame's
  FrameListStream stream;
  std::vector<uint8_t> output;  // two frames of the first frame's output, zero-filled
  int sample_rate = 0;          // stored by every frame read
  int output_bytes = 0;         // per frame, likewise
  Layer12State layer12;
  FrameListLayer3 layer3;
  FrameListSynthesis synthesis;
};

struct FrameListDecoder {
  std::array<FrameListSlot, kFrameListSlots> slots;
  int current_slot = 0;
  int selected_layer = 0;  // the layer decoder chosen by the last mp3fl_start; 0 none
};

// Clears slot `slot` (its buffer is not freed) and returns 0; for a slot outside 0 to 11 returns
// the slot number and does nothing.
int mp3fl_reset(FrameListDecoder& decoder, int slot);

// Prepares `slot` for a run from its first frame: default parameters (full rate, 16-bit, no
// forced mono, 24000 Hz limit), the stream description, the layer decoder and its state, and
// a zero-filled output buffer. 0 on success; -1 when the first frame is not a valid header or is
// a Layer II frame whose combination of sampling frequency, bitrate and mode is not allowed, or
// the slot is out of range; -2 when the buffer cannot be allocated.
int mp3fl_start(FrameListDecoder& decoder, int slot, const Mp3FrameRecord* first_frame);
int mp3fl_start(FrameListDecoder& decoder, int slot, const Mp3FrameRecord* first_frame,
                const FrameListParameters& parameters);

// Decodes `count` consecutive records in stream order. Returns the PCM bytes written to
// `pcm_out`, 0 when `count` is below 1, or -1 when any frame failed or its PCM did not fit
// (a frame's PCM is copied only while written + its size < out_size).
int mp3fl_decode(FrameListDecoder& decoder, int slot, const Mp3FrameRecord* frames, int count,
                 void* pcm_out, int out_size);

// Frees the slot's buffer and clears it as mp3fl_reset does.
int mp3fl_release(FrameListDecoder& decoder, int slot);

// The process's decoder.
int mp3fl_reset(int slot);
int mp3fl_start(int slot, const Mp3FrameRecord* first_frame);
int mp3fl_decode(int slot, const Mp3FrameRecord* frames, int count, void* pcm_out, int out_size);
int mp3fl_release(int slot);
