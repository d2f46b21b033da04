/*
 * Decodes a Layer III granule channel's Huffman data into 576 integer lines: the big-value regions
 * as pairs, each region with its own table, then count1 quadruples until the channel's bits or the
 * line limit run out. huffman_regions derives the region bounds from the side information and the
 * scale factor bands; decode_huffman caps them at the line limit, decodes and zeroes every line
 * after the last non-zero one. Each pair or quadruple is read from one 64-bit window, and the
 * reader then advances by the bits that whole group used.
 */
#include "mp3dec/huffman.h"

#include <algorithm>

namespace {

// The bits from the read position on, left-aligned: at least 57 of them are valid, enough for
// a whole big-value pair (a code of at most 19 bits, two linbits fields of at most 13 and two
// signs) or a quadruple.
inline uint64_t bit_window(const BitReader& reader) { return load_bits64(reader) << (reader.position & 7); }

inline uint32_t take(uint64_t window, int& used, int n) {
  // Example: with used 5 and n 3 the result is window bits 5 to 7 counted from the top; n must be
  // at least 1, as a shift by 64 is undefined.
  uint32_t value = static_cast<uint32_t>((window << used) >> (64 - n));
  used += n;
  return value;
}

// The value of the code at the start of `window`; adds its length to `used`.
inline uint32_t decode_code(uint64_t window, int& used, const HuffmanTable& table) {
  const uint16_t* lookup = kHuffmanLookup + table.offset;
  // The first firstBits bits index the table; an entry with bit 15 set points on, with bits 11 to
  // 14 giving how many further bits index the next part and bits 0 to 10 its offset.
  uint32_t entry = lookup[window >> (64 - table.firstBits)];
  if (entry & 0x8000) {
    used += table.firstBits;
    for (;;) {
      int bits = (entry >> 11) & 15;
      entry = lookup[(entry & 0x7FF) + static_cast<uint32_t>((window << used) >> (64 - bits))];
      if (!(entry & 0x8000)) break;
      used += bits;
    }
  }
  // A final entry holds the remaining code length in bits 8 to 12 and the decoded value in the low
  // byte.
  used += static_cast<int>((entry >> 8) & 31);
  return entry & 0xFF;
}

// The sign bit follows a non-zero value: 1 is negative.
inline int32_t with_sign(uint64_t window, int& used, int32_t magnitude) {
  // negative is -1 only for a set sign bit and a non-zero value, and then (m ^ -1) + 1 is -m, so 5
  // becomes -5; a zero value uses no sign bit.
  auto negative = -static_cast<int32_t>(((window << used) >> 63) & (magnitude != 0));
  used += magnitude != 0;
  return (magnitude ^ negative) - negative;
}

template <bool kLinbits>
void decode_pairs(BitReader& reader, const HuffmanTable& table, int line, int end, int32_t* lines) {
  for (; line < end; line += 2) {
    uint64_t window = bit_window(reader);
    int used = 0;
    uint32_t pair = decode_code(window, used, table);
    // x is the high nibble and y the low one; a 15 takes linbits more bits, read before that
    // value's sign.
    auto x = static_cast<int32_t>(pair >> 4);
    auto y = static_cast<int32_t>(pair & 15);
    if constexpr (kLinbits) {
      if (x == 15) x += static_cast<int32_t>(take(window, used, table.linbits));
      lines[line] = with_sign(window, used, x);
      if (y == 15) y += static_cast<int32_t>(take(window, used, table.linbits));
      lines[line + 1] = with_sign(window, used, y);
    } else {
      lines[line] = with_sign(window, used, x);
      lines[line + 1] = with_sign(window, used, y);
    }
    reader.position += static_cast<size_t>(used);
  }
}

int decode_big_values(BitReader& reader, const GranuleChannel& channel, const HuffmanRegions& regions,
                      int32_t* lines) {
  const int ends[3] = {regions.region1Start, regions.region2Start, regions.bigValuesEnd};
  int line = 0;
  for (int region = 0; region < 3; ++region) {
    // An end behind the current line gives an empty region instead of going back.
    int end = std::max(line, ends[region]);
    const HuffmanTable& table = kHuffmanTables[channel.tableSelect[region]];
    // A table without codes gives 0 for all its lines and reads no bits.
    if (table.firstBits == 0) {
      std::fill(lines + line, lines + end, 0);
      line = end;
      continue;
    }
    int stop = line + (end - line + 1) / 2 * 2;  // whole pairs
    if (table.linbits) {
      decode_pairs<true>(reader, table, line, stop, lines);
    } else {
      decode_pairs<false>(reader, table, line, stop, lines);
    }
    line = stop;
  }
  return line;
}

int decode_count1(BitReader& reader, size_t part23End, int count1Table, int line, int lineLimit,
                  int32_t* lines) {
  const HuffmanTable& table = kCount1Tables[count1Table];
  while (reader.position < part23End && line + 4 <= lineLimit) {
    uint64_t window = bit_window(reader);
    int used = 0;
    uint32_t quad = decode_code(window, used, table);
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
      // Bits 3 to 0 of the value give the four lines in order, each followed by its own sign bit
      // when set.
      values[i] = (quad >> (3 - i)) & 1;
      if (values[i] && take(window, used, 1)) values[i] = -1;
    }
    reader.position += static_cast<size_t>(used);
    // The reader is left past the end; read_granule_channel moves it back to the channel's end.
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
      // Short-block bands count three times, once per window: region0Count 8 gives 3 *
      // shortBounds[3].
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
  // Both starts are capped at the big-value end, so no region runs beyond it.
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
