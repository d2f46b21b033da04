#pragma once
// Probing an MP3 stream before a job: where its first frame lies, its MPEG version, whether it
// carries a VBR header, and how long it plays.
#include <cstdint>
#include <span>

struct StreamInfo {
  int32_t first_frame_offset = 0;
  int version_index = 0;    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int vbr_header_kind = 0;  // 0 none, 1 "VBRI", 2 "Xing" or "xing"
  int32_t duration_seconds = 0;
};

enum ProbeResult { kProbeOk = 0, kProbeNoFirstFrame = -2, kProbeNoSecondHeader = -3 };

// Fills `info`; returns a ProbeResult. `info` is left unchanged unless the result is kProbeOk.
int probe_mp3_stream(std::span<const uint8_t> data, StreamInfo& info);

// The offset of the first frame: a header confirmed by two more, either at equal spacing or where
// the frame lengths of their own headers put them. -1 when there is none.
int32_t find_first_frame(std::span<const uint8_t> data);
