#include <gtest/gtest.h>

#include "audio/mpeg_header.h"

namespace {

struct HeaderCase {
  uint8_t b1, b2, b3;
  int version_index, layer, bitrate, rate, channels, samples, length;
};

TEST(MpegHeader, ReadsVersionLayerRateAndLength) {
  const HeaderCase cases[] = {
      {0xFB, 0x90, 0x00, 0, 3, 128, 44100, 2, 1152, 417},  // MPEG-1 Layer III
      {0xFB, 0x92, 0xC0, 0, 3, 128, 44100, 1, 1152, 418},  // padded, mono
      {0xF3, 0x30, 0xC0, 1, 3, 24, 22050, 1, 576, 78},     // 24 kbit/s at 22050 Hz
      {0xE3, 0x80, 0x00, 2, 3, 64, 11025, 2, 576, 417},    // MPEG-2.5
      {0xFD, 0xE8, 0x00, 0, 2, 384, 32000, 2, 1152, 1728}, // Layer II at 384 kbit/s, 32000 Hz
      {0xFF, 0x12, 0x00, 0, 1, 32, 44100, 2, 384, 36},     // Layer I, padded by a 4-byte slot
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2));
    uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
    auto header = read_mpeg_header(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->version_index, c.version_index);
    EXPECT_EQ(header->layer, c.layer);
    EXPECT_EQ(header->bitrate_kbps, c.bitrate);
    EXPECT_EQ(header->sample_rate, c.rate);
    EXPECT_EQ(header->channels, c.channels);
    EXPECT_EQ(header->samples_per_frame, c.samples);
    EXPECT_EQ(header->frame_length, c.length);
  }
}

TEST(MpegHeader, RejectsReservedAndUnusableValues) {
  const uint8_t cases[][4] = {
      {0xFF, 0xEB, 0x90, 0x00},  // reserved version code 01
      {0xFF, 0xF9, 0x90, 0x00},  // reserved layer code 00
      {0xFF, 0xFB, 0x00, 0x00},  // free format
      {0xFF, 0xFB, 0xF0, 0x00},  // forbidden bitrate index
      {0xFF, 0xFB, 0x9C, 0x00},  // reserved sampling frequency
      {0xFE, 0xFB, 0x90, 0x00},  // no sync
      {0xFF, 0xDB, 0x90, 0x00},
  };
  for (const auto& bytes : cases) EXPECT_FALSE(read_mpeg_header(bytes)) << std::hex << int(bytes[1]) << int(bytes[2]);
  const uint8_t short_input[3] = {0xFF, 0xFB, 0x90};
  EXPECT_FALSE(read_mpeg_header(short_input));
}

}  // namespace
