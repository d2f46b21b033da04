#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player/frame_splitter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Records the frames the splitter hands over, batch by batch.
class RecordingDecoder : public PlayerDecoder {
 public:
  void start(std::span<const std::uint8_t> first_frame) override { started_with.assign(first_frame.begin(), first_frame.end()); }
  void add_frame(std::span<const std::uint8_t> frame) override { batch.emplace_back(frame.begin(), frame.end()); }
  void decode(const std::atomic<bool>&, const PcmDelivery&) override {
    frames.insert(frames.end(), batch.begin(), batch.end());
    if (!batch.empty()) ++batches;
    batch.clear();
  }
  void drain(const std::atomic<bool>&, const PcmDelivery&) override { ++drains; }

  Bytes started_with;
  std::vector<Bytes> batch, frames;
  int batches = 0, drains = 0;
};

// A frame of `length` bytes: the header FF FB 90 <mode byte>, then bytes that hold no 0xFF.
Bytes frame(std::size_t length, std::uint8_t mode_byte = 0x64, std::uint8_t seed = 1) {
  Bytes bytes{0xFF, 0xFB, 0x90, mode_byte};
  std::minstd_rand random(seed);
  while (bytes.size() < length) bytes.push_back(static_cast<std::uint8_t>(random() % 255));
  return bytes;
}

struct Stream {
  Bytes bytes;
  std::vector<Bytes> frames;
  void add(const Bytes& f) {
    frames.push_back(f);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
};

// Feeds `bytes` in chunks as the playback decoder does, the last short chunk through finish_frames.
RecordingDecoder run_splitter(const Bytes& bytes, std::size_t chunk, int vbr, FrameSplitter* kept = nullptr) {
  RecordingDecoder decoder;
  FrameSplitter splitter;
  std::atomic<bool> playing{true};
  PcmDelivery ignore = [](std::span<const std::uint8_t>) {};
  std::size_t at = 0;
  for (; at + chunk <= bytes.size(); at += chunk)
    split_frames(splitter, std::span(bytes).subspan(at, chunk), vbr, decoder, playing, ignore);
  finish_frames(splitter, std::span(bytes).subspan(at), vbr, decoder, playing, ignore);
  if (kept) *kept = splitter;
  return decoder;
}

TEST(FrameSplitter, ConstantBitrateStreamIsCutIntoItsFramesInEveryChunkSize) {
  Stream stream;
  for (int i = 0; i < 60; ++i) stream.add(frame(i % 3 == 0 ? 418 : 417, i % 2 ? 0x64 : 0x44, static_cast<std::uint8_t>(i)));
  for (std::size_t chunk : {384u, 768u}) {
    SCOPED_TRACE(chunk);
    RecordingDecoder decoder = run_splitter(stream.bytes, chunk, 0);
    EXPECT_TRUE(decoder.frames == stream.frames);
    EXPECT_EQ(decoder.started_with, stream.frames.front());
    EXPECT_EQ(decoder.drains, 1);
  }
}

TEST(FrameSplitter, VariableLengthsAreFoundWithTheVbrFlag) {
  Stream stream;
  for (int i = 0; i < 40; ++i) stream.add(frame(i % 2 ? 104 : 1044, 0x64, static_cast<std::uint8_t>(i)));
  RecordingDecoder decoder = run_splitter(stream.bytes, 768, 1);
  EXPECT_TRUE(decoder.frames == stream.frames);
}

// After each frame the scan skips ahead by the first frame's length less 19 bytes (less 3 at the
// start of a call), so frames at most that much shorter are found, and longer ones.
TEST(FrameSplitter, WithoutTheVbrFlagLongerFramesAndSlightlyShorterOnesAreStillFound) {
  Stream stream;
  stream.add(frame(417));
  stream.add(frame(417, 0x64, 2));
  for (int i = 0; i < 30; ++i) stream.add(frame(i % 3 == 0 ? 414 : 900 + i, 0x64, static_cast<std::uint8_t>(i + 3)));
  RecordingDecoder decoder = run_splitter(stream.bytes, 768, 0);
  EXPECT_TRUE(decoder.frames == stream.frames);
}

TEST(FrameSplitter, BytesBeforeTheFirstHeaderAreSkippedAndOtherStreamsIgnored) {
  Stream stream;
  for (int i = 0; i < 10; ++i) stream.add(frame(417, 0x64, static_cast<std::uint8_t>(i)));
  Bytes bytes(300, 0x11);
  bytes.insert(bytes.end(), stream.bytes.begin(), stream.bytes.end());
  RecordingDecoder decoder = run_splitter(bytes, 384, 0);
  EXPECT_TRUE(decoder.frames == stream.frames);
}

TEST(FrameSplitter, FramesOf1600BytesOrMoreAreDropped) {
  Stream stream;
  stream.add(frame(417));
  stream.add(frame(1700));
  for (int i = 0; i < 6; ++i) stream.add(frame(417, 0x64, static_cast<std::uint8_t>(i + 2)));
  RecordingDecoder decoder = run_splitter(stream.bytes, 768, 1);
  std::vector<Bytes> expected = stream.frames;
  expected.erase(expected.begin() + 1);
  EXPECT_TRUE(decoder.frames == expected);
}

TEST(FrameSplitter, ACarryOver8000BytesStartsOver) {
  Bytes bytes = frame(417);
  Bytes junk(9000, 0x22);  // no header for longer than the carry holds
  bytes.insert(bytes.end(), junk.begin(), junk.end());
  Stream tail;
  for (int i = 0; i < 8; ++i) tail.add(frame(417, 0x64, static_cast<std::uint8_t>(i + 5)));
  bytes.insert(bytes.end(), tail.bytes.begin(), tail.bytes.end());
  RecordingDecoder decoder = run_splitter(bytes, 768, 0);
  ASSERT_FALSE(decoder.frames.empty());
  // The junk went with the carry; the stream is found again and framed to its end.
  EXPECT_TRUE(std::vector<Bytes>(decoder.frames.end() - 7, decoder.frames.end()) ==
              std::vector<Bytes>(tail.frames.begin() + 1, tail.frames.end()));
}

TEST(FrameSplitter, AStreamShorterThanOneChunkIsStillDecodedAtItsEnd) {
  Stream stream;
  stream.add(frame(104));
  stream.add(frame(104, 0x64, 2));
  RecordingDecoder decoder = run_splitter(stream.bytes, 384, 0);
  EXPECT_TRUE(decoder.frames == stream.frames);
}

TEST(FrameSplitter, AStopAbandonsTheCall) {
  Stream stream;
  for (int i = 0; i < 10; ++i) stream.add(frame(417, 0x64, static_cast<std::uint8_t>(i)));
  RecordingDecoder decoder;
  FrameSplitter splitter;
  std::atomic<bool> playing{false};
  split_frames(splitter, std::span(stream.bytes).subspan(0, 2000), 0, decoder, playing, {});
  EXPECT_TRUE(decoder.frames.empty());
}

}  // namespace
