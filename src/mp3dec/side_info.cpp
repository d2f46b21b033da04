/*
 * Parses Layer III side information bit by bit into SideInfo and checks a protected frame's
 * CRC-16. read_side_info reads the frame-wide fields, then one GranuleChannel per granule and
 * channel. Each granule channel uses the caller's SideInfoRules for the gain offset and for
 * silencing. The CRC uses a byte table built on first use. It covers header bytes 2 and 3 plus the
 * side information and is compared with bytes 4 and 5.
 */
#include "mp3dec/side_info.h"

namespace {

void silence(GranuleChannel& channel) {
  channel.bigValues = 0;
  channel.silenced = true;
}

void read_granule_channel(BitReader& reader, bool lsf, const SideInfoRules& rules,
                          GranuleChannel& channel) {
  channel.part23Length = static_cast<int>(read_bits(reader, 12));
  channel.bigValues = static_cast<int>(read_bits(reader, 9));
  channel.globalGain = static_cast<int>(read_bits(reader, 8)) + rules.globalGainOffset;
  channel.scalefacCompress = static_cast<int>(read_bits(reader, lsf ? 9 : 4));
  channel.windowSwitching = static_cast<int>(read_bits(reader, 1));
  if (channel.windowSwitching) {
    channel.blockType = static_cast<int>(read_bits(reader, 2));
    channel.mixedBlock = static_cast<int>(read_bits(reader, 1));
    // Window switching sends only two table selects, so the third is set to 0.
    for (int i = 0; i < 2; ++i) channel.tableSelect[i] = static_cast<int>(read_bits(reader, 5));
    channel.tableSelect[2] = 0;
    for (int& gain : channel.subblockGain) gain = static_cast<int>(read_bits(reader, 3));
    // Region sizes are implied here: 8 and 12 for pure short blocks, 7 and 13 otherwise.
    channel.region0Count = (channel.blockType == 2 && !channel.mixedBlock) ? 8 : 7;
    channel.region1Count = 20 - channel.region0Count;
  } else {
    channel.blockType = 0;
    channel.mixedBlock = 0;
    for (int& table : channel.tableSelect) table = static_cast<int>(read_bits(reader, 5));
    for (int& gain : channel.subblockGain) gain = 0;
    channel.region0Count = static_cast<int>(read_bits(reader, 4));
    channel.region1Count = static_cast<int>(read_bits(reader, 3));
  }
  // MPEG-2/2.5 sends no preflag bit; read_scale_factors_lsf sets it from scalefac_compress.
  channel.preflag = lsf ? 0 : static_cast<int>(read_bits(reader, 1));
  channel.scalefacScale = static_cast<int>(read_bits(reader, 1));
  channel.count1Table = static_cast<int>(read_bits(reader, 1));
  // 288 pairs make 576 lines, a whole granule.
  bool invalid = channel.bigValues > 288 || (channel.windowSwitching && channel.blockType == 0);
  if (rules.silenceInvalid && invalid) silence(channel);
}

}  // namespace

void read_side_info(BitReader& reader, const FrameHeader& header, const SideInfoRules& rules,
                    SideInfo& side) {
  // Resetting first keeps scfsi at zero for MPEG-2/2.5, which never reads it.
  side = SideInfo{};
  bool lsf = is_lsf(header);
  int channels = header.channels;
  side.mainDataBegin = static_cast<int>(read_bits(reader, lsf ? 8 : 9));
  // MPEG-1 uses 5 bits for mono and 3 for stereo; MPEG-2/2.5 uses one bit per channel.
  side.privateBits = static_cast<int>(read_bits(reader, lsf ? channels : (channels == 1 ? 5 : 3)));
  if (!lsf) {
    for (int ch = 0; ch < channels; ++ch) {
      for (int& group : side.scfsi[ch]) group = static_cast<int>(read_bits(reader, 1));
    }
  }
  for (int gr = 0; gr < granules_per_frame(header); ++gr) {
    for (int ch = 0; ch < channels; ++ch) read_granule_channel(reader, lsf, rules, side.granules[gr][ch]);
  }
}

uint16_t crc16_update(uint16_t crc, const uint8_t* bytes, int count) {
  static const auto table = [] {
    struct Table {
      uint16_t entries[256];
    } t{};
    for (int i = 0; i < 256; ++i) {
      uint16_t value = static_cast<uint16_t>(i << 8);
      for (int bit = 0; bit < 8; ++bit) {
        value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ 0x8005 : value << 1);
      }
      t.entries[i] = value;
    }
    return t;
  }();
  for (int i = 0; i < count; ++i) {
    // Each step folds in a whole byte, high bits first, through the table.
    crc = static_cast<uint16_t>((crc << 8) ^ table.entries[((crc >> 8) ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

bool side_info_crc_matches(const uint8_t* frame, const FrameHeader& header) {
  // Bytes 2 and 3 are the header's last 16 bits. Bytes 4 and 5 hold the stored CRC, so they are
  // skipped here and used only for the comparison.
  uint16_t crc = crc16_update(0xFFFF, frame + 2, 2);
  crc = crc16_update(crc, frame + 6, side_info_bytes(header));
  return crc == static_cast<uint16_t>((frame[4] << 8) | frame[5]);
}
