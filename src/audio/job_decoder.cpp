#include "audio/job_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/streaming_decoder.h"

namespace {

constexpr int kSlot = 0;

// The frame-list decoder takes each batch as frame records; its layer state carries over from
// batch to batch.
class FrameListJobDecoder : public JobDecoder {
 public:
  FrameListJobDecoder() : decoder_(std::make_unique<FrameListDecoder>()) { mp3fl_reset(*decoder_, kSlot); }
  ~FrameListJobDecoder() override { mp3fl_release(*decoder_, kSlot); }

  int start(FrameBytes first_frame) override {
    records_.resize(1);
    fill_record(records_[0], first_frame);
    return mp3fl_start(*decoder_, kSlot, &records_[0]);
  }

  int decode(std::span<const FrameBytes> frames, std::span<uint8_t> pcm, const std::atomic<bool>&) override {
    records_.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) fill_record(records_[i], frames[i]);
    return mp3fl_decode(*decoder_, kSlot, records_.data(), static_cast<int>(records_.size()), pcm.data(),
                        static_cast<int>(pcm.size()));
  }

 private:
  // The assembler accepts no frame of 1600 bytes or more, so every frame fits its record.
  static void fill_record(Mp3FrameRecord& record, FrameBytes frame) {
    size_t length = std::min<size_t>(frame.size(), Mp3FrameRecord::kCapacity);
    std::memcpy(record.frame, frame.data(), length);
    std::memset(record.frame + length, 0, Mp3FrameRecord::kCapacity - length);
    record.length = static_cast<int32_t>(length);
  }

  std::unique_ptr<FrameListDecoder> decoder_;
  std::vector<Mp3FrameRecord> records_;
};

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

std::unique_ptr<JobDecoder> make_job_decoder(int version_index) {
  if (version_index < 1) return std::make_unique<FrameListJobDecoder>();
  auto streaming = std::make_unique<StreamingJobDecoder>();
  if (!streaming->opened()) return nullptr;
  return streaming;
}
