/*
 * Checks that frame_stream and FrameAssembler split MP3 data into exactly the frames that
 * frames_by_headers finds. The data is fed in chunks of a given size to a RecordingSink, which
 * counts decoder starts and keeps the first frame and every frame after it. The cases cover mixed
 * and short frame lengths, chunk sizes of 256 and 1024 bytes, a Xing header, a trailing ID3v1 tag,
 * a cut-off last frame, a false sync, leading junk, carry overflow and restart, and gathering
 * before the first search. The same check then runs over lame-encoded streams and every MP3 sound
 * in the corpus.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "audio/frame_assembler.h"
#include "audio/stream_probe.h"
#include "audio_fixtures.h"

namespace {

// Frames of many lengths: 32 to 192 kbit/s, some padded, in a fixed random order.
Bytes mixed_length_stream(int count, unsigned seed) {
  const uint8_t byte2[] = {0x10, 0x12, 0x30, 0x50, 0x52, 0x90, 0x92, 0xB0, 0xB2, 0xA0};
  // A fixed seed makes each stream the same on every run, so a failure can be repeated.
  std::mt19937 random(seed);
  std::vector<uint8_t> chosen;
  for (int i = 0; i < count; ++i) chosen.push_back(byte2[random() % std::size(byte2)]);
  return mpeg1_frames(chosen);
}

// Joins count copies of the frame into one stream.
Bytes repeated(const Bytes& frame, int count) { return join(std::vector<Bytes>(count, frame)); }

struct FramingCase {
  const char* what;
  Bytes data;
  size_t chunk_size;
  // Passed on to frame_stream. The Xing case uses 2, and every other hand-made case uses 0.
  int vbr_header_kind;
  size_t frames_end;  // the stream's frames lie in [first frame, frames_end); 0: to the end
};

std::vector<FramingCase> framing_cases() {
  Bytes xing = make_frame(0xFB, 0x90, 0x00);
  // Writes the "Xing" tag and four more bytes at offset 36, just past the 4-byte header and the 32
  // bytes of side info.
  std::memcpy(&xing[36], "Xing\0\0\0\x03", 8);
  Bytes short_frames = repeated(make_frame(0xF3, 0x30, 0xC0), 150);  // 24 kbit/s, 22050 Hz: 78 bytes
  // A padded 79-byte frame followed by an unpadded 78-byte frame, repeated as one pair.
  Bytes padded_short = join({make_frame(0xF3, 0x32, 0xC0), make_frame(0xF3, 0x30, 0xC0)});
  // "TAG" plus 125 bytes makes the 128-byte ID3v1 tag that frames_end excludes.
  Bytes tagged = join({mixed_length_stream(40, 3), Bytes{'T', 'A', 'G'}, Bytes(125, 0x20)});
  Bytes truncated = mixed_length_stream(30, 4);
  // The whole frames end here. After them, only the first 200 bytes of another frame are added,
  // and that frame must not be emitted.
  size_t whole = truncated.size();
  Bytes last = make_frame(0xFB, 0x90, 0x00);
  append_bytes(truncated, std::span(last).first(200));
  return {
      {"mixed lengths, no VBR header, 1024-byte chunks", mixed_length_stream(400, 1), 1024, 0, 0},
      {"mixed lengths, no VBR header, 256-byte chunks", mixed_length_stream(400, 2), 256, 0, 0},
      {"mixed lengths behind a Xing frame", join({xing, mixed_length_stream(200, 5)}), 1024, 2, 0},
      {"78-byte frames", short_frames, 256, 0, 0},
      {"78- and 79-byte frames", repeated(padded_short, 80), 256, 0, 0},
      {"a sound shorter than 1200 bytes", mpeg1_frames({0x50, 0x50, 0x52, 0x50, 0x50}), 1024, 0, 0},
      {"a sound shorter than 400 bytes", mpeg1_frames({0x10, 0x12, 0x10}), 256, 0, 0},
      {"an ID3v1 tag behind the frames", tagged, 1024, 0, tagged.size() - 128},
      {"a truncated last frame", truncated, 1024, 0, whole},
  };
}

TEST(FrameAssembler, FramesEveryStreamCompletely) {
  for (const FramingCase& c : framing_cases()) {
    SCOPED_TRACE(c.what);
    // The expected frames come only from the part of the data up to frames_end. The assembler
    // still receives all of the data.
    Bytes stream = c.frames_end ? Bytes(c.data.begin(), c.data.begin() + c.frames_end) : c.data;
    std::vector<Bytes> expected = frames_by_headers(stream, 0);
    // At least three frames must be expected, so each case tests more than a lone first frame.
    ASSERT_GT(expected.size(), 2u);
    RecordingSink sink;
    frame_stream(c.data, 0, c.chunk_size, c.vbr_header_kind, sink);
    // The decoder is started exactly once for each stream.
    EXPECT_EQ(sink.starts, 1);
    EXPECT_EQ(sink.first, expected.front());
    ASSERT_EQ(sink.frames.size(), expected.size());
    EXPECT_TRUE(sink.frames == expected);
  }
}

TEST(FrameAssembler, FalseSyncCloseToTheFrameStartIsIgnored) {
  // Free-format frames (bitrate index 0) give no length by their header, so the scan looks at
  // every byte of the first frame; a copy of the header 50 bytes in is not a boundary.
  Bytes frame = make_frame(0xFB, 0x00, 0x00, 300);
  Bytes first = frame;
  // Copies the frame's 4-byte header to offset 50 of the first frame, creating a sync that is not
  // a frame boundary.
  std::copy(frame.begin(), frame.begin() + 4, first.begin() + 50);
  Bytes data = join({first, repeated(frame, 12)});
  RecordingSink sink;
  frame_stream(data, 0, 1024, 0, sink);
  // Without a length in its header the last frame cannot be closed; all the others are whole.
  ASSERT_EQ(sink.frames.size(), 12u);
  EXPECT_EQ(sink.frames[0], first);
  for (size_t i = 1; i < sink.frames.size(); ++i) EXPECT_EQ(sink.frames[i], frame);
}

TEST(FrameAssembler, JunkBeforeTheFirstHeaderIsDropped) {
  Bytes frames = mixed_length_stream(20, 6);
  RecordingSink sink;
  // 700 bytes of filler before the frames must not appear in any emitted frame.
  frame_stream(join({Bytes(700, 0x11), frames}), 0, 1024, 0, sink);
  EXPECT_TRUE(sink.frames == frames_by_headers(frames, 0));
}

TEST(FrameAssembler, CarryOver8000BytesStartsOver) {
  // One frame 7500 bytes long has no boundary within it. The chunks piling up behind it exceed the
  // 8000-byte carry limit.
  Bytes lost = make_frame(0xFB, 0x90, 0x00, 7500);  // no boundary for 7500 bytes
  Bytes frames = mixed_length_stream(60, 7);
  std::vector<Bytes> expected = frames_by_headers(frames, 0);
  RecordingSink sink;
  frame_stream(join({lost, frames}), 0, 1024, 0, sink);
  // The chunk that overflows the carry is dropped with it; every frame after that is whole.
  ASSERT_FALSE(sink.frames.empty());
  ASSERT_LT(sink.frames.size(), expected.size());
  // Since every frame before the restart is lost, the emitted frames must equal the final frames
  // of the expected list.
  std::vector<Bytes> tail(expected.end() - sink.frames.size(), expected.end());
  EXPECT_TRUE(sink.frames == tail);
}

TEST(FrameAssembler, AfterARestartOnlyTheReferenceHeaderCounts) {
  FrameAssembler assembler;
  RecordingSink sink;
  Bytes frames = mixed_length_stream(10, 8);
  feed_block(assembler, frames, 0, sink);
  ASSERT_TRUE(assembler.decoder_started);
  // 8000 more bytes without a frame push the carry past its limit. The search starts over with
  // sync at 0 and an empty carry.
  feed_block(assembler, Bytes(8000, 0x01), 0, sink);  // over the carry limit
  EXPECT_EQ(assembler.sync, 0);
  EXPECT_TRUE(assembler.carry.empty());
  size_t before = sink.frames.size();
  // A layer II sync pair is not the stream's header any more.
  Bytes other = repeated(make_frame(0xFD, 0x90, 0x00), 5);
  // The layer II frames come first after the restart. Only frames that match the stream's original
  // header may be emitted.
  feed_block(assembler, join({other, frames}), 0, sink);
  // finish_stream flushes the last frame, which has no following header to close it.
  finish_stream(assembler, 0, sink);
  std::vector<Bytes> expected = frames_by_headers(frames, 0);
  ASSERT_EQ(sink.frames.size() - before, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sink.frames.begin() + before));
  // A restart does not start the decoder a second time.
  EXPECT_EQ(sink.starts, 1);
}

TEST(FrameAssembler, GathersBeforeTheFirstSearch) {
  FrameAssembler assembler;
  RecordingSink sink;
  Bytes frames = mixed_length_stream(10, 9);
  // 1000 bytes are fewer than the 1200 the assembler gathers before its first header search.
  feed_block(assembler, std::span(frames).first(1000), 0, sink);
  EXPECT_EQ(assembler.carry.size(), 1000u) << "fewer than 1200 bytes wait in the carry";
  EXPECT_TRUE(sink.frames.empty());
  EXPECT_EQ(assembler.sync, 0);
}

TEST(FrameAssembler, LameStreamsAreFramedCompletely) {
  struct Case { const char* name; int rate, channels; const char* options; size_t chunk; };
  const Case cases[] = {
      {"cbr128", 44100, 2, "-b 128 -t", 1024},
      {"vbr-xing", 44100, 2, "-V 2", 1024},
      {"vbr-no-xing", 44100, 2, "-V 4 -t", 1024},
      {"abr40-22050-mono", 22050, 1, "--abr 40 -t", 256},
      {"cbr24-22050", 22050, 1, "-b 24 -t", 256},
      {"cbr8-11025", 11025, 1, "-b 8 -t", 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes mp3 = lame_mp3(c.name, 3.0, c.rate, c.channels, c.options);
    StreamInfo info;
    ASSERT_EQ(probe_mp3_stream(mp3, info), kProbeOk);
    std::vector<Bytes> expected = frames_by_headers(mp3, info.first_frame_offset);
    RecordingSink sink;
    // The chunk is 1024 bytes at 44100 Hz and 256 bytes at the lower rates. This follows the same
    // rule as the corpus test, which uses 1024 for rates of at least 32000.
    frame_stream(mp3, info.first_frame_offset, c.chunk, info.vbr_header_kind, sink);
    ASSERT_EQ(sink.frames.size(), expected.size());
    EXPECT_TRUE(sink.frames == expected);
  }
}

TEST(FrameAssembler, EveryCorpusMp3SoundIsFramedCompletely) {
  std::vector<CorpusSound> sounds = corpus_mp3_sounds();
  // With fewer than 10 corpus sounds the check fails, but the loop still runs over the ones found.
  EXPECT_GE(sounds.size(), 10u);
  for (const CorpusSound& sound : sounds) {
    SCOPED_TRACE(sound.file + " record " + std::to_string(sound.record));
    const Bytes& data = sound.sound.data;
    StreamInfo info;
    if (probe_mp3_stream(data, info) != kProbeOk) {
      // ADD_FAILURE with continue records the failing sound and goes on to the others.
      ADD_FAILURE() << "no frames found";
      continue;
    }
    std::vector<Bytes> expected = frames_by_headers(data, info.first_frame_offset);
    size_t chunk = sound.sound.sample_rate >= 32000 ? 1024 : 256;
    RecordingSink sink;
    frame_stream(data, info.first_frame_offset, chunk, info.vbr_header_kind, sink);
    EXPECT_EQ(sink.frames.size(), expected.size());
    EXPECT_TRUE(sink.frames == expected);
  }
}

}  // namespace
