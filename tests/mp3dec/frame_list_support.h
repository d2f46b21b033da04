#pragma once
// Helpers of the frame-list decoder's tests: decoding a whole stream, comparing PCM after a
// low-pass filter, and writing frames bit by bit.
#include <cstdint>
#include <string>
#include <vector>

#include "mp3_fixtures.h"
#include "mp3dec/frame_list_decoder.h"

// Decodes the records one call at a time into a fresh decoder; one entry of PCM bytes per
// frame (empty for a frame that gave none). Fails the test when a call fails.
std::vector<std::vector<uint8_t>> decode_each_frame(const std::vector<Mp3FrameRecord>& records,
                                                    const FrameListParameters& parameters = {});
std::vector<int16_t> join_frames(const std::vector<std::vector<uint8_t>>& frames);

// Output is truncated toward zero, so against a decoder that rounds, about half of all samples
// differ by 1: an RMS near sqrt(1/2) = 0.707 is the floor of an otherwise exact decode.
constexpr int kLargest = 2;
constexpr double kRms = 0.72;

// The difference of the two signals after both pass the same low-pass filter (cutoff as a
// fraction of the sample rate), in floating point: where the decoder leaves out the top subband,
// this shows that the rest agrees. With `counted`, only samples whose filter input was wholly
// counted take part.
// Low-passed rounding differences of 1 can add up to a little more than 1.
constexpr double kLowPassLargest = 2.5;

struct LowPassDifference {
  double largest = 0;
  double rms = 0;
};
LowPassDifference compare_low_passed(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                                     int channels, double cutoff,
                                     const std::vector<bool>& counted = {});

// Writes fields most significant bit first, as frames are laid out.
class BitWriter {
 public:
  BitWriter& put(uint32_t value, int bits);
  std::vector<uint8_t> bytes(size_t size) const;  // zero-padded to `size`

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;  // bits used in the last byte
};

Mp3FrameRecord make_record(const std::vector<uint8_t>& frame);
