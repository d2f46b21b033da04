#pragma once
// The polyphase synthesis filter bank: each time slot of 32 subband samples becomes 32 PCM
// samples (16 at half rate, 8 at quarter rate), by a fast DCT into a 16-slot history and the
// standard's 512-tap window. PCM conversion is a separate step the caller chooses.
#include <cstdint>

// History of one channel: the matrixed values of the last 16 time slots.
struct SynthesisChannel {
  alignas(64) float history[16][64] = {};
  int newest = 0;  // history row of the latest slot
};

void reset_synthesis(SynthesisChannel& channel);

// Synthesizes `count` time slots of 32 subband samples each (only the lower 32 >> downShift
// are used; downShift 0 full rate, 1 half, 2 quarter) into count x (32 >> downShift) samples
// at the 16-bit scale.
void synthesize(SynthesisChannel& channel, const float (*slots)[32], int count, int downShift,
                float* samples);

// How float samples become PCM.
enum class PcmConversion {
  kSymmetric16,  // clip to -32767 .. 32767, then truncate toward zero (streaming decoder)
  kFull16,       // truncate toward zero, then clip to -32768 .. 32767 (frame-list decoder)
  kUnsigned8,    // kFull16's value >> 8, plus 128, as an unsigned byte (silence is 0x80)
};

// Converts `count` samples into `out` (int16_t or uint8_t elements by the conversion), one
// every `stride` elements: stride 2 interleaves two channels.
void convert_pcm(const float* samples, int count, PcmConversion conversion, void* out, int stride);
