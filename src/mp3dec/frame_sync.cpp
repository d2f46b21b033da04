/*
 * Keeps the streaming decoder locked onto frames: sync_next_frame picks a full search while out of
 * sync and a frame check while in sync, and stores the outcome in sync.status, which picks the
 * next call's path. The search fixes a reference header from two matching headers one frame apart;
 * the check then accepts a frame only when its header, and the header after it when buffered,
 * match that reference.
 */
#include "mp3dec/frame_sync.h"

namespace {

bool read_header(InputRing& ring, FrameSync& sync, uint32_t& word) {
  word = ring_read_bits(ring, 32);
  if (!decode_streaming_header(word, sync.header)) return false;
  sync.frameBits = streaming_frame_bits(sync.header);
  return true;
}

Mp3Ssc full_search(InputRing& ring, FrameSync& sync) {
  sync.skippedPositions = 0;
  for (;;) {
    // bitsRead counts from this attempt's start, so each rewind returns to the candidate position.
    ring.bitsRead = 0;
    if (ring.unreadBits < 32) return kSscSyncSearched;
    uint32_t word;
    if (read_header(ring, sync, word)) {
      auto frameBits = static_cast<uint32_t>(sync.frameBits);
      // After the header word, frameBits more bits must hold the frame's rest and the next header.
      if (ring.unreadBits < frameBits) {
        ring_rewind_bits(ring, ring.bitsRead);
        return kSscSyncSearched;  // the next header is not here yet
      }
      ring_skip_bits(ring, frameBits - 32);
      uint32_t next = ring_read_bits(ring, 32);
      if (((word ^ next) & kHeaderMatchMask) == 0) {
        sync.referenceHeader = word & kHeaderMatchMask;
        ring_rewind_bits(ring, ring.bitsRead);
        return kSscSuccess;
      }
    }
    ++sync.skippedPositions;
    // Rewinding one bit less than was read moves the search on by a single bit.
    ring_rewind_bits(ring, ring.bitsRead - 1);
  }
}

Mp3Ssc frame_check(InputRing& ring, FrameSync& sync) {
  sync.skippedPositions = 0;
  ring.bitsRead = 0;
  uint32_t word;
  if (!read_header(ring, sync, word) || (word & kHeaderMatchMask) != sync.referenceHeader) {
    ring_rewind_bits(ring, ring.bitsRead);
    return kSscSyncLost;
  }
  auto frameBits = static_cast<uint32_t>(sync.frameBits);
  Mp3Ssc result;
  if (ring.unreadBits < frameBits) {
    // The last frame of the input decodes without a header behind it.
    result = ring.unreadBits >= frameBits - 32 ? kSscSuccess : kSscSyncNeedData;
  } else {
    ring_skip_bits(ring, frameBits - 32);
    uint32_t next = ring_read_bits(ring, 32);
    result = (next & kHeaderMatchMask) == sync.referenceHeader ? kSscSuccess : kSscSyncLost;
  }
  ring_rewind_bits(ring, ring.bitsRead);
  return result;
}

}  // namespace

Mp3Ssc sync_next_frame(InputRing& ring, FrameSync& sync) {
  // End of file is sticky: once set, nothing more is read.
  if (sync.status == kSscSyncEof) return sync.status;
  bool inSync = sync.status == kSscSuccess || sync.status == kSscSyncNeedData;
  if (ring.unreadBits < 32) {
    // In sync, a short ring only needs more data; out of sync, the search is tried again on the
    // next call.
    sync.status = inSync ? kSscSyncNeedData : kSscSyncSearched;
    return sync.status;
  }
  sync.status = inSync ? frame_check(ring, sync) : full_search(ring, sync);
  return sync.status;
}
