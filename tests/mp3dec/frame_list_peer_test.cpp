// The frame-list decoder against mpg123 on streams that lame (Layer III) and twolame (Layer II)
// make from the test signal at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_list_support.h"
#include "mp3dec/frame_records.h"

namespace {

constexpr double kSeconds = 3.0;

// 1000 Hz and 21600 Hz: at 44100 Hz the second lies in subband 31, above the frequency limit.
std::vector<int16_t> high_tone(int rate) {
  std::vector<int16_t> pcm(static_cast<size_t>(kSeconds * rate));
  for (size_t i = 0; i < pcm.size(); ++i) {
    const double t = double(i) / rate;
    pcm[i] = static_cast<int16_t>(8000 *
                                  (std::sin(2 * M_PI * 1000 * t) + std::sin(2 * M_PI * 21600 * t)));
  }
  return pcm;
}

struct PeerCase {
  const char* name;
  int rate;
  int channels;
  const char* encoder;  // followed by the input WAV file and the output file
  double low_pass_hz;   // 0: compare the PCM as it is
  bool high_tone = false;
};

void PrintTo(const PeerCase& c, std::ostream* out) { *out << c.name; }

class FrameListAgainstMpg123 : public testing::TestWithParam<PeerCase> {};

TEST_P(FrameListAgainstMpg123, DecodesLikeMpg123) {
  const PeerCase& c = GetParam();
  const std::vector<int16_t> signal =
      c.high_tone ? high_tone(c.rate) : test_signal(c.rate, c.channels, kSeconds);
  const std::vector<uint8_t> stream = encode_with(c.encoder, signal, c.rate, c.channels);
  const std::vector<int16_t> peer = decode_with_mpg123(stream);
  const std::vector<int16_t> ours = join_frames(decode_each_frame(cut_frame_records(stream)));
  ASSERT_EQ(ours.size(), peer.size());
  ASSERT_GT(ours.size(), static_cast<size_t>(c.rate));

  const PcmDifference d = compare_pcm(ours.data(), peer.data(), ours.size());
  std::printf("%-48s samples %7zu  largest difference %5d  RMS %.3f\n", c.name, ours.size(),
              d.maxAbs, d.rms);
  if (c.low_pass_hz == 0) {
    EXPECT_LE(d.maxAbs, kLargest);
    EXPECT_LE(d.rms, kRms);
    return;
  }
  // Content in subband 31 is missing from ours only; below it the two agree.
  EXPECT_GT(d.maxAbs, 100);
  const LowPassDifference low = compare_low_passed(ours, peer, c.channels, c.low_pass_hz / c.rate);
  std::printf("%-48s below %.0f Hz: largest difference %.2f  RMS %.3f\n", c.name, c.low_pass_hz,
              low.largest, low.rms);
  EXPECT_LE(low.largest, kLowPassLargest);
  EXPECT_LE(low.rms, kRms);
}

// -t leaves out the tag frame where the case is not about it; the Xing frame of a VBR stream is
// skipped by both decoders.
INSTANTIATE_TEST_SUITE_P(
    Encoders, FrameListAgainstMpg123,
    testing::Values(
        PeerCase{"lame 128 kbit/s joint stereo 44100 Hz", 44100, 2, "lame --quiet -t -b 128", 0},
        PeerCase{"lame VBR (Xing tag) stereo 44100 Hz", 44100, 2, "lame --quiet -V 2", 0},
        PeerCase{"lame 320 kbit/s stereo 48000 Hz", 48000, 2, "lame --quiet -t -b 320 -m s", 0},
        PeerCase{"lame 48 kbit/s mono 32000 Hz", 32000, 1, "lame --quiet -t -b 48", 0},
        PeerCase{"lame VBR (Xing at 4 + 9) mono 22050 Hz, MPEG-2", 22050, 1, "lame --quiet -V 4",
                 0},
        PeerCase{"lame 64 kbit/s joint stereo 24000 Hz, MPEG-2", 24000, 2, "lame --quiet -t -b 64",
                 0},
        PeerCase{"lame 32 kbit/s mono 11025 Hz, MPEG-2.5", 11025, 1, "lame --quiet -t -b 32", 0},
        PeerCase{"lame 24 kbit/s joint stereo 8000 Hz, MPEG-2.5", 8000, 2, "lame --quiet -t -b 24",
                 3600},
        PeerCase{"twolame 192 kbit/s stereo 44100 Hz", 44100, 2, "twolame --quiet -b 192 -m s", 0},
        PeerCase{"twolame 128 kbit/s joint stereo 32000 Hz", 32000, 2,
                 "twolame --quiet -b 128 -m j", 0},
        PeerCase{"twolame 96 kbit/s mono 48000 Hz", 48000, 1, "twolame --quiet -b 96 -m m", 0},
        PeerCase{"twolame 96 kbit/s stereo 24000 Hz, MPEG-2", 24000, 2,
                 "twolame --quiet -b 96 -m s", 0},
        // The spectrum's top subband is cut; alias reduction carries a little of that into
        // subband 30, so the comparison stops below both.
        PeerCase{"lame 320 kbit/s, 21600 Hz tone above the limit", 44100, 1,
                 "lame --quiet -t -b 320 -m m --lowpass -1", 19000, true}));

// 128 kbit/s stereo (64 per channel) uses Table B.2a, 192 kbit/s (96 per channel) Table B.2b:
// a stream that changes between them decodes right only when each frame takes its own table.
TEST(FrameListLayer2, EachFrameUsesTheAllocationTableOfItsBitrate) {
  const std::vector<int16_t> signal = test_signal(44100, 2, 1.0);
  std::vector<uint8_t> stream = encode_with("twolame --quiet -b 128 -m s", signal, 44100, 2);
  const std::vector<uint8_t> second = encode_with("twolame --quiet -b 192 -m s", signal, 44100, 2);
  stream.insert(stream.end(), second.begin(), second.end());
  const std::vector<int16_t> peer = decode_with_mpg123(stream);
  const std::vector<int16_t> ours = join_frames(decode_each_frame(cut_frame_records(stream)));
  ASSERT_EQ(ours.size(), peer.size());
  const PcmDifference d = compare_pcm(ours.data(), peer.data(), ours.size());
  EXPECT_LE(d.maxAbs, kLargest);
  EXPECT_LE(d.rms, kRms);
}

}  // namespace
