/*
 * Helpers that feed records to a fresh decoder one call at a time, turn the PCM bytes of each
 * frame into one run of little-endian samples, and build frames for tests. compare_low_passed runs
 * the difference of two sample runs through a 255-tap Blackman-windowed sinc, then reports its
 * peak and RMS. It leaves out the filter's first reach of samples and any output whose taps touch
 * a sample marked as not counted. BitWriter packs fields most significant bit first, and
 * make_record copies frame bytes into a fixed-size record.
 */
#include "frame_list_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

std::vector<std::vector<uint8_t>> decode_each_frame(const std::vector<Mp3FrameRecord>& records,
                                                    const FrameListParameters& parameters) {
  std::vector<std::vector<uint8_t>> frames;
  auto decoder = std::make_unique<FrameListDecoder>();
  // The decoder is only started when there is a first record to take the stream's parameters from.
  if (records.empty()) return frames;
  EXPECT_EQ(mp3fl_start(*decoder, 0, &records[0], parameters), 0);
  // One byte more than the largest frame, 4608 bytes, because a frame is only copied while the
  // written count plus its size stays below the buffer.
  std::vector<uint8_t> pcm(4608 + 1);
  for (const Mp3FrameRecord& record : records) {
    const int n = mp3fl_decode(*decoder, 0, &record, 1, pcm.data(), static_cast<int>(pcm.size()));
    EXPECT_GE(n, 0) << "frame " << frames.size();
    // A failed call still adds an empty entry, so entry k stays frame k.
    frames.emplace_back(pcm.begin(), pcm.begin() + std::max(n, 0));
  }
  mp3fl_release(*decoder, 0);
  return frames;
}

std::vector<int16_t> join_frames(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& frame : frames)
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  return as_samples(bytes);
}

namespace {

// An odd count centres the filter on tap 127.
constexpr int kTaps = 255;

// Windowed-sinc low-pass (Blackman window) of the difference of two signals.
std::vector<double> low_passed_difference(const std::vector<int16_t>& a,
                                          const std::vector<int16_t>& b, int channels,
                                          double cutoff) {
  std::vector<double> taps(kTaps);
  for (int i = 0; i < kTaps; ++i) {
    const double n = i - (kTaps - 1) / 2.0;
    // At n = 0 the sinc's limit, sin(2πfn)/(πn), is 2f.
    const double sinc = n == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * n) / (M_PI * n);
    const double x = 2 * M_PI * i / (kTaps - 1);
    // Blackman window: weights 0.42, 0.5 and 0.08 over the 255 taps.
    taps[i] = sinc * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));
  }
  std::vector<double> out(a.size(), 0.0);
  // Taps step by the channel count, so each channel is filtered on its own. The first kTaps ×
  // channels outputs stay 0, because their taps would reach before the signal.
  for (size_t i = static_cast<size_t>(kTaps * channels); i < a.size(); ++i) {
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
      const size_t j = i - static_cast<size_t>(k * channels);
      sum += taps[k] * (a[j] - b[j]);
    }
    out[i] = sum;
  }
  return out;
}

}  // namespace

// The filter is linear: the filtered difference is the difference of the filtered signals.
LowPassDifference compare_low_passed(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                                     int channels, double cutoff,
                                     const std::vector<bool>& counted) {
  const std::vector<double> difference = low_passed_difference(a, b, channels, cutoff);
  LowPassDifference d;
  double sum = 0;
  size_t count = 0;
  size_t last_left_out = 0;  // one past the last sample not counted
  const size_t reach = static_cast<size_t>(kTaps * channels);
  for (size_t i = reach; i < difference.size(); ++i) {
    // Samples marked as not counted push the skip window forward, so no counted output has one
    // within reach of its taps.
    if (!counted.empty() && !counted[i]) last_left_out = i + 1;
    if (last_left_out > 0 && i < last_left_out + reach) continue;
    d.largest = std::max(d.largest, std::abs(difference[i]));
    sum += difference[i] * difference[i];
    ++count;
  }
  // With nothing counted, the RMS is 0.
  d.rms = count ? std::sqrt(sum / double(count)) : 0;
  return d;
}

BitWriter& BitWriter::put(uint32_t value, int bits) {
  // Only the low `bits` bits of value are written, top first; for example, put(5, 3) on an empty
  // writer gives byte 0xA0 with 3 bits used.
  for (int i = bits - 1; i >= 0; --i) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << (7 - used_));
    // Wraps to 0 after eight bits, so the next bit opens a new zero byte.
    used_ = (used_ + 1) & 7;
  }
  return *this;
}

std::vector<uint8_t> BitWriter::bytes(size_t size) const {
  std::vector<uint8_t> out = bytes_;
  // Pads with zeros but never cuts, so a write longer than size comes back whole.
  out.resize(std::max(size, out.size()), 0);
  return out;
}

Mp3FrameRecord make_record(const std::vector<uint8_t>& frame) {
  Mp3FrameRecord record{};
  // Copies at most the record's capacity, while length keeps the frame's full size.
  std::memcpy(record.frame, frame.data(),
              std::min<size_t>(frame.size(), Mp3FrameRecord::kCapacity));
  record.length = static_cast<int32_t>(frame.size());
  return record;
}
