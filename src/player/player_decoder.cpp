#include "player/player_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/streaming_decoder.h"

namespace {

// The PCM buffer of one decode call; it is handed on when it cannot take another frame, so
// that a batch of many small frames loses nothing.
class PcmBuffer {
 public:
  std::span<std::uint8_t> free_space() { return std::span(bytes_).subspan(used_); }
  void add(int produced) {
    if (produced > 0) used_ += static_cast<std::size_t>(produced);
  }
  void deliver(const PcmDelivery& to) {
    if (used_ > 0) to(std::span(bytes_.data(), used_));
    used_ = 0;
  }

 private:
  std::array<std::uint8_t, kPlayerPcmBufferSize> bytes_;
  std::size_t used_ = 0;
};

// MPEG-2 and MPEG-2.5 streams: the frames of a call are fed to the streaming decoder as one
// run of bytes; it decodes one frame per call and keeps what it has not decoded yet.
class StreamingPlayerDecoder : public PlayerDecoder {
 public:
  StreamingPlayerDecoder() { mp3dec_open(&handle_, 0, 0, 0, 1); }
  ~StreamingPlayerDecoder() override {
    if (handle_) mp3dec_close(handle_);
  }

  void start(std::span<const std::uint8_t>) override {}
  void add_frame(std::span<const std::uint8_t> frame) override { batch_.insert(batch_.end(), frame.begin(), frame.end()); }

  void decode(const std::atomic<bool>& playing, const PcmDelivery& deliver) override {
    if (handle_ && batch_.size() > 10) feed_and_decode(playing, deliver);
    batch_.clear();
  }

  void drain(const std::atomic<bool>& playing, const PcmDelivery& deliver) override {
    if (!handle_) return;
    PcmBuffer pcm;
    while (playing.load(std::memory_order_acquire) && decode_one(pcm, deliver)) {}
    pcm.deliver(deliver);
  }

 private:
  void feed_and_decode(const std::atomic<bool>& playing, const PcmDelivery& deliver) {
    PcmBuffer pcm;
    std::size_t fed = 0;
    int stalls = 0;
    while (fed < batch_.size() && playing.load(std::memory_order_acquire)) {
      std::int32_t taken = 0;
      mp3dec_feed(handle_, batch_.data() + fed, static_cast<std::int32_t>(batch_.size() - fed), &taken);
      fed += static_cast<std::size_t>(std::max(taken, 0));
      bool decoded = decode_one(pcm, deliver);
      // A full input ring that no decode call empties would never take the rest.
      stalls = (taken > 0 || decoded) ? 0 : stalls + 1;
      if (stalls > 8) break;
    }
    pcm.deliver(deliver);
  }

  // One decode call; false when it produced nothing.
  bool decode_one(PcmBuffer& pcm, const PcmDelivery& deliver) {
    std::span<std::uint8_t> space = pcm.free_space();
    std::int32_t produced = 0;
    Mp3Ssc result = mp3dec_decode(handle_, space.data(), static_cast<std::int32_t>(space.size()), &produced);
    if (result == kSscBufferTooSmall) {
      pcm.deliver(deliver);
      space = pcm.free_space();
      result = mp3dec_decode(handle_, space.data(), static_cast<std::int32_t>(space.size()), &produced);
    }
    pcm.add(produced);
    return produced > 0;
  }

  Mp3Handle* handle_ = nullptr;
  std::vector<std::uint8_t> batch_;
};

// MPEG-1 streams: slot 0 of a frame-list decoder takes each call's frames as a list of frame
// records and decodes them in one go. The run has a decoder of its own (one run at a time, as
// with the process's), which keeps the player's file small.
class FrameListPlayerDecoder : public PlayerDecoder {
 public:
  FrameListPlayerDecoder() : decoder_(std::make_unique<FrameListDecoder>()) {
    mp3fl_reset(*decoder_, kSlot);
    records_.reserve(kMostRecords);
  }
  ~FrameListPlayerDecoder() override { mp3fl_release(*decoder_, kSlot); }

  void start(std::span<const std::uint8_t> first_frame) override {
    Mp3FrameRecord first = record_of(first_frame);
    started_ = mp3fl_start(*decoder_, kSlot, &first) == 0;
  }

  // A list never holds more than kMostRecords; a batch that reaches it is not decoded, as the
  // frames of a sound stream never come that densely.
  void add_frame(std::span<const std::uint8_t> frame) override {
    if (records_.size() < kMostRecords) records_.push_back(record_of(frame));
  }

  void decode(const std::atomic<bool>&, const PcmDelivery& deliver) override {
    if (started_ && !records_.empty() && records_.size() < kMostRecords) {
      PcmBuffer pcm;
      std::span<std::uint8_t> space = pcm.free_space();
      pcm.add(mp3fl_decode(*decoder_, kSlot, records_.data(), static_cast<int>(records_.size()), space.data(),
                           static_cast<int>(space.size())));
      pcm.deliver(deliver);
    }
    records_.clear();
  }

  void drain(const std::atomic<bool>&, const PcmDelivery&) override {}  // it holds no frames

 private:
  static constexpr int kSlot = 0;
  static constexpr std::size_t kMostRecords = 32;

  static Mp3FrameRecord record_of(std::span<const std::uint8_t> frame) {
    Mp3FrameRecord record{};
    std::size_t length = std::min(frame.size(), sizeof record.frame);
    std::copy_n(frame.begin(), length, record.frame);
    record.length = static_cast<std::int32_t>(length);
    return record;
  }

  std::unique_ptr<FrameListDecoder> decoder_;
  std::vector<Mp3FrameRecord> records_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<PlayerDecoder> make_player_decoder(int decoder_kind) {
  if (decoder_kind > 0) return std::make_unique<StreamingPlayerDecoder>();
  return std::make_unique<FrameListPlayerDecoder>();
}
