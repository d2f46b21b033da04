/*
 * Runs the decoder thread's read loop. It opens the player's own file at the stream start, then,
 * while `playing` stays set, applies any requested seek, reads a chunk, unscrambles it by its
 * offset from the stream start and feeds it to the frame splitter. A short read ends the stream:
 * the remaining frames are flushed, and the total consumed is checked against the end of the data
 * region.
 */
#include "player/stream_decoding.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "payload/scrambling.h"
#include "player/frame_splitter.h"

// Example: a 22050 Hz payload reads 384 bytes per chunk, and a 44100 Hz one reads 768.
int stream_chunk_size(const PayloadInfo& info) { return info.header.sample_rate < 32000 ? 384 : 768; }

namespace {

// Moves the file to a requested position; the splitter then finds the stream's frames again.
void apply_seek(const PayloadInfo& info, std::uint64_t target, std::FILE* file, FrameSplitter& splitter,
                std::uint64_t& consumed) {
  const std::int64_t start = info.stream_start;
  const std::int64_t position = static_cast<std::int64_t>(target);
  // A target of 0 means no seek and is caught by the first test.
  if (position <= start || position >= start + std::int64_t{info.header.data_length} - 1000) return;
  if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) return;
  clear_splitter_sync(splitter);
  // consumed is the scrambling offset, so it is set to match the new position. The splitter's sync
  // is cleared first, so it looks for frames afresh from here.
  consumed = static_cast<std::uint64_t>(position - start);
}

}  // namespace

int decode_payload_stream(const PayloadInfo& info, const std::atomic<bool>& playing, const PcmDelivery& deliver,
                          const StreamHooks& hooks) {
  std::unique_ptr<PlayerDecoder> decoder = make_player_decoder(info.header.decoder_kind);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(info.own_file.c_str(), "rb"), &std::fclose);
  if (!decoder || !file || std::fseek(file.get(), info.stream_start, SEEK_SET) != 0) return -1;

  ScrambleKeys keys = scramble_keys(info.header);
  FrameSplitter splitter;
  std::vector<std::uint8_t> chunk(stream_chunk_size(info));
  std::uint64_t consumed = 0;
  // Clearing `playing` stops the loop before the next chunk, and the function returns 0.
  while (playing.load(std::memory_order_acquire)) {
    if (hooks.take_seek) apply_seek(info, hooks.take_seek(), file.get(), splitter, consumed);
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    std::span<std::uint8_t> bytes(chunk.data(), got);
    // Unscrambling uses the offset from before this chunk is counted, so each byte is keyed by its
    // own stream position.
    scramble_bytes(keys, consumed, bytes);
    consumed += got;
    if (hooks.chunk_read) hooks.chunk_read(consumed);
    if (got < chunk.size()) {
      finish_frames(splitter, bytes, info.header.vbr, *decoder, playing, deliver);
      // The loader checked the file's length; one that shrank or failed since ends too early.
      const std::uint64_t data_end = kDataRegionOffset + std::uint64_t{info.header.data_length};
      if (std::ferror(file.get()) || info.stream_start + consumed < data_end) return -1;
      break;
    }
    split_frames(splitter, bytes, info.header.vbr, *decoder, playing, deliver);
  }
  return 0;
}
