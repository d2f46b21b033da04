#include "mp3dec/huffman.h"

#include <algorithm>

namespace {

// The value of the next code of `table`, consuming its bits.
inline uint32_t decode_code(BitReader& reader, const HuffmanTable& table) {
  const uint16_t* lookup = kHuffmanLookup + table.offset;
  uint32_t entry = lookup[peek_bits(reader, table.firstBits)];
  if (entry & 0x8000) {
    skip_bits(reader, table.firstBits);
    for (;;) {
      int bits = (entry >> 11) & 15;
      entry = lookup[(entry & 0x7FF) + peek_bits(reader, bits)];
      if (!(entry & 0x8000)) break;
      skip_bits(reader, static_cast<size_t>(bits));
    }
  }
  skip_bits(reader, (entry >> 8) & 31);
  return entry & 0xFF;
}

inline int32_t read_big_value(BitReader& reader, int32_t magnitude, int linbits) {
  if (magnitude == 15 && linbits) magnitude += static_cast<int32_t>(read_bits(reader, linbits));
  if (magnitude && read_bits(reader, 1)) return -magnitude;
  return magnitude;
}

int decode_big_values(BitReader& reader, const GranuleChannel& channel, const HuffmanRegions& regions,
                      int32_t* lines) {
  const int ends[3] = {regions.region1Start, regions.region2Start, regions.bigValuesEnd};
  int line = 0;
  for (int region = 0; region < 3; ++region) {
    int end = std::max(line, ends[region]);
    const HuffmanTable& table = kHuffmanTables[channel.tableSelect[region]];
    if (table.firstBits == 0) {
      std::fill(lines + line, lines + end, 0);
      line = end;
      continue;
    }
    for (; line < end; line += 2) {
      uint32_t pair = decode_code(reader, table);
      lines[line] = read_big_value(reader, static_cast<int32_t>(pair >> 4), table.linbits);
      lines[line + 1] = read_big_value(reader, static_cast<int32_t>(pair & 15), table.linbits);
    }
  }
  return line;
}

int decode_count1(BitReader& reader, size_t part23End, int count1Table, int line, int lineLimit,
                  int32_t* lines) {
  const HuffmanTable& table = kCount1Tables[count1Table];
  while (reader.position < part23End && line + 4 <= lineLimit) {
    uint32_t quad = decode_code(reader, table);
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
      values[i] = (quad >> (3 - i)) & 1;
      if (values[i] && read_bits(reader, 1)) values[i] = -1;
    }
    if (reader.position > part23End) break;  // the quadruple ran past the granule's data
    std::copy(values, values + 4, lines + line);
    line += 4;
  }
  return line;
}

}  // namespace

HuffmanRegions huffman_regions(const GranuleChannel& channel, const ScaleFactorBands& bands, bool lsf) {
  HuffmanRegions regions;
  regions.bigValuesEnd = std::min(channel.bigValues * 2, kGranuleLines);
  if (channel.windowSwitching) {
    if (channel.blockType == 2 && !channel.mixedBlock) {
      regions.region1Start = 3 * bands.shortBounds[(channel.region0Count + 1) / 3];
    } else if (!lsf || !channel.mixedBlock) {
      regions.region1Start = bands.longBounds[channel.region0Count + 1];
    } else {
      regions.region1Start = bands.longBounds[6] + 2 * (bands.shortBounds[4] - bands.shortBounds[3]);
    }
    regions.region2Start = kGranuleLines;
  } else {
    regions.region1Start = bands.longBounds[std::min(channel.region0Count + 1, 22)];
    regions.region2Start = bands.longBounds[std::min(channel.region0Count + channel.region1Count + 2, 22)];
  }
  regions.region1Start = std::min(regions.region1Start, regions.bigValuesEnd);
  regions.region2Start = std::min(regions.region2Start, regions.bigValuesEnd);
  return regions;
}

int decode_huffman(BitReader& reader, size_t part23End, const GranuleChannel& channel,
                   const HuffmanRegions& regions, int lineLimit, int32_t lines[kGranuleLines]) {
  HuffmanRegions capped = regions;
  capped.region1Start = std::min(capped.region1Start, lineLimit);
  capped.region2Start = std::min(capped.region2Start, lineLimit);
  capped.bigValuesEnd = std::min(capped.bigValuesEnd, lineLimit);
  int line = decode_big_values(reader, channel, capped, lines);
  line = decode_count1(reader, part23End, channel.count1Table, line, lineLimit, lines);
  while (line > 0 && lines[line - 1] == 0) --line;
  std::fill(lines + line, lines + kGranuleLines, 0);
  return line;
}
