// The tag frame LAME writes at the head of its files ("Info" for constant bitrate, "Xing" for
// variable) carries no audio: neither decoder outputs it, so both give exactly the samples
// `mpg123 --no-gapless` gives, where a decoded tag frame would add a frame of silence at the head.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame_list_support.h"
#include "mp3dec/frame_header.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/whole_stream.h"

namespace {

struct TagFrameCase {
  const char* name;
  int rate;
  int channels;
  const char* lame_options;  // without -t, so that lame writes its tag frame
  const char* tag;
};

void PrintTo(const TagFrameCase& c, std::ostream* out) { *out << c.name; }

std::string tag_of_first_frame(const std::vector<uint8_t>& stream) {
  FrameHeader header;
  if (stream.size() < 64 || !decode_streaming_header(read_be32(stream.data()), header)) return "";
  const uint8_t* tag = stream.data() + vbr_tag_offset(header);
  return std::string(tag, tag + 4);
}

class TagFrame : public testing::TestWithParam<TagFrameCase> {};

TEST_P(TagFrame, BothDecodersLeaveItOutAsMpg123Does) {
  const TagFrameCase& c = GetParam();
  char rate[16];
  std::snprintf(rate, sizeof rate, "%g", c.rate / 1000.0);
  const std::vector<uint8_t> stream =
      encode_with(std::string("lame --quiet --resample ") + rate + " " + c.lame_options,
                  test_signal(c.rate, c.channels, 2.0), c.rate, c.channels);
  ASSERT_EQ(tag_of_first_frame(stream), c.tag);
  const std::vector<int16_t> peer = decode_with_mpg123(stream);
  ASSERT_GT(peer.size(), static_cast<size_t>(c.rate));

  const std::vector<int16_t> streaming = as_samples(decode_whole_stream(stream, {}).pcm);
  const std::vector<int16_t> frame_list = join_frames(decode_each_frame(cut_frame_records(stream)));
  for (const std::vector<int16_t>* ours : {&streaming, &frame_list}) {
    ASSERT_EQ(ours->size(), peer.size());
    const PcmDifference d = compare_pcm(ours->data(), peer.data(), peer.size());
    EXPECT_LE(d.maxAbs, kLargest);
    EXPECT_LE(d.rms, kRms);
  }
}

INSTANTIATE_TEST_SUITE_P(
    LameFiles, TagFrame,
    testing::Values(
        TagFrameCase{"Info, 128 kbit/s joint stereo 44100 Hz", 44100, 2, "-b 128", "Info"},
        TagFrameCase{"Info, 64 kbit/s mono 48000 Hz", 48000, 1, "-b 64", "Info"},
        TagFrameCase{"Info, 64 kbit/s joint stereo 24000 Hz (MPEG-2)", 24000, 2, "-b 64", "Info"},
        TagFrameCase{"Info, 64 kbit/s mono 22050 Hz (MPEG-2)", 22050, 1, "-b 64", "Info"},
        TagFrameCase{"Xing, VBR stereo 44100 Hz", 44100, 2, "-V 4", "Xing"},
        TagFrameCase{"Xing, VBR mono 22050 Hz (MPEG-2)", 22050, 1, "-V 4", "Xing"}));

}  // namespace
