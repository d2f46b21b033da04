/*
 * Decodes one Layer III frame for a frame-list slot. The side information is read from the frame
 * itself, while the main data is first appended to a buffer carried across frames and read back
 * from main_data_begin bytes before the new data. Each granule then runs per channel through scale
 * factors, Huffman decoding and requantization, joint stereo, short-block reordering and the
 * hybrid filter bank, and then through the slot's synthesis into PCM. The buffer, overlap and
 * synthesis state all carry between calls, so frames must arrive in stream order.
 */
#include "mp3dec/frame_list_layer3.h"

#include <algorithm>
#include <cstring>

#include "mp3dec/requantize.h"
#include "mp3dec/stereo.h"

namespace {

// Mode 1 is joint stereo; mode extension bit 1 turns on mid/side and bit 0 intensity.
bool mid_side(const FrameHeader& header) { return header.mode == 1 && (header.modeExtension & 2); }
bool intensity(const FrameHeader& header) { return header.mode == 1 && (header.modeExtension & 1); }

// A granule channel whose Huffman data ran well past its part2_3_length (the reader has touched
// bytes beyond (end + 39) / 8) is damaged: it is decoded as silence.
bool overran(const BitReader& reader, size_t part23_end) {
  // Example: with the end at bit 1000 the limit is 1039 / 8 = 129 bytes; a reader at bit 1030
  // touches 129 and passes, one at bit 1033 touches 130 and is silenced.
  return (reader.position + 7) / 8 > (part23_end + 39) / 8;
}

// Scale factors, Huffman values and requantized lines of one granule channel; returns the
// non-zero line count.
int read_granule_channel(FrameListLayer3& state, BitReader& reader, const FrameHeader& header,
                         int granule, int ch, int line_limit) {
  GranuleChannel& channel = state.side.granules[granule][ch];
  const ScaleFactorBands& bands = scale_factor_bands(header);
  // Taken before the scale factors are read, since part2_3_length counts them as well as the
  // Huffman data.
  const size_t part23_end = reader.position + static_cast<size_t>(channel.part23Length);
  if (is_lsf(header)) {
    read_scale_factors_lsf(reader, channel, intensity(header) && ch == 1, state.factors[ch]);
  } else {
    read_scale_factors_mpeg1(reader, channel, state.side.scfsi[ch], granule, state.factors[ch]);
  }
  const HuffmanRegions regions = huffman_regions(channel, bands, is_lsf(header));
  int non_zero = decode_huffman(reader, part23_end, channel, regions, line_limit, state.values);
  if (overran(reader, part23_end)) {
    non_zero = 0;
    std::fill_n(state.values, kGranuleLines, 0);
  }
  // The next channel starts at this channel's declared end, however far the Huffman reader got.
  reader.position = part23_end;
  requantize(state.values, non_zero, channel, state.factors[ch], bands, is_lsf(header),
             state.lines[ch], false);
  return non_zero;
}

void decode_granule(FrameListLayer3& state, FrameListSynthesis& synthesis, BitReader& reader,
                    const FrameHeader& header, int granule, const FrameListParameters& parameters,
                    uint8_t* out) {
  const int subband_limit = frame_list_subband_limit(header.sampleRate, parameters);
  int non_zero[2] = {};
  for (int ch = 0; ch < header.channels; ++ch) {
    non_zero[ch] = read_granule_channel(state, reader, header, granule, ch, 18 * subband_limit);
  }
  if (header.channels == 2 && header.mode == 1) {
    decode_joint_stereo(header, state.side.granules[granule][0], state.factors[1], state.lines[0],
                        state.lines[1], non_zero, mid_side(header));
  }
  for (int ch = 0; ch < header.channels; ++ch) {
    const GranuleChannel& channel = state.side.granules[granule][ch];
    const int lines =
        reorder_short_blocks(state.lines[ch], channel, scale_factor_bands(header), non_zero[ch]);
    // state.overlap belongs to the slot and is kept from one granule and frame to the next.
    hybrid_filter_bank(state.lines[ch], lines, channel, mixed_long_subbands(header.sampleRate),
                       subband_limit, state.overlap[ch], state.slots[ch]);
  }
  const SubbandSlots subbands[2] = {state.slots[0], state.slots[1]};
  synthesize_time_slots(synthesis, subbands, header.channels, kSlotsPerGranule, parameters, out);
}

}  // namespace

void reset_frame_list_layer3(FrameListLayer3& state) { state = {}; }

int append_main_data(FrameListMainData& buffer, const uint8_t* main_data, int main_bytes,
                     int main_data_begin) {
  // Negative while fewer than main_data_begin bytes have been gathered, as at the start of a
  // stream.
  int read_start = buffer.write_position - main_data_begin;
  // Keeps only the main_data_begin bytes the frame reaches back into: at write position 6700 with
  // main_data_begin 300, bytes 6400 to 6699 move to the start and the new data goes at 300.
  if (buffer.write_position >= FrameListMainData::kCompactAt) {
    std::memmove(buffer.bytes, buffer.bytes + read_start, static_cast<size_t>(main_data_begin));
    read_start = 0;
    buffer.write_position = main_data_begin;
  }
  const int room = FrameListMainData::kSize - buffer.write_position;
  // A negative length appends nothing; a length beyond the room left is cut to it.
  const int count = std::clamp(main_bytes, 0, room);
  std::memcpy(buffer.bytes + buffer.write_position, main_data, static_cast<size_t>(count));
  buffer.write_position += count;
  // The data is appended even when -1 is returned, so later frames can reach back into it.
  return read_start < 0 ? -1 : read_start;
}

void decode_frame_list_layer3(FrameListLayer3& state, FrameListSynthesis& synthesis,
                              const FrameHeader& header, const uint8_t* frame, int size,
                              const FrameListParameters& parameters, uint8_t* out, int out_bytes) {
  // The side information follows the 4 header bytes and the 2 CRC bytes when present; the CRC is
  // not checked.
  const int side_start = 4 + (has_crc(header) ? 2 : 0);
  BitReader side_reader = make_bit_reader(frame, static_cast<size_t>(size), 8 * side_start);
  SideInfoRules rules;
  rules.silenceInvalid = false;
  // Folds M/S's 1/sqrt(2) into the gain: 2^(-2/4).
  rules.globalGainOffset = mid_side(header) ? -2 : 0;
  read_side_info(side_reader, header, rules, state.side);

  const int main_start = side_start + side_info_bytes(header);
  const int read_start = append_main_data(state.main_data, frame + main_start, size - main_start,
                                          state.side.mainDataBegin);
  // The frame's main data was still kept above; only its granules are skipped.
  if (read_start < 0) return;
  BitReader reader =
      make_bit_reader(state.main_data.bytes + read_start,
                      static_cast<size_t>(state.main_data.write_position - read_start));
  const int granules = granules_per_frame(header);
  for (int granule = 0; granule < granules; ++granule) {
    // MPEG-1 has two granules, each writing half: a 2304-byte frame puts its second granule at
    // byte 1152.
    decode_granule(state, synthesis, reader, header, granule, parameters,
                   out + granule * (out_bytes / granules));
  }
}
