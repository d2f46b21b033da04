// The frame-list decoder's interface rules, header and tag rules, and the Layer I and II choices,
// on frames written bit by bit and on compliance streams.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame_list_support.h"
#include "mp3dec/frame_list_layer3.h"
#include "mp3dec/frame_records.h"

namespace {

// Reads a stream of the conformance corpus from disk and cuts it into one record per frame.
std::vector<Mp3FrameRecord> corpus_records(const std::string& name) {
  return cut_frame_records(read_bytes(std::string(SORVEX_CORPUS_DIR) + "/mp3-conformance/" + name));
}

// A 448 kbit/s 44100 Hz Layer I frame (484 bytes, no CRC) with the given allocations, scale
// factors and sample codes; above the joint-stereo bound channel 0's fields serve both.
struct Layer1Frame {
  // Mode 3 gives one channel and mode 1 turns on the joint-stereo bound; any other mode writes two
  // channels, each with its own fields in every subband.
  int mode = 3;
  int mode_extension = 0;
  // Four-bit allocation codes: 0 writes neither a scale factor nor samples for that subband, and
  // any other value a gives samples of a + 1 bits.
  int allocation[2][32] = {};
  int scale_factor[2][32] = {};
  // Sample code for each slot, subband and channel; only its low bits, as many as the allocation
  // gives, reach the frame.
  std::function<uint32_t(int slot, int sb, int ch)> code = [](int, int, int) { return 0u; };

  std::vector<uint8_t> write() const {
    const int channels = mode == 3 ? 1 : 2;
    // Mode extension e puts the bound at 4(e + 1), so 0 to 3 give 4, 8, 12 or 16; without joint
    // stereo every subband lies below it.
    const int bound = mode == 1 ? 4 * (mode_extension + 1) : 32;
    // Below the bound each channel writes its own allocation and samples; above it only channel 0
    // writes them.
    auto coded = [&](int sb, int ch) { return sb < bound || ch == 0; };
    // Channel 1 above the bound takes channel 0's allocation, so it still gets a scale factor of
    // its own whenever channel 0's subband is allocated.
    auto allocated = [&](int sb, int ch) { return allocation[coded(sb, ch) ? ch : 0][sb]; };
    BitWriter w;
    w.put(0xFFFF, 16).put(0xE0, 8).put(mode << 6 | mode_extension << 4, 8);
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < channels; ++ch) {
        if (coded(sb, ch)) w.put(allocation[ch][sb], 4);
      }
    }
    for (int sb = 0; sb < 32; ++sb) {
      for (int ch = 0; ch < channels; ++ch) {
        if (allocated(sb, ch)) w.put(scale_factor[ch][sb], 6);
      }
    }
    // Twelve slots of samples, subband by subband. For example, allocation 6 writes 7-bit codes,
    // so codes up to 127 fit.
    for (int slot = 0; slot < 12; ++slot) {
      for (int sb = 0; sb < 32; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
          if (coded(sb, ch) && allocated(sb, ch)) w.put(code(slot, sb, ch), allocated(sb, ch) + 1);
        }
      }
    }
    // Pads the written bits with zeros to the frame size; a longer write is kept whole.
    return w.bytes(484);
  }
};

// Three copies of the frame through a fresh decoder.
std::vector<int16_t> decode_three(const Layer1Frame& frame) {
  const Mp3FrameRecord record = make_record(frame.write());
  return join_frames(decode_each_frame({record, record, record}));
}

TEST(FrameListLayer1, SubbandThirtyOneIsSilentButItsBitsAreRead) {
  Layer1Frame with_top;
  with_top.allocation[0][0] = 3;
  with_top.allocation[0][1] = 5;
  with_top.allocation[0][31] = 4;
  with_top.scale_factor[0][0] = 4;
  with_top.scale_factor[0][1] = 9;
  with_top.scale_factor[0][31] = 2;
  // Codes run from 0 to 14, which fits all three widths (4, 6 and 5 bits); for example, slot 2 in
  // subband 1 gives (14 + 3) % 15 = 2.
  with_top.code = [](int slot, int sb, int) {
    return static_cast<uint32_t>((slot * 7 + sb * 3) % 15);
  };
  Layer1Frame without_top = with_top;
  // Removing subband 31's allocation also removes its scale factor and its 5-bit samples from
  // every slot, so the two frames differ in length of payload.
  without_top.allocation[0][31] = 0;

  const std::vector<int16_t> a = decode_three(with_top);
  const std::vector<int16_t> b = decode_three(without_top);
  ASSERT_EQ(a.size(), 3u * 384);
  // Requires real signal, so that the equality below is not just two silent outputs.
  EXPECT_GT(*std::max_element(b.begin(), b.end()), 1000);
  EXPECT_EQ(a, b);  // misaligned reads of subbands 0 and 1 would change every later slot
}

TEST(FrameListLayer1, AboveTheBoundOneSampleServesBothChannelsWithTheirOwnFactors) {
  Layer1Frame frame;
  frame.mode = 1;
  frame.mode_extension = 1;  // bound 8
  frame.allocation[0][10] = 6;
  frame.scale_factor[0][10] = 5;
  frame.scale_factor[1][10] = 8;  // three steps of 2^(-1/3): half the left channel's factor
  // Codes stay below 127, which fits the 7 bits of allocation 6; only channel 0's code is written,
  // because subband 10 lies above the bound.
  frame.code = [](int slot, int, int) { return static_cast<uint32_t>((slot * 37 + 11) % 127); };

  const std::vector<int16_t> pcm = decode_three(frame);
  ASSERT_EQ(pcm.size(), 3u * 384 * 2);
  int loudest = 0;
  for (size_t i = 0; i < pcm.size(); i += 2) {
    loudest = std::max(loudest, std::abs(pcm[i]));
    // The channels share one sample, so the right channel should follow the left at half its
    // level, within one step of rounding.
    EXPECT_NEAR(pcm[i + 1], pcm[i] / 2.0, 1.0) << "sample " << i / 2;
  }
  EXPECT_GT(loudest, 1000);
}

TEST(FrameListLayer1, FullScaleClipsTo32767AndMinus32768) {
  Layer1Frame frame;
  // Allocation 14 gives 15-bit codes, so 32767 is the largest code and 0 the smallest.
  frame.allocation[0][0] = 14;
  frame.scale_factor[0][0] = 0;
  // Slots 0–2 and 6–8 carry the top code, and slots 3–5 and 9–11 carry the bottom code, so the
  // output swings between both limits.
  frame.code = [](int slot, int, int) { return (slot / 3) % 2 ? 0u : 32767u; };
  const std::vector<int16_t> pcm = decode_three(frame);
  EXPECT_EQ(*std::max_element(pcm.begin(), pcm.end()), 32767);
  EXPECT_EQ(*std::min_element(pcm.begin(), pcm.end()), -32768);
}

// Every record gives 4608 bytes: 1152 stereo samples of a 44100 Hz Layer II stream.
TEST(FrameListDecode, CopiesAFrameOnlyWhileWrittenPlusItsSizeStaysBelowTheBuffer) {
  const std::vector<Mp3FrameRecord> records = corpus_records("l2-fl11.bit");
  ASSERT_GE(records.size(), 5u);
  // Five frames make 5 × 4608 = 23040 bytes. With a buffer of 23040, the fifth frame would bring
  // the written count level with the buffer, so the call fails; with one byte more, all five
  // frames fit.
  for (const auto& [out_size, expected] : {std::pair{23040, -1}, std::pair{23041, 23040}}) {
    auto decoder = std::make_unique<FrameListDecoder>();
    ASSERT_EQ(mp3fl_start(*decoder, 0, &records[0]), 0);
    std::vector<uint8_t> pcm(static_cast<size_t>(out_size));
    EXPECT_EQ(mp3fl_decode(*decoder, 0, records.data(), 5, pcm.data(), out_size), expected)
        << "out_size " << out_size;
    // Even a failing call leaves the four frames it did copy in the buffer.
    EXPECT_TRUE(std::any_of(pcm.begin(), pcm.begin() + 4 * 4608, [](uint8_t b) { return b != 0; }));
  }
}

TEST(FrameListDecode, SlotsOutsideZeroToElevenAreRefused) {
  const std::vector<Mp3FrameRecord> records = corpus_records("l2-fl11.bit");
  auto decoder = std::make_unique<FrameListDecoder>();
  uint8_t pcm[4609];
  // Out-of-range slots come back from reset and release as the slot number itself, and from start
  // and decode as -1.
  EXPECT_EQ(mp3fl_reset(*decoder, 12), 12);
  EXPECT_EQ(mp3fl_reset(*decoder, -1), -1);
  // The overloads without a decoder argument act on the process decoder.
  EXPECT_EQ(mp3fl_reset(12), 12);
  EXPECT_EQ(mp3fl_release(*decoder, 12), 12);
  EXPECT_EQ(mp3fl_start(*decoder, 12, &records[0]), -1);
  EXPECT_EQ(mp3fl_decode(*decoder, 12, &records[0], 1, pcm, sizeof pcm), -1);
  EXPECT_EQ(mp3fl_reset(*decoder, 11), 0);
  EXPECT_EQ(mp3fl_start(*decoder, 11, &records[0]), 0);
  // One Layer II frame fills 4608 bytes, which stays below the 4609-byte buffer.
  EXPECT_EQ(mp3fl_decode(*decoder, 11, &records[0], 1, pcm, sizeof pcm), 4608);
  EXPECT_EQ(mp3fl_decode(*decoder, 11, &records[0], 0, pcm, sizeof pcm), 0);
  EXPECT_EQ(mp3fl_release(*decoder, 11), 0);
  EXPECT_EQ(mp3fl_decode(*decoder, 11, &records[0], 1, pcm, sizeof pcm), -1);  // released
}

TEST(FrameListDecode, TheProcessDecoderRunsSlotZero) {
  const std::vector<Mp3FrameRecord> records = corpus_records("l1-fl4.bit");
  std::vector<uint8_t> pcm(30000);
  EXPECT_EQ(mp3fl_reset(0), 0);
  ASSERT_EQ(mp3fl_start(0, &records[0]), 0);
  EXPECT_EQ(mp3fl_decode(0, records.data(), 10, pcm.data(), 30000), 10 * 384 * 2);
  EXPECT_EQ(mp3fl_release(0), 0);
}

TEST(FrameListDecode, AFrameTheRunCannotDecodeFailsTheCall) {
  const std::vector<Mp3FrameRecord> layer1 = corpus_records("l1-fl2.bit");
  const std::vector<Mp3FrameRecord> layer2 = corpus_records("l2-fl11.bit");
  Mp3FrameRecord too_long{};  // Layer II, 384 kbit/s at 32000 Hz: 1728 bytes
  const uint8_t header[] = {0xFF, 0xFD, 0xE8, 0x00};
  std::memcpy(too_long.frame, header, 4);
  Mp3FrameRecord no_sync = layer2[1];
  no_sync.frame[0] = 0x7F;

  for (const Mp3FrameRecord& bad : {layer1[1], too_long, no_sync}) {
    auto decoder = std::make_unique<FrameListDecoder>();
    ASSERT_EQ(mp3fl_start(*decoder, 0, &layer2[0]), 0);
    const Mp3FrameRecord batch[] = {layer2[0], bad, layer2[2]};
    // The buffer holds all three frames, so only the bad record can fail the call.
    std::vector<uint8_t> pcm(3 * 4608 + 1);
    EXPECT_EQ(mp3fl_decode(*decoder, 0, batch, 3, pcm.data(), static_cast<int>(pcm.size())), -1);
    // After a failing call the same slot still decodes the next frame.
    EXPECT_EQ(mp3fl_decode(*decoder, 0, &layer2[3], 1, pcm.data(), 4609), 4608);  // goes on
  }
}

// A described four-byte header, and whether start should give 0 or -1 for it.
struct StartCase {
  const char* what;
  uint8_t header[4];
  int result;
};

class FrameListStart : public testing::TestWithParam<StartCase> {};

TEST_P(FrameListStart, FailsSoundlyOnAFirstFrameItCannotDecode) {
  const StartCase& c = GetParam();
  // Everything after the header is zero, so only the header decides the result.
  Mp3FrameRecord record{};
  std::memcpy(record.frame, c.header, 4);
  auto decoder = std::make_unique<FrameListDecoder>();
  EXPECT_EQ(mp3fl_start(*decoder, 0, &record), c.result) << c.what;
}

// MPEG-1 Layer II forbids some pairs of bitrate and mode, as in the not-allowed cases; the other
// failures are a broken sync, bitrate index 0 or 15, sampling-frequency index 3 and layer code 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, FrameListStart,
    testing::Values(
        StartCase{"Layer II stereo 224 kbit/s 44100 Hz", {0xFF, 0xFD, 0xB0, 0x00}, 0},
        StartCase{"Layer II stereo 32 kbit/s: not allowed", {0xFF, 0xFD, 0x10, 0x00}, -1},
        StartCase{"Layer II stereo 80 kbit/s: not allowed", {0xFF, 0xFD, 0x50, 0x00}, -1},
        StartCase{"Layer II mono 224 kbit/s 48000 Hz: not allowed", {0xFF, 0xFD, 0xB4, 0xC0}, -1},
        StartCase{"Layer II mono 32 kbit/s 32000 Hz", {0xFF, 0xFD, 0x18, 0xC0}, 0},
        StartCase{"MPEG-2 Layer II stereo 8 kbit/s", {0xFF, 0xF5, 0x14, 0x00}, 0},
        StartCase{"MPEG-2.5 Layer III mono 8000 Hz", {0xFF, 0xE3, 0x48, 0xC0}, 0},
        StartCase{"no sync", {0xFF, 0x7B, 0x90, 0x00}, -1},
        StartCase{"bitrate index 0 (free format)", {0xFF, 0xFB, 0x00, 0x00}, -1},
        StartCase{"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x00}, -1},
        StartCase{"sampling-frequency index 3", {0xFF, 0xFB, 0x9C, 0x00}, -1},
        StartCase{"layer code 0", {0xFF, 0xF9, 0x90, 0x00}, -1}));

// Where the VBR tag is looked for, and what it gives. The frames are MPEG-2 Layer III mono at
// 64 kbit/s and 22050 Hz (208 bytes, side information 9 bytes), MPEG-1 Layer III stereo at
// 128 kbit/s and 44100 Hz (417 bytes, 32 bytes) and MPEG-1 Layer II with a CRC word.
struct TagCase {
  // The case's label, the frame header, the offset where the tag is written, the tag name, the
  // Xing flags, whether reading should succeed, and the frame and byte counts expected.
  const char* what;
  std::vector<uint8_t> header;
  size_t at;
  const char* name;
  uint32_t flags;
  bool accepted;
  uint32_t frames;
  uint32_t bytes;
};

// A 600-byte zero frame with the header at its start and an 18-byte tag at the case's offset.
std::vector<uint8_t> tagged_frame(const TagCase& c) {
  std::vector<uint8_t> frame(600, 0);
  std::copy(c.header.begin(), c.header.end(), frame.begin());
  BitWriter tag;
  // The four name characters, read as one big-endian word, come out in their own order.
  tag.put(read_be32(reinterpret_cast<const uint8_t*>(c.name)), 32);
  if (std::string(c.name) == "Xing")
    tag.put(c.flags, 32).put(1000, 32).put(123456, 32);
  else
    tag.put(0, 32).put(0, 16).put(123456, 32).put(1000, 32);  // VBRI: bytes at 10, frames at 14
  // The Xing fields take 16 bytes and the VBRI fields 18; padding makes both 18.
  const std::vector<uint8_t> bytes = tag.bytes(18);
  std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<long>(c.at));
  return frame;
}

class FrameListTag : public testing::TestWithParam<TagCase> {};

TEST_P(FrameListTag, IsFoundAtItsOnePlace) {
  const TagCase& c = GetParam();
  FrameListStream stream;
  const std::vector<uint8_t> frame = tagged_frame(c);
  ASSERT_EQ(read_frame_list_stream(frame.data(), {}, stream), c.accepted) << c.what;
  EXPECT_EQ(stream.vbr_frames, c.frames) << c.what;
  EXPECT_EQ(stream.vbr_bytes, c.bytes) << c.what;
  // When a tag gives a frame count, the stream's bitrate is expected to read 0.
  if (c.accepted && c.frames) {
    EXPECT_EQ(stream.bitrate, 0) << c.what;
  }
}

const std::vector<uint8_t> kMpeg2Mono = {0xFF, 0xF3, 0x80, 0xC0};
const std::vector<uint8_t> kMpeg1Stereo = {0xFF, 0xFB, 0x90, 0x00};
// The second byte's last bit is 0, which means a CRC is present, so the two CRC bytes push the tag
// to offset 6.
const std::vector<uint8_t> kLayer2Crc = {0xFF, 0xFC, 0xB0, 0x00};

// A tag counts only right after the side information (4 + 9 for MPEG-2 mono, 4 + 32 for MPEG-1
// stereo). Anywhere else the frame is still accepted, but no counts come out. A Xing tag with
// flags 0 is refused.
INSTANTIATE_TEST_SUITE_P(
    Tags, FrameListTag,
    testing::Values(
        TagCase{"Xing at 4 + 9, MPEG-2 mono", kMpeg2Mono, 13, "Xing", 3, true, 1000, 123456},
        TagCase{"Xing with only the byte flag", kMpeg2Mono, 13, "Xing", 2, true, 1000, 123456},
        TagCase{"Xing with flags 0", kMpeg2Mono, 13, "Xing", 0, false, 0, 0},
        TagCase{"Xing at 4 + 17 is not where MPEG-2 mono keeps it", kMpeg2Mono, 21, "Xing", 3, true,
                0, 0},
        TagCase{"VBRI at 36 of an MPEG-2 frame", kMpeg2Mono, 36, "VBRI", 0, true, 0, 0},
        TagCase{"VBRI at 4 + 9, MPEG-2 mono", kMpeg2Mono, 13, "VBRI", 0, true, 1000, 123456},
        TagCase{"Xing at 4 + 32, MPEG-1 stereo", kMpeg1Stereo, 36, "Xing", 1, true, 1000, 123456},
        TagCase{"Xing behind a Layer II CRC word", kLayer2Crc, 6, "Xing", 1, true, 1000, 123456}));

TEST(FrameListTagFrame, GivesNoPcmAndRejectedTagsFailTheCall) {
  const TagCase xing{"", kMpeg2Mono, 13, "Xing", 3, true, 0, 0};
  const TagCase empty_flags{"", kMpeg2Mono, 13, "Xing", 0, false, 0, 0};
  const Mp3FrameRecord tag_frame = make_record(tagged_frame(xing));
  std::vector<uint8_t> plain_bytes = tagged_frame(xing);
  // With all bytes after the header zeroed, the frame carries no tag and only silent side
  // information.
  std::fill(plain_bytes.begin() + 4, plain_bytes.end(), 0);  // silent side information
  const Mp3FrameRecord plain = make_record(plain_bytes);

  auto decoder = std::make_unique<FrameListDecoder>();
  ASSERT_EQ(mp3fl_start(*decoder, 0, &tag_frame), 0);
  std::vector<uint8_t> pcm(4 * 1152 + 1);
  const Mp3FrameRecord run[] = {tag_frame, plain, plain};
  // The tag frame gives no PCM, and each plain MPEG-2 frame gives 576 two-byte samples, so two of
  // them give 2 × 1152 bytes.
  EXPECT_EQ(mp3fl_decode(*decoder, 0, run, 3, pcm.data(), static_cast<int>(pcm.size())), 2 * 1152);
  const Mp3FrameRecord rejected = make_record(tagged_frame(empty_flags));
  EXPECT_EQ(mp3fl_decode(*decoder, 0, &rejected, 1, pcm.data(), static_cast<int>(pcm.size())), -1);
  // A refused tag also fails start, on a fresh slot.
  EXPECT_EQ(mp3fl_start(*decoder, 1, &rejected), -1);
}

TEST(FrameListMainData, CompactsOnceTheWritePositionReaches6693) {
  auto buffer = std::make_unique<FrameListMainData>();
  std::vector<uint8_t> data(1500);
  // Asks for 200 bytes behind new data when only 100 are held, so the call gives -1; the 100 bytes
  // are still stored, as the start of 100 for the next call shows.
  EXPECT_EQ(append_main_data(*buffer, data.data(), 100, 200), -1);  // not there yet
  int expected_start = 100;
  uint8_t fill = 1;
  // Each append with no look-back returns the old write position. Starting from 100, steps of 1500
  // reach 7600 after five appends, which is past the threshold.
  while (buffer->write_position < FrameListMainData::kCompactAt) {
    std::fill(data.begin(), data.end(), fill++);
    EXPECT_EQ(append_main_data(*buffer, data.data(), 1500, 0), expected_start);
    expected_start += 1500;
  }
  // Keeps the last 511 bytes, to check that compaction keeps them.
  const std::vector<uint8_t> tail(buffer->bytes + buffer->write_position - 511,
                                  buffer->bytes + buffer->write_position);
  std::fill(data.begin(), data.end(), 0xEE);
  // Once past the threshold, an append that keeps 511 bytes moves them to the front, places the
  // new data after them, and returns start 0.
  EXPECT_EQ(append_main_data(*buffer, data.data(), 1500, 511), 0);
  EXPECT_EQ(buffer->write_position, 511 + 1500);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), buffer->bytes));
  EXPECT_EQ(buffer->bytes[511], 0xEE);
}

TEST(FrameListSynthesisFamily, EightBitAndTwoToOneFollowTheFullRateOutput) {
  std::vector<Mp3FrameRecord> records = corpus_records("l2-fl11.bit");
  records.resize(12);
  const std::vector<int16_t> full = join_frames(decode_each_frame(records));
  // Twelve stereo Layer II frames of 1152 samples each.
  ASSERT_EQ(full.size(), 12u * 1152 * 2);

  FrameListParameters eight_bit;
  eight_bit.eight_bit = true;
  std::vector<uint8_t> bytes;
  for (const auto& frame : decode_each_frame(records, eight_bit))
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  ASSERT_EQ(bytes.size(), full.size());
  // Eight-bit output is the top byte plus 128; for example, -300 >> 8 is -2, which gives 126.
  for (size_t i = 0; i < full.size(); ++i) ASSERT_EQ(bytes[i], (full[i] >> 8) + 128) << i;

  FrameListParameters mono;
  mono.mono = true;
  const std::vector<int16_t> folded = join_frames(decode_each_frame(records, mono));
  ASSERT_EQ(folded.size(), full.size() / 2);
  for (size_t i = 0; i < folded.size(); ++i) {
    ASSERT_NEAR(folded[i], (full[2 * i] + full[2 * i + 1]) / 2.0, 1.0) << i;
  }
}

// A 1000 Hz tone lies in subband 1: at half and quarter rate the output is the full-rate output
// taken every second or fourth sample while the tone is steady (after the first frame, before
// the last).
TEST(FrameListSynthesisFamily, ReducedRatesKeepTheLowSubbands) {
  // One second at 48000 Hz, with 48 samples a period, makes a 1000 Hz tone at amplitude 12000.
  std::vector<int16_t> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * i / 48));
  const std::vector<Mp3FrameRecord> records =
      cut_frame_records(encode_with("twolame --quiet -b 96 -m m", tone, 48000, 1));
  const std::vector<int16_t> full = join_frames(decode_each_frame(records));
  for (int shift : {1, 2}) {
    FrameListParameters reduced;
    reduced.down_shift = shift;
    const std::vector<std::vector<uint8_t>> frames = decode_each_frame(records, reduced);
    // A Layer II mono frame gives 1152 two-byte samples, so halving or quartering the rate halves
    // or quarters the 2304 bytes.
    EXPECT_EQ(frames[0].size(), 2304u >> shift);
    const std::vector<int16_t> pcm = join_frames(frames);
    ASSERT_EQ(pcm.size(), full.size() >> shift);
    // Skips the first and last frames' worth of reduced samples and checks the rest against every
    // 2^shift-th full-rate sample.
    for (size_t i = 1152 >> shift; i + (1152 >> shift) < pcm.size(); ++i) {
      ASSERT_NEAR(pcm[i], full[i << shift], 4) << "shift " << shift << " sample " << i;
    }
  }
}

// The tool cuts the stream into records and decodes them in batches, as the programs do.
TEST(Mp3decTool, DecodesWithTheFrameListDecoder) {
  const std::string corpus = std::string(SORVEX_CORPUS_DIR) + "/mp3-conformance/";
  const std::string out = testing::TempDir() + "frame_list_tool.pcm";
  const std::string tool = std::string(SORVEX_BIN_DIR) + "/mp3dec_tool --decoder frame-list ";
  // The tool writes raw PCM to the output file, and its error output is thrown away.
  ASSERT_EQ(std::system((tool + corpus + "l2-fl13.bit " + out + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(as_samples(read_bytes(out)), join_frames(decode_each_frame(corpus_records("l2-fl13.bit"))));
  // A file that is not an MPEG stream makes the tool exit with status 2.
  EXPECT_EQ(WEXITSTATUS(std::system((tool + corpus + "MANIFEST.md " + out + " 2>/dev/null").c_str())), 2);
  std::remove(out.c_str());
}

}  // namespace
