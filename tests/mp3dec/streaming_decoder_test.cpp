// The streaming decoder's interface and its handling of awkward input: status codes and texts,
// handles, the input ring, sync search, buffer sizes, the reservoir, damaged frames, and the
// output options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mp3_fixtures.h"
#include "mp3dec/frame_header.h"
#include "mp3dec/side_info.h"
#include "mp3dec/streaming_decoder.h"
#include "mp3dec/whole_stream.h"

namespace {

// One MPEG-1 frame of output at full settings: 1152 samples x 2 channels x 2 bytes.
constexpr int kStereoFrameBytes = 4608;

// A few seconds of lame-made MPEG-1 joint stereo at 128 kbit/s, made once.
const std::vector<uint8_t>& stereo_stream() {
  // The static local makes lame run only once per test process; every test that calls this shares
  // the same bytes.
  static const std::vector<uint8_t> mp3 = encode_with_lame(test_signal(44100, 2, 2.0), 44100, 2, "-m j -b 128");
  return mp3;
}

// Walks headers back to back, advancing by each frame's length. It stops at the first word that is
// not a valid header, or when fewer than four bytes remain. Junk before the first frame therefore
// gives an empty list.
std::vector<size_t> frame_offsets(const std::vector<uint8_t>& mp3) {
  std::vector<size_t> offsets;
  size_t pos = 0;
  while (pos + 4 <= mp3.size()) {
    // The first byte is widened to uint32_t so that shifting it by 24 cannot overflow a signed
    // int. The other bytes are promoted to int, where shifts of 16 or less fit.
    uint32_t word = (uint32_t{mp3[pos]} << 24) | (mp3[pos + 1] << 16) | (mp3[pos + 2] << 8) | mp3[pos + 3];
    FrameHeader header;
    if (!decode_streaming_header(word, header)) break;
    offsets.push_back(pos);
    pos += static_cast<size_t>(streaming_frame_bits(header) / 8);
  }
  return offsets;
}

// The decode result is ignored, so the offset must already be known to start a frame, such as one
// from frame_offsets.
FrameHeader header_at(const std::vector<uint8_t>& mp3, size_t offset) {
  uint32_t word = (uint32_t{mp3[offset]} << 24) | (mp3[offset + 1] << 16) | (mp3[offset + 2] << 8) | mp3[offset + 3];
  FrameHeader header;
  decode_streaming_header(word, header);
  return header;
}

SideInfo side_info_at(const std::vector<uint8_t>& mp3, size_t offset) {
  FrameHeader header = header_at(mp3, offset);
  // Side information follows the 4-byte header, plus 2 CRC bytes when the frame is protected, so
  // reading begins 32 or 48 bits in.
  BitReader reader = make_bit_reader(mp3.data() + offset, mp3.size() - offset, (has_crc(header) ? 6 : 4) * 8);
  SideInfo side;
  read_side_info(reader, header, SideInfoRules{}, side);
  return side;
}

// Overwrites `bits` bits at bit `position` of `bytes` with `value`.
void put_bits(uint8_t* bytes, size_t position, int bits, uint32_t value) {
  for (int i = 0; i < bits; ++i) {
    size_t bit = position + static_cast<size_t>(i);
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
    if ((value >> (bits - 1 - i)) & 1) {
      bytes[bit / 8] |= mask;
    } else {
      bytes[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

// Opens a handle on construction and closes it on destruction. feed returns -1 if the call never
// set the consumed count. decode fills the buffer with 0xAA first, so bytes the decoder did not
// write stay visible.
struct Decoder {
  Mp3Handle* handle = nullptr;
  explicit Decoder(int downShift = 0, int eightBit = 0, int mono = 0) {
    EXPECT_EQ(mp3dec_open(&handle, downShift, eightBit, mono, 1), kSscSuccess);
  }
  ~Decoder() { mp3dec_close(handle); }
  int32_t feed(const uint8_t* data, int32_t length) {
    int32_t consumed = -1;
    EXPECT_EQ(mp3dec_feed(handle, data, length, &consumed), kSscSuccess);
    return consumed;
  }
  Mp3Ssc decode(std::vector<uint8_t>& pcm, int32_t size, int32_t& produced) {
    pcm.assign(static_cast<size_t>(size), 0xAA);
    return mp3dec_decode(handle, pcm.data(), size, &produced);
  }
};

// The table ends at an entry with a null text. The ASSERT_LT stops the loop before it indexes past
// `expected` if the table is longer. Each entry is also checked through the lookup function.
TEST(StatusCodes, TableHoldsEveryCodeWithItsTextInOrder) {
  const Mp3SscText expected[] = {
      {0x00000000, "(Mp3Ssc) success: no error"},
      {0xC0000001, "(Mp3Ssc) error: at least one parameter is wrong"},
      {0xC0000002, "(Mp3Ssc) error: not enough memory"},
      {0xC0000003, "(Mp3Ssc) error: invalid handle"},
      {0x80010001, "(Mp3Ssc) error: I/O - generic error"},
      {0x80010002, "(Mp3Ssc) error: I/O - open failed"},
      {0x80010003, "(Mp3Ssc) error: I/O - close failed"},
      {0x80010004, "(Mp3Ssc) error: I/O - read error"},
      {0x41010001, "(Mp3Ssc) info: Decoder - CRC error"},
      {0x41010002, "(Mp3Ssc) info: Decoder - not enough main data present"},
      {0xC1010001, "(Mp3Ssc) error: Decoder - generic error"},
      {0xC1010002, "(Mp3Ssc) error: Decoder - wrong MPEG layer"},
      {0xC1010003, "(Mp3Ssc) error: Decoder - buffer is too small"},
      {0x81010001, "(Mp3Ssc) warning: Decoder - sync searched"},
      {0x81010002, "(Mp3Ssc) warning: Decoder - sync lost"},
      {0x81010003, "(Mp3Ssc) warning: Decoder - sync need data"},
      {0x81010004, "(Mp3Ssc) warning: Decoder - sync eof"},
  };
  size_t i = 0;
  for (; kMp3SscTexts[i].text; ++i) {
    ASSERT_LT(i, std::size(expected));
    EXPECT_EQ(kMp3SscTexts[i].code, expected[i].code);
    EXPECT_STREQ(kMp3SscTexts[i].text, expected[i].text);
    EXPECT_EQ(mp3_ssc_text(expected[i].code), expected[i].text);
  }
  EXPECT_EQ(i, std::size(expected));
  // Codes not in the table get a generic text that includes the code in hexadecimal.
  EXPECT_EQ(mp3_ssc_text(0x12345678), "(Mp3Ssc) unknown SSC (0x12345678)");
  EXPECT_STREQ(kMp3decInvalidHandleText, "(mp3dec) error: invalid handle");
}

// The two informational codes, for a CRC error and for missing main data, still come with a frame
// of output. The need-data warning and the too-small-buffer error come with none.
TEST(StatusCodes, SeverityTellsWhetherPcmWasProduced) {
  EXPECT_TRUE(ssc_produced_pcm(kSscSuccess));
  EXPECT_TRUE(ssc_produced_pcm(kSscCrcError));
  EXPECT_TRUE(ssc_produced_pcm(kSscNoMainData));
  EXPECT_FALSE(ssc_produced_pcm(kSscSyncNeedData));
  EXPECT_FALSE(ssc_produced_pcm(kSscBufferTooSmall));
}

TEST(Handle, InvalidHandlesAndParametersAreRejected) {
  EXPECT_EQ(mp3dec_open(nullptr, 0, 0, 0, 1), kSscBadParameter);
  Mp3Handle* handle = reinterpret_cast<Mp3Handle*>(0x1);
  // The handle is preset to a non-null value to show that a failed open writes nullptr back. A
  // downShift of 3 is out of range.
  EXPECT_EQ(mp3dec_open(&handle, 3, 0, 0, 1), kSscBadParameter);
  EXPECT_EQ(handle, nullptr);

  // This struct's first field is a magic number that differs from the decoder's, so calls can
  // reject it as a handle.
  struct {
    uint32_t magic = 0x00726970;  // not the decoder's
    void* decoder = nullptr;
  } forged;
  auto* wrong = reinterpret_cast<Mp3Handle*>(&forged);
  int32_t consumed = 0;
  uint8_t byte = 0;
  EXPECT_EQ(mp3dec_close(wrong), kSscBadHandle);
  EXPECT_EQ(mp3dec_close(nullptr), kSscBadHandle);
  EXPECT_EQ(mp3dec_feed(wrong, &byte, 1, &consumed), kSscBadHandle);
  EXPECT_EQ(mp3dec_decode(nullptr, &byte, 1, nullptr), kSscBadHandle);

  Decoder decoder;
  // A valid handle with a null consumed-count pointer is a parameter error, not a handle error.
  EXPECT_EQ(mp3dec_feed(decoder.handle, &byte, 1, nullptr), kSscBadParameter);
}

// Nothing is decoded in between, so the first feed fills the 8192-byte ring and the second finds
// it full. Zero and negative lengths take nothing.
TEST(Feed, TheRingTakesAtMost8192Bytes) {
  std::vector<uint8_t> data(10000, 0x55);
  Decoder decoder;
  EXPECT_EQ(decoder.feed(data.data(), 10000), 8192);
  EXPECT_EQ(decoder.feed(data.data(), 10000), 0);
  EXPECT_EQ(decoder.feed(data.data(), 0), 0);
  EXPECT_EQ(decoder.feed(data.data(), -5), 0);
}

// A decoder with no input reports a sync search, not a need for data. Feeding up to offsets[2]
// gives exactly two whole frames.
TEST(Sync, EmptyDecoderSearchesBeforeTheFirstFrameAndNeedsDataAfterIt) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  std::vector<size_t> offsets = frame_offsets(mp3);
  Decoder decoder;
  std::vector<uint8_t> pcm;
  int32_t produced = -1;
  EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscSyncSearched);
  EXPECT_EQ(produced, 0);
  // Two frames: the second confirms the first; the second then decodes as the last frame.
  decoder.feed(mp3.data(), static_cast<int32_t>(offsets[2]));
  EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscSuccess);
  EXPECT_EQ(produced, kStereoFrameBytes);
  EXPECT_TRUE(ssc_produced_pcm(decoder.decode(pcm, kStereoFrameBytes, produced)));
  EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscSyncNeedData);
  EXPECT_EQ(produced, 0);
}

// A chunk size of 100 makes the junk and the first frame arrive over several feeds.
TEST(Sync, JunkAndBitOffsetsBeforeTheFirstFrameAreSkipped) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  WholeStreamResult clean = decode_whole_stream(mp3, WholeStreamOptions{});

  std::vector<uint8_t> junk = {0x12, 0xFF, 0xE3};
  junk.insert(junk.end(), mp3.begin(), mp3.end());
  WholeStreamOptions small;
  small.chunkBytes = 100;
  WholeStreamResult afterJunk = decode_whole_stream(junk, small);
  EXPECT_EQ(afterJunk.pcm, clean.pcm);

  // The whole stream three bits late: the search tries every bit position.
  std::vector<uint8_t> shifted(mp3.size() + 1, 0);
  for (size_t i = 0; i < mp3.size(); ++i) {
    shifted[i] |= static_cast<uint8_t>(mp3[i] >> 3);
    shifted[i + 1] |= static_cast<uint8_t>(mp3[i] << 5);
  }
  EXPECT_EQ(decode_whole_stream(shifted, WholeStreamOptions{}).pcm, clean.pcm);
}

TEST(Sync, FirstCallsReportSearchedUntilAHeaderAndItsSuccessorArrive) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  std::vector<uint8_t> input = {0x00, 0x01, 0x02};
  input.insert(input.end(), mp3.begin(), mp3.end());
  // Sync is confirmed only once the next frame's header is complete: 3 junk bytes, plus the offset
  // of frame 1, plus its 4 header bytes.
  size_t secondHeaderEnd = 3 + frame_offsets(mp3)[1] + 4;
  Decoder decoder;
  std::vector<uint8_t> pcm;
  int32_t produced = 0;
  size_t fed = 0;
  Mp3Ssc status = kSscSyncSearched;
  while (status == kSscSyncSearched) {
    // Feeding 50 bytes per call pins down the point where the status changes to within one feed.
    fed += static_cast<size_t>(decoder.feed(input.data() + fed, 50));
    status = decoder.decode(pcm, kStereoFrameBytes, produced);
    if (status == kSscSyncSearched) {
      EXPECT_LT(fed, secondHeaderEnd);
    }
  }
  EXPECT_EQ(status, kSscSuccess);
  EXPECT_GE(fed, secondHeaderEnd);
}

TEST(Sync, ChangeOfSamplingFrequencyLosesSyncOnceThenDecodesTheNewStream) {
  const std::vector<uint8_t>& first = stereo_stream();
  std::vector<uint8_t> second = encode_with_lame(test_signal(32000, 2, 1.0), 32000, 2, "-m s -b 96");
  std::vector<uint8_t> joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  WholeStreamResult result = decode_whole_stream(joined, WholeStreamOptions{});
  EXPECT_EQ(result.syncLosses, 1);
  // The first stream's last frame is followed by a foreign header and is dropped.
  EXPECT_EQ(result.frames, static_cast<int32_t>(frame_offsets(first).size() - 1 + frame_offsets(second).size()));
  EXPECT_EQ(result.info.sampleRate, 32000);
}

TEST(Sync, ChunkSizeDoesNotChangeTheOutput) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  WholeStreamResult whole = decode_whole_stream(mp3, WholeStreamOptions{});
  EXPECT_EQ(whole.frames, static_cast<int32_t>(frame_offsets(mp3).size()));  // the last frame too
  // The sizes run from single bytes, through about one frame, to the ring's capacity and beyond
  // the whole stream.
  for (int chunk : {1, 7, 418, 8192, 100000}) {
    WholeStreamOptions options;
    options.chunkBytes = chunk;
    EXPECT_EQ(decode_whole_stream(mp3, options).pcm, whole.pcm) << "chunk " << chunk;
  }
}

TEST(Output, TooSmallABufferLeavesTheFrameForTheNextCall) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  Decoder decoder;
  decoder.feed(mp3.data(), 8192);
  std::vector<uint8_t> pcm;
  int32_t produced = -1;
  EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes - 1, produced), kSscBufferTooSmall);
  EXPECT_EQ(produced, 0);
  // The frame the failed call left behind decodes on the retry and matches the first frame of a
  // whole-stream decode byte for byte.
  EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscSuccess);
  EXPECT_EQ(produced, kStereoFrameBytes);
  std::vector<uint8_t> expected(decode_whole_stream(mp3, WholeStreamOptions{}).pcm);
  expected.resize(kStereoFrameBytes);
  EXPECT_EQ(pcm, expected);
}

TEST(Output, StreamInformationDescribesTheLastFrame) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  Decoder decoder;
  decoder.feed(mp3.data(), 8192);
  std::vector<uint8_t> pcm;
  int32_t produced = 0;
  ASSERT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscSuccess);
  Mp3StreamInfo info;
  ASSERT_EQ(mp3dec_get_info(decoder.handle, &info), kSscSuccess);
  EXPECT_EQ(info.layer, 3);
  EXPECT_EQ(info.versionIndex, 0);
  EXPECT_EQ(info.bitrate, 128000);
  // 128 kbit/s frames at 44100 Hz hold 144 x 128000 / 44100 = 417.96 bytes, so frames are 417
  // bytes or 418 with padding. Each frame lasts 1152 / 44100 s = 26.122 ms.
  EXPECT_EQ(info.bitrateIndex, 9);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.outputChannels, 2);
  EXPECT_EQ(info.outputSampleRate, 44100);
  EXPECT_EQ(info.outputBitsPerSample, 16);
  EXPECT_TRUE(info.frameBits == 417 * 8 || info.frameBits == 418 * 8) << info.frameBits;
  EXPECT_NEAR(info.frameMilliseconds, 26.122f, 0.001f);
  EXPECT_FALSE(info.crcError);
  EXPECT_FALSE(info.missingMainData);
}

// Each of downShift 1, mono and eight-bit halves the 4608 bytes, and downShift 2 quarters them.
// The MPEG-2 mono stream at 22050 Hz has 576 samples x 1 channel x 2 bytes = 1152.
TEST(Output, FrameSizesFollowChannelsRateAndSampleWidth) {
  const std::vector<uint8_t>& stereo = stereo_stream();
  std::vector<uint8_t> lsfMono = encode_with_lame(test_signal(22050, 1, 0.5), 22050, 1, "-m m -b 32");
  struct Case {
    const std::vector<uint8_t>* mp3;
    int downShift, eightBit, mono;
    int32_t bytes;
  } cases[] = {
      {&stereo, 0, 0, 0, 4608}, {&stereo, 1, 0, 0, 2304}, {&stereo, 2, 0, 0, 1152},
      {&stereo, 0, 0, 1, 2304}, {&stereo, 0, 1, 0, 2304}, {&lsfMono, 0, 0, 0, 1152},
  };
  for (const Case& c : cases) {
    Decoder decoder(c.downShift, c.eightBit, c.mono);
    decoder.feed(c.mp3->data(), static_cast<int32_t>(std::min<size_t>(c.mp3->size(), 8192)));
    std::vector<uint8_t> pcm;
    int32_t produced = 0;
    EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscSuccess);
    EXPECT_EQ(produced, c.bytes) << c.downShift << c.eightBit << c.mono;
  }
}

// Amplitude and frequency of a sine: peak value and crossings of zero per second.
struct SineShape {
  int peak = 0;
  double crossingsPerSecond = 0;
};

// Skips the first quarter, then looks only at the first channel: it tracks the largest magnitude
// and counts sign changes between neighbouring samples, with zero counted as positive. The
// remaining samples divided by channels and rate give the seconds covered. For example, a 1 kHz
// sine crosses zero 2000 times a second.
SineShape sine_shape(const std::vector<int16_t>& samples, int channels, int rate) {
  SineShape shape;
  size_t start = samples.size() / 4;  // past the encoder's start-up
  int crossings = 0;
  for (size_t i = start + static_cast<size_t>(channels); i < samples.size(); i += static_cast<size_t>(channels)) {
    shape.peak = std::max(shape.peak, std::abs(int{samples[i]}));
    if ((samples[i] >= 0) != (samples[i - static_cast<size_t>(channels)] >= 0)) ++crossings;
  }
  shape.crossingsPerSecond = crossings * static_cast<double>(rate * channels) / static_cast<double>(samples.size() - start);
  return shape;
}

TEST(Output, HalfAndQuarterRateKeepTheSignal) {
  std::vector<int16_t> sine(44100 * 2);
  // The sample index i / 2 makes both interleaved channels carry the same sine.
  for (size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000 * (i / 2) / 44100.0));
  std::vector<uint8_t> mp3 = encode_with_lame(sine, 44100, 2, "-m s -b 192");
  SineShape full = sine_shape(as_samples(decode_whole_stream(mp3, {}).pcm), 2, 44100);
  // 1 kHz stays below half of both reduced rates (11025 and 5512.5 Hz), so the peak and the
  // crossing rate should survive.
  for (int shift : {1, 2}) {
    WholeStreamOptions options;
    options.downShift = shift;
    WholeStreamResult result = decode_whole_stream(mp3, options);
    EXPECT_EQ(result.info.outputSampleRate, 44100 >> shift);
    SineShape reduced = sine_shape(as_samples(result.pcm), 2, 44100 >> shift);
    EXPECT_NEAR(reduced.peak, full.peak, full.peak * 0.03) << "shift " << shift;
    EXPECT_NEAR(reduced.crossingsPerSecond, 2000, 20) << "shift " << shift;
  }
}

TEST(Output, MonoFoldsBothChannelsIntoTheirAverage) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  std::vector<int16_t> stereo = as_samples(decode_whole_stream(mp3, {}).pcm);
  WholeStreamOptions options;
  options.mono = true;
  WholeStreamResult result = decode_whole_stream(mp3, options);
  EXPECT_EQ(result.info.outputChannels, 1);
  std::vector<int16_t> mono = as_samples(result.pcm);
  ASSERT_EQ(mono.size() * 2, stereo.size());
  int worst = 0;
  for (size_t i = 0; i < mono.size(); ++i) {
    // The average uses integer division, which truncates toward zero, so the tolerance of 2 allows
    // for a different rounding in the decoder.
    int average = (stereo[2 * i] + stereo[2 * i + 1]) / 2;
    worst = std::max(worst, std::abs(mono[i] - average));
  }
  EXPECT_LE(worst, 2);
}

TEST(Output, EightBitSamplesAreTheTopBytesOffsetBy128) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  std::vector<int16_t> wide = as_samples(decode_whole_stream(mp3, {}).pcm);
  WholeStreamOptions options;
  options.eightBit = true;
  WholeStreamResult result = decode_whole_stream(mp3, options);
  EXPECT_EQ(result.info.outputBitsPerSample, 8);
  ASSERT_EQ(result.pcm.size(), wide.size());
  size_t mismatches = 0;
  // For example, 32767 becomes 127 + 128 = 255, -32768 becomes 0, and -1 (shifted to -1) becomes
  // 127.
  for (size_t i = 0; i < wide.size(); ++i) mismatches += result.pcm[i] != static_cast<uint8_t>((wide[i] >> 8) + 128);
  EXPECT_EQ(mismatches, 0u);
}

// Full-scale input overshoots after encoding, so both extremes reach the clip limit. The negative
// limit is -32767, not -32768.
TEST(Output, FullScaleSquareWaveClipsSymmetrically) {
  std::vector<uint8_t> mp3 = encode_with_lame(square_wave(44100, 2, 1.0, 441), 44100, 2, "-m s -b 320");
  std::vector<int16_t> pcm = as_samples(decode_whole_stream(mp3, {}).pcm);
  auto [low, high] = std::minmax_element(pcm.begin(), pcm.end());
  EXPECT_EQ(*high, 32767);
  EXPECT_EQ(*low, -32767);
}

TEST(Reservoir, MissingMainDataAtTheStartGivesOneSilentFrame) {
  const std::vector<uint8_t>& mp3 = stereo_stream();
  std::vector<size_t> offsets = frame_offsets(mp3);
  size_t k = 1;
  while (side_info_at(mp3, offsets[k]).mainDataBegin == 0) ++k;
  Decoder decoder;
  decoder.feed(mp3.data() + offsets[k], 8192);
  std::vector<uint8_t> pcm;
  int32_t produced = 0;
  EXPECT_EQ(decoder.decode(pcm, kStereoFrameBytes, produced), kSscNoMainData);
  EXPECT_EQ(produced, kStereoFrameBytes);
  EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](uint8_t b) { return b == 0; }));
  Mp3StreamInfo info;
  mp3dec_get_info(decoder.handle, &info);
  EXPECT_TRUE(info.missingMainData);
  // The reservoir fills again: within a few frames every frame finds its main data.
  Mp3Ssc status = kSscNoMainData;
  // Up to four more calls are allowed before a frame finds all its main data in the refilled
  // reservoir.
  for (int i = 0; i < 4 && status != kSscSuccess; ++i) status = decoder.decode(pcm, kStereoFrameBytes, produced);
  EXPECT_EQ(status, kSscSuccess);
}

TEST(DamagedFrames, OutOfRangeBigValuesSilenceOnlyTheirGranuleChannel) {
  std::vector<uint8_t> mp3 = encode_with_lame(test_signal(44100, 2, 1.0), 44100, 2, "-m s -b 128");
  std::vector<int16_t> clean = as_samples(decode_whole_stream(mp3, {}).pcm);
  size_t k = 10;
  size_t frame = frame_offsets(mp3)[k];
  // MPEG-1 two channels: main_data_begin 9, private 3, scfsi 8, then part2_3_length 12 bits.
  put_bits(mp3.data() + frame + 4, 32, 9, 289);
  WholeStreamResult damaged = decode_whole_stream(mp3, {});
  EXPECT_EQ(damaged.syncLosses, 0);
  std::vector<int16_t> pcm = as_samples(damaged.pcm);
  ASSERT_EQ(pcm.size(), clean.size());
  // The left channel differs in frame k and, through the synthesis window's history of 16
  // time slots, at the start of frame k + 1.
  size_t frameStart = k * 2304;
  int leftChanged = 0;
  for (size_t i = 0; i < pcm.size(); i += 2) {
    bool inFrame = i >= frameStart && i < frameStart + 2 * 2304;
    EXPECT_EQ(pcm[i + 1], clean[i + 1]) << "right channel, sample " << i / 2;
    if (!inFrame) {
      EXPECT_EQ(pcm[i], clean[i]) << "left channel, sample " << i / 2;
    }
    leftChanged += pcm[i] != clean[i];
    // Stops at the first failure instead of reporting every later sample.
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(leftChanged, 0);
}

TEST(DamagedFrames, CrcMismatchSilencesTheFrameAndEmptiesTheReservoir) {
  std::vector<uint8_t> mp3 = encode_with_lame(test_signal(44100, 2, 1.0), 44100, 2, "-m j -b 128 -p");
  std::vector<size_t> offsets = frame_offsets(mp3);
  // A protection bit of 0 means each frame carries a CRC.
  ASSERT_FALSE(header_at(mp3, offsets[0]).protectionBit);
  WholeStreamResult intact = decode_whole_stream(mp3, {});
  EXPECT_EQ(intact.crcErrors, 0);
  EXPECT_EQ(intact.frames, static_cast<int32_t>(offsets.size()));

  size_t k = 10;
  // Header (4 bytes) plus CRC (2 bytes) puts byte 8 in the third byte of side information, which
  // the CRC covers.
  mp3[offsets[k] + 8] ^= 0x10;  // inside the side information
  Decoder decoder;
  std::vector<uint8_t> pcm;
  int32_t produced = 0;
  size_t fed = 0;
  std::vector<Mp3Ssc> statuses;
  // The loop makes one decode call per feed, so status i belongs to frame i. The check at call k +
  // 1 is on the damaged frame.
  while (statuses.size() < k + 3) {
    fed += static_cast<size_t>(decoder.feed(mp3.data() + fed, static_cast<int32_t>(mp3.size() - fed)));
    Mp3Ssc status = decoder.decode(pcm, kStereoFrameBytes, produced);
    statuses.push_back(status);
    if (statuses.size() == k + 1) {
      EXPECT_EQ(produced, kStereoFrameBytes);
      // After the overlap and the synthesis history run out, the frame is silent.
      EXPECT_TRUE(std::all_of(pcm.end() - 2 * 2 * 32 * 2, pcm.end(), [](uint8_t b) { return b == 0; }));
    }
  }
  for (size_t i = 0; i < k; ++i) EXPECT_EQ(statuses[i], kSscSuccess) << i;
  EXPECT_EQ(statuses[k], kSscCrcError);
  // The reservoir was emptied: the next frame decodes only if it needs none of it.
  bool needsReservoir = side_info_at(mp3, offsets[k + 1]).mainDataBegin > 0;
  EXPECT_EQ(statuses[k + 1], needsReservoir ? kSscNoMainData : kSscSuccess);
}

}  // namespace
