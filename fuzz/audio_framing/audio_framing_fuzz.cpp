// Probing and re-framing arbitrary bytes as the worker does. Beyond memory safety, the frames
// delivered must be pieces of the input, in order and without overlap, each shorter than 1600
// bytes, and the decoder is set up exactly once, from the first of them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/frame_assembler.h"
#include "audio/stream_probe.h"

namespace {

class CheckingSink : public FrameSink {
 public:
  explicit CheckingSink(std::span<const uint8_t> input) : rest_(input) {}
  void start(FrameBytes first_frame) override {
    if (++starts_ > 1 || !std::equal(first_frame.begin(), first_frame.end(), find(first_frame))) std::abort();
  }
  void deliver(std::span<const FrameBytes> frames) override {
    for (FrameBytes frame : frames) {
      if (frame.empty() || frame.size() >= 1600) std::abort();
      const uint8_t* at = find(frame);
      if (at == rest_.data() + rest_.size()) std::abort();
      rest_ = rest_.subspan(static_cast<size_t>(at - rest_.data()) + frame.size());
    }
  }

 private:
  const uint8_t* find(FrameBytes frame) const {
    return std::search(rest_.data(), rest_.data() + rest_.size(), frame.begin(), frame.end());
  }
  std::span<const uint8_t> rest_;
  int starts_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  StreamInfo info;
  if (probe_mp3_stream(input, info) != kProbeOk) return 0;
  if (info.first_frame_offset < 0 || static_cast<size_t>(info.first_frame_offset) >= size) std::abort();
  for (size_t chunk_size : {size_t{256}, size_t{1024}}) {
    FrameAssembler assembler;
    CheckingSink sink(input);
    for (size_t p = static_cast<size_t>(info.first_frame_offset); p < size; p += chunk_size)
      feed_block(assembler, input.subspan(p, std::min(chunk_size, size - p)), info.vbr_header_kind, sink);
    finish_stream(assembler, info.vbr_header_kind, sink);
  }
  return 0;
}
