/*
 * Runs the polyphase synthesis over subband time slots and interleaves the converted samples into
 * the output. Each output channel has its own synthesis state, carried between calls; folding to
 * mono averages the two inputs and then uses only channel 0's state.
 */
#include "mp3dec/frame_list_synthesis.h"

namespace {

constexpr int kMostSlots = 36;

// Two channels folded into one: their average, taken before the (linear) filter bank.
void fold_slots(const SubbandSlots subbands[2], int slots, float (*folded)[32]) {
  for (int slot = 0; slot < slots; ++slot) {
    for (int sb = 0; sb < 32; ++sb) {
      folded[slot][sb] = (subbands[0][slot][sb] + subbands[1][slot][sb]) * 0.5f;
    }
  }
}

}  // namespace

void reset_frame_list_synthesis(FrameListSynthesis& synthesis) {
  for (SynthesisChannel& channel : synthesis.channels) reset_synthesis(channel);
}

uint8_t* synthesize_time_slots(FrameListSynthesis& synthesis, const SubbandSlots subbands[2],
                               int channels, int slots, const FrameListParameters& parameters,
                               uint8_t* out) {
  // Sized for 36 slots, so callers pass no more.
  float folded[kMostSlots][32];
  SubbandSlots inputs[2] = {subbands[0], subbands[1]};
  if (channels == 2 && parameters.mono) {
    fold_slots(subbands, slots, folded);
    inputs[0] = folded;
    channels = 1;
  }
  const PcmConversion conversion =
      parameters.eight_bit ? PcmConversion::kUnsigned8 : PcmConversion::kFull16;
  const int bytes_per_sample = parameters.eight_bit ? 1 : 2;
  // Example: 18 slots at down_shift 1 give 18 * 16 = 288 samples per channel; two 16-bit channels
  // then advance out by 1152 bytes.
  const int count = slots * (32 >> parameters.down_shift);
  float samples[kMostSlots * 32];
  for (int ch = 0; ch < channels; ++ch) {
    synthesize(synthesis.channels[ch], inputs[ch], slots, parameters.down_shift, samples);
    // Channel ch starts ch samples in and steps by channels samples, interleaving left and right.
    convert_pcm(samples, count, conversion, out + ch * bytes_per_sample, channels);
  }
  return out + count * channels * bytes_per_sample;
}
