#pragma once
// Re-framing: the worker reads the stream in small chunks and the assembler cuts the bytes into
// whole MP3 frames, carrying the unfinished frame over to the next chunk.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

using FrameBytes = std::span<const uint8_t>;

// Where accepted frames go: the decoder is set up from the first frame of a job, and each chunk's
// frames are delivered together, in stream order.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void start(FrameBytes first_frame) = 0;
  virtual void deliver(std::span<const FrameBytes> frames) = 0;
};

struct FrameAssembler {
  static constexpr size_t kCarryCapacity = 8000;
  std::vector<uint8_t> carry;  // held = carry.size(); begins at a frame start once sync > 0
  // 0: no header known yet; 1: a reference header was found; more: the length of the first
  // accepted frame (the reference length).
  int sync = 0;
  std::array<uint8_t, 4> reference{};
  bool decoder_started = false;
  std::vector<uint8_t> work;     // carry followed by the chunk
  std::vector<FrameBytes> frames;  // the frames accepted from the current chunk (point into work)
};

void reset_frame_assembler(FrameAssembler& assembler);

// Processes one chunk of the stream; the accepted frames go to `sink`. Always returns 0.
int feed_block(FrameAssembler& assembler, std::span<const uint8_t> chunk, int vbr_header_kind,
               FrameSink& sink);

// At the end of the stream: frames what the assembler still holds (its last frame ends where its
// own header says) and delivers it, then empties the assembler.
void finish_stream(FrameAssembler& assembler, int vbr_header_kind, FrameSink& sink);
