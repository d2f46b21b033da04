#pragma once
// Finding frames in the streaming decoder's input ring: the full search, which tries every bit
// position until a Layer III header is followed by a matching one a frame length later, and the
// frame check, which confirms each further frame. Every operation leaves the ring's read
// position on the first bit of the header.
#include <cstdint>

#include "mp3dec/frame_header.h"
#include "mp3dec/input_ring.h"
#include "mp3dec/status_codes.h"

struct FrameSync {
  Mp3Ssc status = kSscSyncSearched;  // of the last operation
  uint32_t referenceHeader = 0;      // first confirmed header AND kHeaderMatchMask
  uint32_t skippedPositions = 0;     // by the last search
  FrameHeader header;                // of the current frame
  int frameBits = 0;
};

// Run before each decode: kSscSuccess when a whole frame lies at the read position (described
// by sync.header and sync.frameBits), else kSscSyncSearched, kSscSyncNeedData or kSscSyncLost.
Mp3Ssc sync_next_frame(InputRing& ring, FrameSync& sync);
