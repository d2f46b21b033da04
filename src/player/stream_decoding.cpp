#include "player/stream_decoding.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "payload/scrambling.h"
#include "player/frame_splitter.h"

int stream_chunk_size(const PayloadInfo& info) { return info.header.sample_rate < 32000 ? 384 : 768; }

int decode_payload_stream(const PayloadInfo& info, const std::atomic<bool>& playing, const PcmDelivery& deliver) {
  std::unique_ptr<PlayerDecoder> decoder = make_player_decoder(info.header.decoder_kind);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(info.own_file.c_str(), "rb"), &std::fclose);
  if (!decoder || !file || std::fseek(file.get(), info.stream_start, SEEK_SET) != 0) return -1;

  ScrambleKeys keys = scramble_keys(info.header);
  FrameSplitter splitter;
  std::vector<std::uint8_t> chunk(stream_chunk_size(info));
  std::uint64_t consumed = 0;
  while (playing.load(std::memory_order_acquire)) {
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    std::span<std::uint8_t> bytes(chunk.data(), got);
    scramble_bytes(keys, consumed, bytes);
    consumed += got;
    if (got < chunk.size()) {
      finish_frames(splitter, bytes, info.header.vbr, *decoder, playing, deliver);
      break;
    }
    split_frames(splitter, bytes, info.header.vbr, *decoder, playing, deliver);
  }
  return 0;
}
