#pragma once
// The 32-bit MPEG audio frame header: its fields, the values derived from them, and the rules
// that both decoders share. Each decoder applies its own acceptance rules on top.
#include <cstdint>

// Two headers belong to one stream when they agree under this mask: sync, version, layer and
// sampling frequency (bitrate, padding, protection and mode may change from frame to frame).
constexpr uint32_t kHeaderMatchMask = 0xFFFE0C00;

struct FrameHeader {
  uint32_t word = 0;
  // fields, most significant first
  int versionExtension = 0;  // 0 means MPEG-2.5
  int versionId = 0;         // 1 MPEG-1, 0 MPEG-2 (or 2.5)
  int layerCode = 0;
  int protectionBit = 0;  // 0: a 16-bit CRC follows the header
  int bitrateIndex = 0;
  int sampleRateIndex = 0;
  int padding = 0;
  int privateBit = 0;
  int mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
  int emphasis = 0;
  // derived
  int versionIndex = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int layer = 0;         // 1, 2 or 3
  int channels = 0;
  int sampleRate = 0;  // Hz
  int bitrate = 0;     // bit/s
  int samplesPerFrame = 0;
};

// Four bytes read as a big-endian unsigned 32-bit value.
uint32_t read_be32(const uint8_t* bytes);

// The version index a header word names: 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5, -1 the reserved one.
int header_version_index(uint32_t word);

// Splits `word` into its fields and derives the stream values for `versionIndex`. Returns
// false, leaving `header` cleared, when the fields name no decodable frame: layer code 0,
// bitrate index 0 (free format) or 15, sampling-frequency index 3.
bool decode_frame_header(uint32_t word, int versionIndex, FrameHeader& header);

// The streaming decoder's rule: eleven sync bits, Layer III, not the reserved version, and
// decode_frame_header's rules.
bool decode_streaming_header(uint32_t word, FrameHeader& header);

// Frame length in bits as the streaming decoder counts it: 8 x (bitrate / 8 x samples / rate +
// padding), integer divisions left to right (slot 32 bits for Layer I).
int streaming_frame_bits(const FrameHeader& header);

inline bool has_crc(const FrameHeader& header) { return header.protectionBit == 0; }
inline bool is_lsf(const FrameHeader& header) { return header.versionIndex != 0; }
inline int granules_per_frame(const FrameHeader& header) { return is_lsf(header) ? 1 : 2; }

// Bytes of Layer III side information: 32 (MPEG-1 two channels), 17 (MPEG-1 one channel,
// MPEG-2/2.5 two channels) or 9 (MPEG-2/2.5 one channel).
int side_info_bytes(const FrameHeader& header);

// Where a VBR tag ("Xing", "Info" or "VBRI") is looked for: behind the header, the CRC word and,
// for Layer III, the side information.
int vbr_tag_offset(const FrameHeader& header);

// The four tag letters of the frame at `frame` (`size` bytes) as one big-endian word when they
// name a VBR tag; 0 otherwise. LAME writes "Info" in place of "Xing" at the head of
// constant-bitrate files, in the same layout. A tag frame carries no audio.
uint32_t vbr_tag_name(const uint8_t* frame, int size, const FrameHeader& header);

constexpr uint32_t kXingTag = 0x58696E67;  // "Xing"
constexpr uint32_t kInfoTag = 0x496E666F;  // "Info"
constexpr uint32_t kVbriTag = 0x56425249;  // "VBRI"

// The scale-factor band boundaries of the header's version and sampling frequency.
const struct ScaleFactorBands& scale_factor_bands(const FrameHeader& header);
