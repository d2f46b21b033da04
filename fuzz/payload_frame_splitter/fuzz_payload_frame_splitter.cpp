// The player's frame splitter with both decoders over arbitrary streams. The first byte
// chooses the decoder (bit 0: streaming, else frame-list), the vbr flag (bit 1) and the chunk
// size (bit 2: 768 bytes, else 384); the rest is the unscrambled stream, fed chunk by chunk and
// finished as at the end of a payload.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "player/frame_splitter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size < 1) return 0;
  std::uint8_t mode = input[0];
  std::span<const std::uint8_t> stream(input + 1, size - 1);
  std::unique_ptr<PlayerDecoder> decoder = make_player_decoder(mode & 1 ? 1 : 0);
  int vbr = mode & 2 ? 1 : 0;
  std::size_t chunk = mode & 4 ? 768 : 384;

  FrameSplitter splitter;
  std::atomic<bool> playing{true};
  std::size_t delivered = 0;
  PcmDelivery deliver = [&](std::span<const std::uint8_t> pcm) {
    if (pcm.size() > kPlayerPcmBufferSize) std::abort();
    delivered += pcm.size();
  };
  std::size_t at = 0;
  for (; at + chunk <= stream.size(); at += chunk) {
    split_frames(splitter, stream.subspan(at, chunk), vbr, *decoder, playing, deliver);
    if (splitter.carry.size() > kSplitterCarryCapacity) std::abort();
  }
  finish_frames(splitter, stream.subspan(at), vbr, *decoder, playing, deliver);
  return 0;
}
