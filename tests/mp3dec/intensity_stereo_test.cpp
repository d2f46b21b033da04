// MPEG-2 intensity stereo, band by band, in both decoders, on the crafted streams of
// intensity_stereo/ (tools/make_intensity_stereo_fixtures.py writes them and their manifest).
// Each data frame puts the left channel's energy into one scale-factor band and leaves the right
// channel empty, so the right channel's scale factor there is the band's intensity position.
//
// The standard's rule (ISO/IEC 13818-3): a position equal to its partition's illegal value
// 2^slen - 1 (0 in a partition of length 0) marks a band that is not intensity coded; it is
// decoded as M/S when M/S is on, else as it stands. Any other position k gives L = R = x for 0,
// L = x i0^((k+1)/2), R = x for odd k, L = x, R = x i0^(k/2) for even k, with i0 = 2^-1/4
// (intensity scale 0) or 2^-1/2 (intensity scale 1).
//
// mpg123 and FFmpeg are no oracle here: both decode an MPEG-2 band whose position is illegal as
// intensity with that position, against the standard's reference output of l3-test45, which
// these decoders match.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame_list_support.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/whole_stream.h"

namespace {

const std::string kFixtures = INTENSITY_FIXTURES_DIR;
constexpr size_t kFrameBytes = 208;  // 64 kbit/s at 22050 Hz, no padding
constexpr size_t kGranule = 576;
constexpr size_t kResponseGranules = 3;  // a data frame, then two silent frames
constexpr double kTolerance = 0.003;

struct BandCase {
  std::string file;
  int frame;
  int band;
  int position;
  int illegal;
  bool ms;
  int intensity_scale;
};

std::vector<BandCase> manifest() {
  std::ifstream in(kFixtures + "/manifest.txt");
  std::vector<BandCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    BandCase c;
    int ms;
    fields >> c.file >> c.frame >> c.band >> c.position >> c.illegal >> ms >> c.intensity_scale;
    c.ms = ms != 0;
    cases.push_back(c);
  }
  return cases;
}

struct Gains {
  double left;
  double right;
};

Gains standard_gains(const BandCase& c) {
  if (c.position == c.illegal) return c.ms ? Gains{M_SQRT1_2, M_SQRT1_2} : Gains{1, 0};
  const double i0 = c.intensity_scale ? std::exp2(-0.5) : std::exp2(-0.25);
  if (c.position == 0) return {1, 1};
  if (c.position & 1) return {std::pow(i0, (c.position + 1) / 2), 1};
  return {1, std::pow(i0, c.position / 2)};
}

// The stream with every mode extension cleared: no stereo processing, so the left channel is the
// band's own response x.
std::vector<uint8_t> without_stereo_processing(std::vector<uint8_t> stream) {
  for (size_t at = 0; at + 4 <= stream.size(); at += kFrameBytes) stream[at + 3] &= 0xCF;
  return stream;
}

using Decoder = std::vector<int16_t> (*)(const std::vector<uint8_t>&);

std::vector<int16_t> streaming(const std::vector<uint8_t>& stream) {
  return as_samples(decode_whole_stream(stream, {}).pcm);
}

std::vector<int16_t> frame_list(const std::vector<uint8_t>& stream) {
  return join_frames(decode_each_frame(cut_frame_records(stream)));
}

// Least-squares gain of one channel of `pcm` against the left channel of `plain` over one
// data frame's response.
double gain(const std::vector<int16_t>& pcm, int channel, const std::vector<int16_t>& plain,
            int frame) {
  double cross = 0;
  double energy = 0;
  const size_t first = static_cast<size_t>(frame) * kGranule;
  for (size_t i = first; i < first + kResponseGranules * kGranule; ++i) {
    cross += double(pcm[2 * i + channel]) * plain[2 * i];
    energy += double(plain[2 * i]) * plain[2 * i];
  }
  return cross / energy;
}

TEST(Mpeg2IntensityStereo, EveryBandFollowsTheStandardsRuleInBothDecoders) {
  const std::vector<BandCase> cases = manifest();
  ASSERT_GE(cases.size(), 40u);
  std::map<std::string, std::vector<uint8_t>> streams;
  for (const BandCase& c : cases)
    if (!streams.contains(c.file)) streams[c.file] = read_bytes(kFixtures + "/" + c.file);

  for (const auto& [name, decode] : {std::pair<const char*, Decoder>{"streaming", streaming},
                                     std::pair<const char*, Decoder>{"frame-list", frame_list}}) {
    std::map<std::string, std::vector<int16_t>> decoded;
    std::map<std::string, std::vector<int16_t>> plain;
    for (const auto& [file, stream] : streams) {
      decoded[file] = decode(stream);
      plain[file] = decode(without_stereo_processing(stream));
      ASSERT_EQ(decoded[file].size(), stream.size() / kFrameBytes * kGranule * 2) << name << " " << file;
      ASSERT_EQ(plain[file].size(), decoded[file].size());
    }
    for (const BandCase& c : cases) {
      const Gains expected = standard_gains(c);
      const std::vector<int16_t>& pcm = decoded[c.file];
      EXPECT_NEAR(gain(pcm, 0, plain[c.file], c.frame), expected.left, kTolerance)
          << name << " " << c.file << " band " << c.band << " position " << c.position;
      EXPECT_NEAR(gain(pcm, 1, plain[c.file], c.frame), expected.right, kTolerance)
          << name << " " << c.file << " band " << c.band << " position " << c.position;
    }
  }
}

}  // namespace
