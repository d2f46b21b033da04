#pragma once
// Cuts the unscrambled MP3 stream, arriving in small chunks, into whole frames for the player's
// decoder. A frame ends where the next header of the same stream begins: the same first two
// bytes as the first frame's header and the same fourth byte but for the mode extension bits.
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "player/player_decoder.h"

inline constexpr std::size_t kSplitterCarryCapacity = 8000;
inline constexpr std::size_t kLongestPlayerFrame = 1600;

struct FrameSplitter {
  std::vector<std::uint8_t> carry;  // bytes kept from earlier chunks, from a frame start when in sync
  // 0 not synchronised; 1 a first header found; otherwise the length of the first frame kept.
  int sync = 0;
  std::array<std::uint8_t, 4> header{};  // the first frame's header
  bool decoder_started = false;
};

// Forgets the carry and the sync state, keeping the first frame's header (after a seek).
void clear_splitter_sync(FrameSplitter& splitter);

// Adds one chunk: frames completed by it go to `decoder`, which then decodes them and delivers
// the PCM. `vbr` > 0 means the frame lengths vary.
void split_frames(FrameSplitter& splitter, std::span<const std::uint8_t> chunk, int vbr, PlayerDecoder& decoder,
                  const std::atomic<bool>& playing, const PcmDelivery& deliver);

// Adds the stream's last (possibly short or empty) chunk and frames everything still held: the
// last frame ends with the data, and the decoder gives up the frames it still holds.
void finish_frames(FrameSplitter& splitter, std::span<const std::uint8_t> last_chunk, int vbr,
                   PlayerDecoder& decoder, const std::atomic<bool>& playing, const PcmDelivery& deliver);
