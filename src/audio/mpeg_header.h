#pragma once
// The MPEG audio frame header as the extraction and the worker read it (through the decoding
// engine's header rules): version, layer, bitrate, sampling frequency, channels and the frame's
// length in bytes.
#include <cstdint>
#include <optional>
#include <span>

struct MpegHeader {
  int version_index = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layer = 0;          // 1, 2 or 3
  int bitrate_kbps = 0;
  int sample_rate = 0;
  int channels = 0;
  int padding = 0;
  int samples_per_frame = 0;
  int frame_length = 0;  // bytes, the padding byte (or slot) included
};

// True for the byte pair that starts every frame: 0xFF, then a byte with its top three bits set.
inline bool has_frame_sync(const uint8_t* bytes) { return bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0; }

// The header in the first four bytes, or nothing when they are not a usable header: no sync, the
// reserved version or layer code, the reserved sampling frequency, or a bitrate index the table
// gives no rate for (0 free format, 15 forbidden).
std::optional<MpegHeader> read_mpeg_header(std::span<const uint8_t> bytes);
