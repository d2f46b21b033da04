// The shared Layer III stages on hand-made input: requantization's gain formula and its silent
// bands, and the count1 rules of the Huffman decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mp3dec/huffman.h"
#include "mp3dec/requantize.h"
#include "mp3dec/stereo.h"

namespace {

// Packs a string of '0' and '1' characters into bytes, most significant bit first, starting a new
// zero byte every eight characters so the unused tail bits of the last byte stay 0. For example,
// the 13 characters "0000010101111" give 0x05 then 0x78.
std::vector<uint8_t> bits_to_bytes(const char* bits) {
  std::vector<uint8_t> bytes;
  for (int i = 0; bits[i]; ++i) {
    if (i % 8 == 0) bytes.push_back(0);
    if (bits[i] == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

TEST(Requantize, GainFollowsGlobalGainAndSilencesOutOfRangeBands) {
  std::vector<int32_t> values(kGranuleLines, 1);
  values[100] = -8;
  values[101] = 1000;
  GranuleChannel channel;
  ScaleFactors factors;
  const ScaleFactorBands& bands = kScaleFactorBands[0];
  float lines[kGranuleLines];
  struct Case {
    int globalGain;
    bool silenceOutOfRange;
    double gain;  // of |x|^(4/3)
  } cases[] = {
      {210, true, 32768.0}, {206, true, 16384.0}, {150, true, 1.0}, {211, true, 0.0},
      {255, true, 0.0},  // exponent index 2 x 0 - 255 + 210 < 0: silent (211 too)
      {255, false, 32768.0 * std::exp2(45 / 4.0)},
  };
  for (const Case& c : cases) {
    channel.globalGain = c.globalGain;
    requantize(values.data(), kGranuleLines, channel, factors, bands, false, lines, c.silenceOutOfRange);
    EXPECT_NEAR(lines[0], c.gain, c.gain * 1e-6) << c.globalGain;
    EXPECT_NEAR(lines[100], -16 * c.gain, 16 * c.gain * 1e-6) << c.globalGain;
    // The tolerance is relative to each expected value, so the 0.0 cases demand exact silence.
    EXPECT_NEAR(lines[101], 10000 * c.gain, 10000 * c.gain * 1e-5) << c.globalGain;
  }
}

// The expected values assume band 0 has both scalefac and pretab at 0, so only band 15 is lowered.
TEST(Requantize, ScaleFactorsAndPreemphasisLowerTheBand) {
  std::vector<int32_t> values(kGranuleLines, 1);
  GranuleChannel channel;
  channel.globalGain = 210;
  channel.scalefacScale = 1;
  channel.preflag = 1;
  ScaleFactors factors;
  factors.longBands[15] = 1;  // pretab of band 15 is 2
  const ScaleFactorBands& bands = kScaleFactorBands[0];
  float lines[kGranuleLines];
  requantize(values.data(), kGranuleLines, channel, factors, bands, false, lines);
  // 2^(-(scalefac_scale + 1) / 2 x (scalefac + pretab)) = 2^(-3)
  EXPECT_FLOAT_EQ(lines[bands.longBounds[15]], 32768.0f / 8);
  EXPECT_FLOAT_EQ(lines[0], 32768.0f);
}

TEST(Huffman, Count1QuadrupleRunningPastTheGranuleEndIsDropped) {
  // Table B: 0000 is (1, 1, 1, 1) with four sign bits, 0111 is (1, 0, 0, 0) with one.
  std::vector<uint8_t> bytes = bits_to_bytes("0000" "0101" "0111" "1");
  GranuleChannel channel;
  channel.count1Table = 1;
  HuffmanRegions regions;
  int32_t lines[kGranuleLines];
  // Filling with 7 shows that lines the decoder does not write are still set to zero.
  std::fill(std::begin(lines), std::end(lines), 7);

  BitReader whole = make_bit_reader(bytes.data(), bytes.size());
  EXPECT_EQ(decode_huffman(whole, 13, channel, regions, kGranuleLines, lines), 5);
  EXPECT_EQ(std::vector<int32_t>(lines, lines + 6), (std::vector<int32_t>{1, -1, 1, -1, -1, 0}));

  BitReader cut = make_bit_reader(bytes.data(), bytes.size());
  EXPECT_EQ(decode_huffman(cut, 12, channel, regions, kGranuleLines, lines), 4);
  EXPECT_TRUE(std::all_of(lines + 4, lines + kGranuleLines, [](int32_t v) { return v == 0; }));
}

// Each quadruple costs 8 bits here, so 1600 bits could fill 800 lines. Output stops at 576. With a
// limit of 558, only quadruples that fit completely are kept: 139 x 4 = 556, because the next
// quadruple would end at 560.
TEST(Huffman, Count1StopsAtTheLineLimit) {
  std::vector<uint8_t> bytes(200, 0x00);  // table B: (1, 1, 1, 1), all signs positive
  GranuleChannel channel;
  channel.count1Table = 1;
  HuffmanRegions regions;
  int32_t lines[kGranuleLines];
  BitReader reader = make_bit_reader(bytes.data(), bytes.size());
  EXPECT_EQ(decode_huffman(reader, 1600, channel, regions, kGranuleLines, lines), 576);
  reader = make_bit_reader(bytes.data(), bytes.size());
  EXPECT_EQ(decode_huffman(reader, 1600, channel, regions, 558, lines), 556);
}

// The right channel's data ends at the start of band 8, so bands 0 to 7 are M/S-decoded: (1 ± 0.5)
// x sqrt(1/2). Bands from 8 up use intensity stereo. There, position 0 sends everything right,
// position 3 splits evenly, and 7, marked illegal in every band, falls back to M/S with a side
// value of 0.
TEST(Stereo, Mpeg1IntensityBandsAboveTheRightChannelsDataAndMidSideBelow) {
  FrameHeader header;
  ASSERT_TRUE(decode_frame_header(0xFFFB9074, 0, header));  // 44100 Hz, joint stereo, M/S and intensity
  const ScaleFactorBands& bands = kScaleFactorBands[0];
  GranuleChannel left;
  ScaleFactors right;
  for (uint8_t& illegal : right.illegalLong) illegal = 7;
  right.longBands[9] = 0;   // all to the right
  right.longBands[10] = 7;  // not a position: M/S
  right.longBands[12] = 3;  // tan(pi/4): half each
  float leftLines[kGranuleLines];
  float rightLines[kGranuleLines];
  for (int i = 0; i < kGranuleLines; ++i) {
    leftLines[i] = 1.0f;
    rightLines[i] = i < bands.longBounds[8] ? 0.5f : 0.0f;
  }
  int nonZero[2] = {kGranuleLines, bands.longBounds[8]};
  decode_joint_stereo(header, left, right, leftLines, rightLines, nonZero);

  const float r = 0.70710678f;
  struct Expected {
    int band;
    float left, right;
  } expected[] = {{0, 1.5f * r, 0.5f * r}, {7, 1.5f * r, 0.5f * r}, {9, 0.0f, 1.0f}, {10, r, r}, {12, 0.5f, 0.5f}};
  for (const Expected& e : expected) {
    int line = bands.longBounds[e.band];
    EXPECT_NEAR(leftLines[line], e.left, 1e-6) << "band " << e.band;
    EXPECT_NEAR(rightLines[line], e.right, 1e-6) << "band " << e.band;
  }
  // Intensity decoding fills the right channel above its old end, so both channels now count all
  // 576 lines as nonzero.
  EXPECT_EQ(nonZero[0], kGranuleLines);
  EXPECT_EQ(nonZero[1], kGranuleLines);
}

}  // namespace
