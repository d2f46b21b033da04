#pragma once
// The playback decoder's data path: reads the payload's MP3 stream from the player's own file
// in small chunks, unscrambles each chunk, cuts the stream into frames and decodes them with
// the decoder the payload names.
#include <atomic>
#include <cstdint>
#include <functional>

#include "payload/payload_loader.h"
#include "player/player_decoder.h"

// Chunks are small so that progress and lyrics follow the sound closely.
int stream_chunk_size(const PayloadInfo& info);

// What a playback run adds to the plain decoding loop; each may be empty.
struct StreamHooks {
  // Before each chunk is read: the stream position to move to (an absolute file offset, as the
  // progress slider asks for), or 0 for none. A position at the stream start or within the last
  // 1000 bytes of the data region is ignored.
  std::function<std::uint64_t()> take_seek;
  // After each chunk is read: the bytes consumed since the stream start.
  std::function<void(std::uint64_t consumed)> chunk_read;
};

// Decodes the whole stream (or until `playing` is cleared), handing the PCM to `deliver` in
// stream order. 0, or -1 when the stream cannot be read, or ends before the data region does
// (the file shrank or failed to read after it was loaded).
int decode_payload_stream(const PayloadInfo& info, const std::atomic<bool>& playing, const PcmDelivery& deliver,
                          const StreamHooks& hooks = {});
