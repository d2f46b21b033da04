/*
 * Unpacks MPEG audio header words into FrameHeader fields and derives sampling rate, bitrate,
 * samples per frame, side-information size and the VBR tag position. decode_frame_header splits
 * the word and looks up the tables; decode_streaming_header adds the streaming decoder's sync and
 * layer test in front of it. The size and offset helpers read only derived fields, so they need a
 * header that decode_frame_header accepted.
 */
#include "mp3dec/frame_header.h"

#include "mp3dec/tables.h"

uint32_t read_be32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
         uint32_t{bytes[3]};
}

int header_version_index(uint32_t word) {
  // Bits 19 and 20: 3 is MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved.
  switch ((word >> 19) & 3) {
    case 3: return 0;
    case 2: return 1;
    case 0: return 2;
    default: return -1;
  }
}

bool decode_frame_header(uint32_t word, int versionIndex, FrameHeader& header) {
  // Cleared first and filled from a local only on success, so a refused word leaves `header`
  // empty.
  header = FrameHeader{};
  FrameHeader h;
  h.word = word;
  h.versionExtension = (word >> 20) & 1;
  h.versionId = (word >> 19) & 1;
  h.layerCode = (word >> 17) & 3;
  h.protectionBit = (word >> 16) & 1;
  h.bitrateIndex = (word >> 12) & 15;
  h.sampleRateIndex = (word >> 10) & 3;
  h.padding = (word >> 9) & 1;
  h.privateBit = (word >> 8) & 1;
  h.mode = (word >> 6) & 3;
  h.modeExtension = (word >> 4) & 3;
  h.copyright = (word >> 3) & 1;
  h.original = (word >> 2) & 1;
  h.emphasis = word & 3;
  if (versionIndex < 0 || versionIndex > 2 || h.layerCode == 0 || h.bitrateIndex == 0 ||
      h.bitrateIndex == 15 || h.sampleRateIndex == 3) {
    return false;
  }
  h.versionIndex = versionIndex;
  // Layer code 3 is Layer I, 1 is Layer III.
  h.layer = 4 - h.layerCode;
  h.channels = h.mode == 3 ? 1 : 2;
  h.sampleRate = kSampleRateHz[versionIndex][h.sampleRateIndex];
  h.bitrate = 1000 * kBitrateKbps[versionIndex][h.layer - 1][h.bitrateIndex];
  h.samplesPerFrame = h.layer == 1 ? 384 : (h.layer == 2 || versionIndex == 0) ? 1152 : 576;
  header = h;
  return true;
}

bool decode_streaming_header(uint32_t word, FrameHeader& header) {
  // At or above 0xFFE00000 means the top eleven bits are all set; layer code 1 is Layer III.
  if (word < 0xFFE00000u || ((word >> 17) & 3) != 1) {
    header = FrameHeader{};
    return false;
  }
  return decode_frame_header(word, header_version_index(word), header);
}

int streaming_frame_bits(const FrameHeader& header) {
  int slot = header.layer == 1 ? 32 : 8;
  // MPEG-1 Layer III at 128000 bit/s and 44100 Hz: 128000 / 8 = 16000, × 1152 = 18432000, / 44100
  // = 417, so 3336 bits without padding.
  return slot * (header.bitrate / slot * header.samplesPerFrame / header.sampleRate + header.padding);
}

int side_info_bytes(const FrameHeader& header) {
  if (!is_lsf(header)) return header.channels == 2 ? 32 : 17;
  return header.channels == 2 ? 17 : 9;
}

int vbr_tag_offset(const FrameHeader& header) {
  int offset = 4 + (has_crc(header) ? 2 : 0);
  if (header.layer == 3) offset += side_info_bytes(header);
  return offset;
}

uint32_t vbr_tag_name(const uint8_t* frame, int size, const FrameHeader& header) {
  const int offset = vbr_tag_offset(header);
  // A frame too short to hold four letters at the offset names no tag.
  if (size < offset + 4) return 0;
  const uint32_t name = read_be32(frame + offset);
  return (name == kXingTag || name == kInfoTag || name == kVbriTag) ? name : 0;
}

const ScaleFactorBands& scale_factor_bands(const FrameHeader& header) {
  // Three sampling frequencies per version, so the table is indexed version first.
  return kScaleFactorBands[header.versionIndex * 3 + header.sampleRateIndex];
}
