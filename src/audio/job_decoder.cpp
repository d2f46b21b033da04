#include "audio/job_decoder.h"

#include "mp3dec/streaming_decoder.h"

namespace {

// The streaming decoder takes the frames as one byte run; every frame it can decode is decoded
// before the call returns, so nothing waits in its input ring when the stream ends.
class StreamingJobDecoder : public JobDecoder {
 public:
  StreamingJobDecoder() { mp3dec_open(&handle_, 0, 0, 0, 1); }
  ~StreamingJobDecoder() override {
    if (handle_) mp3dec_close(handle_);
  }
  bool opened() const { return handle_ != nullptr; }

  int start(FrameBytes) override { return 0; }

  int decode(std::span<const FrameBytes> frames, std::span<uint8_t> pcm,
             const std::atomic<bool>& running) override {
    size_t produced = 0;
    for (FrameBytes frame : frames) {
      size_t taken = 0;
      while (taken < frame.size() && running.load(std::memory_order_acquire)) {
        int32_t consumed = 0;
        mp3dec_feed(handle_, frame.data() + taken, static_cast<int32_t>(frame.size() - taken), &consumed);
        taken += static_cast<size_t>(consumed);
        size_t before = produced;
        decode_ready_frames(pcm, produced, running);
        if (consumed == 0 && produced == before) break;  // the ring takes nothing more: give up
      }
    }
    return static_cast<int>(produced);
  }

 private:
  // Decodes frame after frame until the decoder needs more input or the PCM buffer is full. A
  // lost sync is searched for again at once.
  void decode_ready_frames(std::span<uint8_t> pcm, size_t& produced, const std::atomic<bool>& running) {
    while (running.load(std::memory_order_acquire)) {
      int32_t bytes = 0;
      Mp3Ssc status = mp3dec_decode(handle_, pcm.data() + produced,
                                    static_cast<int32_t>(pcm.size() - produced), &bytes);
      if (bytes > 0) produced += static_cast<size_t>(bytes);
      else if (status != kSscSyncLost) return;
    }
  }

  Mp3Handle* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<JobDecoder> make_job_decoder(int /*version_index*/) {
  auto streaming = std::make_unique<StreamingJobDecoder>();
  if (!streaming->opened()) return nullptr;
  return streaming;
}
