// The frame-list decoder against the reference output of the compliance streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "frame_list_support.h"
#include "mp3dec/frame_records.h"

namespace {

struct ComplianceCase {
  const char* name;
  int channels;
  int skip_frames;                // decoded frames that the reference does not hold
  int frames;                     // frames the reference covers
  std::set<int> unreliable = {};  // frames whose reference is not to be trusted
  bool skip_intensity = false;    // the reference of intensity-stereo frames is not to be trusted
  double low_pass_hz = 0;  // the stream has content in subband 31: compare below this frequency
};

void PrintTo(const ComplianceCase& c, std::ostream* out) { *out << c.name; }

bool intensity_frame(const Mp3FrameRecord& record) {
  FrameHeader header;
  return read_frame_list_header(record.frame, header) && header.mode == 1 &&
         (header.modeExtension & 1);
}

class FrameListCompliance : public testing::TestWithParam<ComplianceCase> {};

TEST_P(FrameListCompliance, MatchesTheReferenceOutput) {
  const ComplianceCase& c = GetParam();
  const std::string base = std::string(SORVEX_CORPUS_DIR) + "/mp3-conformance/" + c.name;
  const std::vector<Mp3FrameRecord> records = cut_frame_records(read_bytes(base + ".bit"));
  const std::vector<int16_t> reference = as_samples(read_bytes(base + ".pcm"));
  const std::vector<std::vector<uint8_t>> frames = decode_each_frame(records);
  ASSERT_GE(static_cast<int>(frames.size()), c.skip_frames + c.frames);

  std::vector<int16_t> decoded;
  std::vector<bool> counted;
  for (int f = c.skip_frames; f < c.skip_frames + c.frames; ++f) {
    const size_t samples = frames[f].size() / 2;
    ASSERT_GT(samples, 0u) << "frame " << f;
    const size_t at = decoded.size();
    decoded.resize(at + samples);
    std::memcpy(&decoded[at], frames[f].data(), samples * 2);
    const bool trusted =
        !c.unreliable.contains(f) && !(c.skip_intensity && intensity_frame(records[f]));
    counted.insert(counted.end(), samples, trusted);
  }
  ASSERT_LE(decoded.size(), reference.size());
  const std::vector<int16_t> expected(reference.begin(),
                                      reference.begin() + static_cast<long>(decoded.size()));

  std::vector<int16_t> ours;
  std::vector<int16_t> theirs;
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (!counted[i]) continue;
    ours.push_back(decoded[i]);
    theirs.push_back(expected[i]);
  }
  const PcmDifference d = compare_pcm(ours.data(), theirs.data(), ours.size());
  std::printf("%-20s samples %8zu  largest difference %5d  RMS %.3f\n", c.name, ours.size(),
              d.maxAbs, d.rms);
  if (c.low_pass_hz == 0) {
    EXPECT_LE(d.maxAbs, kLargest);
    EXPECT_LE(d.rms, kRms);
    return;
  }
  FrameHeader header;
  ASSERT_TRUE(read_frame_list_header(records[0].frame, header));
  const LowPassDifference low =
      compare_low_passed(decoded, expected, c.channels, c.low_pass_hz / header.sampleRate, counted);
  std::printf("%-20s below %.0f Hz: largest difference %.2f  RMS %.3f\n", c.name, c.low_pass_hz,
              low.largest, low.rms);
  EXPECT_GT(d.maxAbs, kLargest);  // the top subband did carry content
  EXPECT_LE(low.largest, kLowPassLargest);
  EXPECT_LE(low.rms, kRms);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FrameListCompliance,
    testing::Values(ComplianceCase{"l1-fl1", 2, 0, 49}, ComplianceCase{"l1-fl2", 2, 0, 49},
                    ComplianceCase{"l1-fl3", 2, 0, 49}, ComplianceCase{"l1-fl4", 1, 0, 49},
                    ComplianceCase{"l2-fl10", 2, 0, 49}, ComplianceCase{"l2-fl11", 2, 0, 49},
                    ComplianceCase{"l2-fl12", 2, 0, 49}, ComplianceCase{"l2-fl13", 1, 0, 49},
                    // MPEG-2 at 24000 Hz: the low-sampling-frequency allocation table
                    ComplianceCase{"l2-test32", 2, 0, 63}, ComplianceCase{"l3-compl", 1, 0, 216},
                    ComplianceCase{"l3-he_32khz", 1, 0, 149},
                    // switches between one and two channels; frames 10 and 110 are not reliable
                    ComplianceCase{"l3-he_mode", 2, 0, 128, {10, 110}},
                    ComplianceCase{"l3-si", 1, 0, 117},
                    // the first two frames need main data from before the file's start
                    ComplianceCase{"l3-sin1k0db", 2, 2, 315},
                    ComplianceCase{"M2L3_bitrate_16_all", 1, 0, 476},
                    ComplianceCase{"M2L3_bitrate_22_all", 1, 0, 476, {}, false, 10000},
                    ComplianceCase{"l3-test45", 2, 0, 822, {}, true, 9000}),
    [](const testing::TestParamInfo<ComplianceCase>& info) {
      std::string name = info.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

}  // namespace
