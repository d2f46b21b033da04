/*
 * Reads a frame-list frame's header and optional VBR tag into a FrameListStream, then works out
 * the sizes the frame may take and the PCM it yields. read_frame_list_stream runs these steps in a
 * fixed order: the header first, because the tag's place and the size formulas depend on it, then
 * the tag, then the sizes, then the output. checked_frame_size later judges a frame against the
 * sizes stored here.
 */
#include "mp3dec/frame_list_header.h"

#include <algorithm>

#include "mp3dec/tables.h"

namespace {

int bitrate_at(const FrameHeader& header, int bitrateIndex) {
  return 1000 * kBitrateKbps[header.versionIndex][header.layer - 1][bitrateIndex];
}

int padding_bytes(const FrameHeader& header) { return header.layer == 1 ? 4 : 1; }

enum class VbrTag { kNone, kFound, kRejected };

// A "Xing" tag (or LAME's "Info", the same layout) must announce the frame count or the byte
// count (flag bits 0 and 1); both are read whenever either is set.
VbrTag read_vbr_tag(const uint8_t* frame, const FrameHeader& header, FrameListStream& stream) {
  const uint32_t name = vbr_tag_name(frame, vbr_tag_offset(header) + 4, header);
  const uint8_t* tag = frame + vbr_tag_offset(header);
  if (name == kXingTag || name == kInfoTag) {
    if ((read_be32(tag + 4) & 3) == 0) return VbrTag::kRejected;
    stream.vbr_frames = read_be32(tag + 8);
    stream.vbr_bytes = read_be32(tag + 12);
    return VbrTag::kFound;
  }
  if (name == kVbriTag) {
    stream.vbr_bytes = read_be32(tag + 10);
    stream.vbr_frames = read_be32(tag + 14);
    return VbrTag::kFound;
  }
  return VbrTag::kNone;
}

// A tagged frame's sizes span the whole bitrate table, so the size check (which wants the size
// of the frame's own bitrate) passes it only when its padding bit asks for the largest size.
void set_frame_sizes(FrameListStream& stream, bool tagged) {
  const FrameHeader& header = stream.header;
  const int rate = stream.sample_rate;
  if (tagged) {
    int lowest = bitrate_at(header, 1);
    int highest = lowest;
    // Indexes 0 and 15 fail the header check, so only 1 to 14 are scanned.
    for (int index = 1; index <= 14; ++index) {
      lowest = std::min(lowest, bitrate_at(header, index));
      highest = std::max(highest, bitrate_at(header, index));
    }
    stream.bitrate = 0;
    stream.own_size = frame_list_frame_size(header, header.bitrate, rate, header.padding);
    stream.smallest_size = frame_list_frame_size(header, lowest, rate, 0);
    stream.largest_size = frame_list_frame_size(header, highest, rate, 0) + padding_bytes(header);
  } else {
    stream.bitrate = header.bitrate;
    stream.own_size = 0;
    // Example: MPEG-1 Layer III at 128000 bit/s and 44100 Hz gives 144 * 128000 / 44100 = 417
    // bytes, so 417 unpadded and 418 padded.
    stream.smallest_size = frame_list_frame_size(header, stream.bitrate, rate, 0);
    stream.largest_size = stream.smallest_size + padding_bytes(header);
  }
}

void set_output(FrameListStream& stream, const FrameListParameters& parameters) {
  const FrameHeader& header = stream.header;
  // Example: 1152 samples at down_shift 1 give 576 per channel, and two 16-bit channels make 576 *
  // 2 * 16 / 8 = 2304 bytes per frame.
  stream.output_samples = header.samplesPerFrame >> parameters.down_shift;
  // Mode 3 is single channel, so it yields one channel whatever mono says.
  stream.output_channels = (header.mode == 3 || parameters.mono) ? 1 : 2;
  stream.output_bits = parameters.eight_bit ? 8 : 16;
  stream.output_rate = stream.sample_rate >> parameters.down_shift;
  stream.output_bytes = stream.output_samples * stream.output_channels * stream.output_bits / 8;
}

}  // namespace

bool read_frame_list_header(const uint8_t* frame, FrameHeader& header) {
  header = {};
  const uint8_t b1 = frame[1];
  if (frame[0] != 0xFF || (b1 < 0xF0 && (b1 & 0xF0) != 0xE0)) return false;
  // A second byte of 0xE0 to 0xEF gives index 2 (version 3); from 0xF0 up, bit 3 picks index 0
  // when set and 1 when clear.
  const int version_index = b1 < 0xF0 ? 2 : (b1 & 0x08) ? 0 : 1;
  return decode_frame_header(read_be32(frame), version_index, header);
}

bool read_frame_list_stream(const uint8_t* frame, const FrameListParameters& parameters,
                            FrameListStream& stream) {
  stream = {};
  if (!read_frame_list_header(frame, stream.header)) return false;
  stream.version = frame_list_version(stream.header);
  stream.channels = stream.header.channels;
  stream.sample_rate = stream.header.sampleRate;
  const VbrTag tag = read_vbr_tag(frame, stream.header, stream);
  // A Xing or Info tag with neither count flag fails the whole read, not just the tag.
  if (tag == VbrTag::kRejected) return false;
  set_frame_sizes(stream, tag == VbrTag::kFound);
  set_output(stream, parameters);
  return true;
}

int frame_list_frame_size(const FrameHeader& header, int bitrate, int sample_rate, int padding) {
  switch (header.layer) {
    case 1:
      return 4 * (12 * bitrate / sample_rate + padding);
    case 2:
      return 144 * bitrate / sample_rate + padding;
    default:
      // granules_per_frame is 2 for MPEG-1 (divide by 1) and 1 otherwise (divide by 2); 128000
      // bit/s at 22050 Hz gives 835 / 2 = 417.
      return 144 * bitrate / sample_rate / (3 - granules_per_frame(header)) + padding;
  }
}

int checked_frame_size(const FrameListStream& stream) {
  const FrameHeader& header = stream.header;
  const int size = header.padding ? stream.largest_size : stream.smallest_size;
  const int expected =
      frame_list_frame_size(header, header.bitrate, stream.sample_rate, header.padding);
  // For an untagged frame the chosen size equals the expected one, so only sizes of 4 bytes or
  // less fail; an unpadded tagged frame passes only when its own bitrate is the table's lowest.
  return (size <= 4 || size < expected) ? 0 : size;
}

int frame_list_subband_limit(int sample_rate, const FrameListParameters& parameters) {
  static constexpr int kMostSubbands[] = {31, 15, 8};
  // Each subband spans sample_rate / 64 Hz and the limit rounds to the nearest: 24000 Hz at 44100
  // Hz gives (1536000 + 22050) / 44100 = 35, capped to 31.
  const int by_frequency = (parameters.frequency_limit * 64 + sample_rate / 2) / sample_rate;
  // down_shift indexes the three caps, so it must lie in 0 to 2.
  return std::min(by_frequency, kMostSubbands[parameters.down_shift]);
}
