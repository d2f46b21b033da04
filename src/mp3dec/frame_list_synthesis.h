#pragma once
// The frame-list decoder's synthesis family: the polyphase filter bank at full, half or quarter
// rate into signed 16-bit or unsigned 8-bit samples, for one channel, two channels, or two
// channels folded into one. Samples are truncated toward zero and clipped to -32768 to 32767.
#include <cstdint>

#include "mp3dec/frame_list_header.h"
#include "mp3dec/synthesis.h"

struct FrameListSynthesis {
  SynthesisChannel channels[2];
};

void reset_frame_list_synthesis(FrameListSynthesis& synthesis);

using SubbandSlots = const float (*)[32];  // time slots of 32 subband samples

// Turns `slots` time slots (at most 36) of each of the frame's `channels` into PCM at `out`, in
// the form the parameters ask for; returns the end of what was written.
uint8_t* synthesize_time_slots(FrameListSynthesis& synthesis, const SubbandSlots subbands[2],
                               int channels, int slots, const FrameListParameters& parameters,
                               uint8_t* out);
