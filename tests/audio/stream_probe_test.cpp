/*
 * Checks the MPEG audio stream probe on frames built by the fixtures. find_first_frame must locate
 * a frame header that a second header confirms. probe_mp3_stream fills StreamInfo with the first
 * frame's offset, the MPEG version index, the VBR header kind and the duration in whole seconds.
 * Cases cover an ID3v2 tag in front of the frames, Xing and VBRI headers, MPEG-2 and MPEG-2.5
 * headers, and headers whose fields cannot be computed from, which must fail without touching the
 * info.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "audio/stream_probe.h"
#include "audio_fixtures.h"

namespace {

Bytes repeat_frames(uint8_t b2, int count) { return mpeg1_frames(std::vector<uint8_t>(count, b2)); }

// A 10-byte ID3v2.3 header whose size is stored synchsafe, seven bits per byte, followed by the
// payload. Frames behind a 300-byte payload therefore start at 10 + 300 = 310.
Bytes id3v2_tag(size_t payload) {
  Bytes tag = {'I', 'D', '3', 3, 0, 0};
  tag.push_back((payload >> 21) & 0x7F);
  tag.push_back((payload >> 14) & 0x7F);
  tag.push_back((payload >> 7) & 0x7F);
  tag.push_back(payload & 0x7F);
  for (size_t i = 0; i < payload; ++i) tag.push_back(i % 2 ? 0xFF : 0xFB);  // sync pairs inside
  return tag;
}

// The lone sync pair at offset 1 is passed over because no confirming header follows it, so the
// frames are found at 5. Data of 200 bytes or fewer gives -1 even when it starts with frames, as
// does a single header followed by zeros. The confirming header may differ in padding or bitrate.
TEST(FindFirstFrame, NeedsTwoConfirmingHeaders) {
  struct Case { const char* what; Bytes data; int32_t expected; };
  Bytes frames = repeat_frames(0x90, 4);
  Bytes junk_sync = {0x00, 0xFF, 0xF3, 0x12, 0x00};  // a lone sync pair inside data
  Bytes mixed = mpeg1_frames({0x92, 0x90, 0x90, 0x90});  // the first frame padded
  Bytes rising = mpeg1_frames({0x50, 0x90, 0xB0, 0x90});  // the bitrate changes at once
  const Case cases[] = {
      {"frames at offset 0", frames, 0},
      {"a lone sync pair before them", join({junk_sync, frames}), 5},
      {"200 bytes or fewer", Bytes(frames.begin(), frames.begin() + 200), -1},
      {"a padded first frame", mixed, 0},
      {"a change of bitrate at the start", rising, 0},
      {"one frame and junk", join({make_frame(0xFB, 0x90, 0), Bytes(600, 0)}), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(find_first_frame(c.data), c.expected) << c.what;
}

TEST(ProbeStream, DurationVersionAndVbrKind) {
  struct Case { const char* what; Bytes data; int version, vbr, seconds; int32_t first; };
  // Duration from size and bitrate: 160000 × 8 / 128000 = 10 seconds.
  Bytes cbr_10s = repeat_frames(0x90, 384);  // 384 frames of 417 bytes: 160128 bytes
  cbr_10s.resize(160000);
  Bytes xing = make_frame(0xFB, 0x90, 0x00);
  // The Xing tag is placed 36 bytes into the frame, where the probe is expected to look for it.
  std::memcpy(&xing[36], "Xing\0\0\0\x03\0\0\x01\x2C", 12);  // 300 frames
  Bytes vbri = make_frame(0xFB, 0x90, 0x00);
  std::memcpy(&vbri[36], "VBRI", 4);
  Bytes vbri_count = {0, 0, 0x02, 0x58};  // 600 frames
  std::memcpy(&vbri[36 + 14], vbri_count.data(), 4);
  Bytes mpeg2 = join(std::vector<Bytes>(40, make_frame(0xF3, 0x80, 0xC0)));  // 64 kbit/s, 22050 Hz
  Bytes mpeg25 = join(std::vector<Bytes>(20, make_frame(0xE3, 0x80, 0xC0)));  // 64 kbit/s, 11025 Hz
  // Durations are truncated to whole seconds: Xing gives 300 × 1152 / 44100 ≈ 7.8, so 7, and VBRI
  // gives 600 × 1152 / 44100 ≈ 15.7, so 15. version_index is 0, 1 or 2 for MPEG-1, MPEG-2 or
  // MPEG-2.5; vbr_header_kind is 2 for Xing, 1 for VBRI and 0 for none.
  const Case cases[] = {
      {"128 kbit/s, 160000 bytes", cbr_10s, 0, 0, 10, 0},
      {"Xing header", join({xing, repeat_frames(0x90, 5)}), 0, 2, 7, 0},  // 300 * 1152 / 44100
      {"VBRI header", join({vbri, repeat_frames(0x90, 5)}), 0, 1, 15, 0},
      {"MPEG-2", mpeg2, 1, 0, 1, 0},   // 20 * 208 bytes * 8 / 64000
      {"MPEG-2.5", mpeg25, 2, 0, 1, 0},
      {"behind an ID3v2 tag", join({id3v2_tag(300), repeat_frames(0x90, 4)}), 0, 0, 0, 310},
  };
  for (const Case& c : cases) {
    StreamInfo info;
    ASSERT_EQ(probe_mp3_stream(c.data, info), kProbeOk) << c.what;
    EXPECT_EQ(info.version_index, c.version) << c.what;
    EXPECT_EQ(info.vbr_header_kind, c.vbr) << c.what;
    EXPECT_EQ(info.duration_seconds, c.seconds) << c.what;
    EXPECT_EQ(info.first_frame_offset, c.first) << c.what;
  }
}

// The Xing bytes lie inside the tag's payload and must not be read as a VBR header; the first
// frame is at 10 + 40 = 50.
TEST(ProbeStream, VbrSearchStartsBehindTheId3Tag) {
  Bytes tag = id3v2_tag(40);
  std::memcpy(&tag[20], "Xing\0\0\0\x03\0\0\x01\x2C", 12);  // inside the tag: not a VBR header
  Bytes data = join({tag, repeat_frames(0x90, 4)});
  StreamInfo info;
  ASSERT_EQ(probe_mp3_stream(data, info), kProbeOk);
  EXPECT_EQ(info.vbr_header_kind, 0);
  EXPECT_EQ(info.first_frame_offset, 50);
}

// Every failing probe must leave the values set here, such as the offset 123 and the duration 456.
TEST(ProbeStream, FailuresLeaveTheInfoUnset) {
  StreamInfo info{123, 2, 1, 456};
  EXPECT_EQ(probe_mp3_stream(Bytes(150, 0xFF), info), kProbeNoFirstFrame);
  EXPECT_EQ(probe_mp3_stream(Bytes(5000, 0), info), kProbeNoFirstFrame);
  EXPECT_EQ(probe_mp3_stream(id3v2_tag(5000), info), kProbeNoFirstFrame) << "a tag that covers all";
  EXPECT_EQ(info.first_frame_offset, 123);
  EXPECT_EQ(info.duration_seconds, 456);
}

TEST(ProbeStream, UnusableSecondHeadersAreNotComputedFrom) {
  // Every header confirms the first one by its first two bytes and fourth byte, but carries the
  // forbidden bitrate index 15, the free-format index 0 or the reserved sampling frequency.
  for (uint8_t b2 : {0xF0, 0x00, 0x9C}) {
    Bytes data;
    for (int i = 0; i < 8; ++i) append_bytes(data, make_frame(0xFB, b2, 0x00, 300));
    StreamInfo info;
    EXPECT_EQ(probe_mp3_stream(data, info), kProbeNoSecondHeader) << std::hex << int(b2);
  }
  // Headers of the reserved MPEG version must also end in kProbeNoSecondHeader.
  Bytes reserved_version;
  for (int i = 0; i < 8; ++i) append_bytes(reserved_version, make_frame(0xEB, 0x90, 0x00, 300));
  StreamInfo info;
  EXPECT_EQ(probe_mp3_stream(reserved_version, info), kProbeNoSecondHeader);
}

}  // namespace
