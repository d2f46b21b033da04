#include "mp3dec/layer12.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

struct Layer12Tables {
  // Index 3 gives 32768; every three steps halve the scale.
  std::array<float, 64> scale_factor;  // 65536 x 2^(-i/3): the 16-bit output scale folded in
  // Indexed by allocation + 1, so entries 0 and 1 stay zero; allocation 1 gives 2 / 3.
  std::array<float, 17> layer1_step;   // by bits per sample n: 2 / (2^n - 1)
  // Grouped codes split into three centred values, least significant first; sized for every
  // code the 5-, 7- and 10-bit fields can hold, so a damaged code stays inside the table.
  std::array<std::array<int8_t, 3>, 32> group3;
  std::array<std::array<int8_t, 3>, 128> group5;
  std::array<std::array<int8_t, 3>, 1024> group9;
};

template <size_t N>
void build_grouping(std::array<std::array<int8_t, 3>, N>& table, int levels) {
  // Each code is split into three base-levels digits, each centred by subtracting (levels - 1) /
  // 2: with 3 levels, code 5 gives 1, 0, -1.
  for (size_t code = 0; code < N; ++code) {
    int rest = static_cast<int>(code);
    for (int i = 0; i < 3; ++i) {
      table[code][i] = static_cast<int8_t>(rest % levels - (levels - 1) / 2);
      rest /= levels;
    }
  }
}

const Layer12Tables& tables() {
  static const Layer12Tables built = [] {
    Layer12Tables t{};
    for (int i = 0; i < 64; ++i)
      t.scale_factor[i] = static_cast<float>(65536.0 * std::exp2(-i / 3.0));
    for (int n = 2; n <= 16; ++n) t.layer1_step[n] = static_cast<float>(2.0 / (std::exp2(n) - 1));
    build_grouping(t.group3, 3);
    build_grouping(t.group5, 5);
    build_grouping(t.group9, 9);
    return t;
  }();
  return built;
}

int joint_stereo_bound(const FrameHeader& header, int subbands) {
  // Mode 1 (joint stereo) puts the bound at 4, 8, 12 or 16 for mode extension 0 to 3; other modes
  // code every subband separately. The cap keeps the Layer II bound within its sblimit.
  const int bound = header.mode == 1 ? 4 * (header.modeExtension + 1) : 32;
  return std::min(bound, subbands);
}

// Behind the header and the CRC word, which is not checked.
BitReader frame_bits(const FrameHeader& header, const uint8_t* frame, int size) {
  // The reader starts 32 bits in, plus 16 more when has_crc reports a CRC word.
  return make_bit_reader(frame, static_cast<size_t>(size), 32 + (has_crc(header) ? 16 : 0));
}

void read_layer1_allocation(BitReader& bits, int channels, Layer12State& state) {
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      // Fields are interleaved subband by subband, then channel by channel. Above the bound only
      // channel 0 is coded, and channel 1 takes its allocation.
      if (sb < state.bound || ch == 0)
        state.allocation[ch][sb] = static_cast<uint8_t>(read_bits(bits, 4));
      else
        state.allocation[ch][sb] = state.allocation[0][sb];
    }
  }
}

void read_layer1_scale_factors(BitReader& bits, int channels, Layer12State& state) {
  const Layer12Tables& t = tables();
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      const int allocation = state.allocation[ch][sb];
      // A 6-bit index is read only for allocated subbands, including those above the bound. The
      // step for allocation + 1 bits is folded into the factor, and unallocated subbands get 0.
      state.factor[ch][0][sb] =
          allocation ? t.scale_factor[read_bits(bits, 6)] * t.layer1_step[allocation + 1] : 0.0f;
    }
  }
}

float layer1_sample(unsigned value, int allocation, float factor) {
  // A code of allocation + 1 bits is centred by subtracting 2^allocation - 1: with allocation 2,
  // code 5 becomes 2.
  return static_cast<float>(static_cast<int>(value) - ((1 << allocation) - 1)) * factor;
}

void read_layer1_samples(BitReader& bits, int channels, int limit, Layer12State& state) {
  for (int slot = 0; slot < 12; ++slot) {
    for (int sb = 0; sb < 32; ++sb) {
      const int coded = sb < state.bound ? channels : 1;  // above the bound one sample serves both
      // value is reset for each subband but kept across the channel loop, so above the bound
      // channel 1 reuses channel 0's code with its own factor.
      unsigned value = 0;
      for (int ch = 0; ch < channels; ++ch) {
        const int allocation = state.allocation[ch][sb];
        if (ch < coded && allocation) value = read_bits(bits, allocation + 1);
        // Subbands from limit on are still read, which keeps the bit position in step, but they
        // are stored as 0.
        state.samples[ch][slot][sb] =
            (allocation && sb < limit) ? layer1_sample(value, allocation, state.factor[ch][0][sb])
                                       : 0.0f;
      }
    }
  }
}

const Layer2QuantClass& quant_class(const Layer2AllocTable& table, int sb, int allocation) {
  // Rows list classes starting from allocation 1, so callers must pass a non-zero allocation.
  return kLayer2QuantClasses[table.rows[sb].quantClass[allocation - 1]];
}

void read_layer2_allocation(BitReader& bits, int channels, const Layer2AllocTable& table,
                            Layer12State& state) {
  for (int sb = 0; sb < 32; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      uint8_t& allocation = state.allocation[ch][sb];
      // Subbands from sblimit on carry no field; setting them to 0 leaves no allocation from an
      // earlier frame.
      if (sb >= table.sblimit)
        allocation = 0;
      else if (sb < state.bound || ch == 0)
        allocation = static_cast<uint8_t>(read_bits(bits, table.rows[sb].nbal));
      else
        allocation = state.allocation[0][sb];
    }
  }
}

// Scale-factor selection: which of the three parts of the frame share a transmitted factor.
void read_layer2_scale_factors(BitReader& bits, int channels, const Layer2AllocTable& table,
                               Layer12State& state) {
  for (int sb = 0; sb < table.sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      // All selection fields come before all scale factors. Unallocated subbands read none and
      // keep their old scfsi, which goes unused because their allocation is 0.
      if (state.allocation[ch][sb]) state.scfsi[ch][sb] = static_cast<uint8_t>(read_bits(bits, 2));
    }
  }
  const Layer12Tables& t = tables();
  for (int sb = 0; sb < table.sblimit; ++sb) {
    for (int ch = 0; ch < channels; ++ch) {
      const int allocation = state.allocation[ch][sb];
      if (allocation == 0) continue;
      unsigned index[3];
      // Selection 0 reads three factors, 1 shares one factor between parts 0 and 1, 2 uses one
      // factor for all parts, and 3 shares one factor between parts 1 and 2.
      switch (state.scfsi[ch][sb]) {
        case 0:
          index[0] = read_bits(bits, 6);
          index[1] = read_bits(bits, 6);
          index[2] = read_bits(bits, 6);
          break;
        case 1:
          index[0] = index[1] = read_bits(bits, 6);
          index[2] = read_bits(bits, 6);
          break;
        case 2:
          index[0] = index[1] = index[2] = read_bits(bits, 6);
          break;
        default:
          index[0] = read_bits(bits, 6);
          index[1] = index[2] = read_bits(bits, 6);
          break;
      }
      // The factor includes the class's step of 2 / levels, e.g. 2 / 3 for 3 levels.
      const float step = 2.0f / quant_class(table, sb, allocation).levels;
      for (int part = 0; part < 3; ++part)
        state.factor[ch][part][sb] = t.scale_factor[index[part]] * step;
    }
  }
}

// Three consecutive samples of one subband, centred: grouped classes share one codeword.
void read_layer2_triple(BitReader& bits, const Layer2QuantClass& c, int values[3]) {
  const Layer12Tables& t = tables();
  if (c.grouped) {
    // A grouped codeword holds all three values, split by the table for the class's level count;
    // any level count other than 3 or 5 uses the 9-level table.
    const unsigned code = read_bits(bits, c.bitsPerCodeword);
    const auto& group = c.levels == 3   ? t.group3[code]
                        : c.levels == 5 ? t.group5[code]
                                        : t.group9[code];
    for (int i = 0; i < 3; ++i) values[i] = group[i];
    return;
  }
  for (int i = 0; i < 3; ++i)
    values[i] = static_cast<int>(read_bits(bits, c.bitsPerCodeword)) - (c.levels - 1) / 2;
}

void read_layer2_samples(BitReader& bits, int channels, int limit, const Layer2AllocTable& table,
                         Layer12State& state) {
  // Cleared first because unallocated subbands, subbands from sblimit on and subbands from limit
  // on are all skipped below.
  std::memset(state.samples, 0, sizeof state.samples);
  for (int granule = 0; granule < 12; ++granule) {
    // Each of the 12 groups of three slots uses scale-factor part 0, 1 or 2, four groups to a
    // part: group 5 covers slots 15 to 17 with part 1.
    const int part = granule / 4;
    for (int sb = 0; sb < table.sblimit; ++sb) {
      const int coded = sb < state.bound ? channels : 1;
      // values persists across channels so that, above the bound, channel 1 scales channel 0's
      // triple.
      int values[3] = {};
      for (int ch = 0; ch < channels; ++ch) {
        const int allocation = state.allocation[ch][sb];
        if (allocation == 0) continue;
        if (ch < coded) read_layer2_triple(bits, quant_class(table, sb, allocation), values);
        // Beyond limit the triple is still read to keep the reader in step, but it is not stored.
        if (sb >= limit) continue;
        for (int i = 0; i < 3; ++i) {
          state.samples[ch][granule * 3 + i][sb] = values[i] * state.factor[ch][part][sb];
        }
      }
    }
  }
}

}  // namespace

int decode_layer1_frame(const FrameHeader& header, const uint8_t* frame, int size,
                        int subband_limit, Layer12State& state) {
  BitReader bits = frame_bits(header, frame, size);
  const int channels = header.channels;
  state.bound = joint_stereo_bound(header, 32);
  read_layer1_allocation(bits, channels, state);
  read_layer1_scale_factors(bits, channels, state);
  read_layer1_samples(bits, channels, subband_limit, state);
  return 12;
}

const Layer2AllocTable* layer2_allocation_table(const FrameHeader& header) {
  // Bitrate per channel in kbps, truncated: 192000 over 2 channels gives 96.
  const int per_channel = header.bitrate / 1000 / header.channels;
  // The first entry that matches the version and sample rate (0 matches any), and allows any
  // bitrate or lists this per-channel rate, wins.
  for (const Layer2AllocSelect& select : kLayer2AllocSelects) {
    if (select.version != header.versionIndex ||
        (select.sampleRate != 0 && select.sampleRate != header.sampleRate)) {
      continue;
    }
    const int16_t* end = select.perChannelKbps + select.kbpsCount;
    if (select.anyBitrate || std::find(select.perChannelKbps, end, per_channel) != end) {
      return &kLayer2AllocTables[select.table];
    }
  }
  return nullptr;
}

int decode_layer2_frame(const FrameHeader& header, const uint8_t* frame, int size,
                        int subband_limit, Layer12State& state) {
  const Layer2AllocTable* table = layer2_allocation_table(header);
  // Without a table no bits are read and state is unchanged.
  if (!table) return 0;
  BitReader bits = frame_bits(header, frame, size);
  const int channels = header.channels;
  // The Layer II bound is capped at the table's sblimit.
  state.bound = joint_stereo_bound(header, table->sblimit);
  read_layer2_allocation(bits, channels, *table, state);
  read_layer2_scale_factors(bits, channels, *table, state);
  read_layer2_samples(bits, channels, subband_limit, *table, state);
  return 36;
}
