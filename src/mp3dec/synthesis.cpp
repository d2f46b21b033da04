#include "mp3dec/synthesis.h"

#include <cmath>
#include <cstring>

#include "mp3dec/tables.h"
#include "mp3dec/simd.h"

namespace {

constexpr int kHistorySlots = 16;

// Lee's constants 1 / (2 cos((2n + 1) pi / 2N)) for the DCT sizes 32, 16, 8, 4 and 2.
struct DctConstants {
  float size32[16];
  float size16[8];
  float size8[4];
  float size4[2];
  float size2[1];
};

template <int N>
void fill_dct_constants(float* out) {
  for (int n = 0; n < N / 2; ++n) out[n] = static_cast<float>(0.5 / std::cos((2 * n + 1) * M_PI / (2 * N)));
}

const DctConstants kDct = [] {
  DctConstants c{};
  fill_dct_constants<32>(c.size32);
  fill_dct_constants<16>(c.size16);
  fill_dct_constants<8>(c.size8);
  fill_dct_constants<4>(c.size4);
  fill_dct_constants<2>(c.size2);
  return c;
}();

template <int N>
inline const float* dct_constants() {
  if constexpr (N == 32) return kDct.size32;
  if constexpr (N == 16) return kDct.size16;
  if constexpr (N == 8) return kDct.size8;
  if constexpr (N == 4) return kDct.size4;
  return kDct.size2;
}

// y[k] = sum over n of x[n] cos((2n + 1) k pi / 2N), by Lee's even/odd splitting. T is float,
// or Vec4 to transform four time slots at once, one per lane.
template <typename T, int N>
inline __attribute__((always_inline)) void dct(const T* x, T* y) {
  if constexpr (N == 1) {
    y[0] = x[0];
  } else {
    constexpr int H = N / 2;
    const float* inverse = dct_constants<N>();
    T even[H];
    T odd[H];
    for (int n = 0; n < H; ++n) {
      even[n] = x[n] + x[N - 1 - n];
      odd[n] = (x[n] - x[N - 1 - n]) * inverse[n];
    }
    T evenOut[H];
    T oddOut[H];
    dct<T, H>(even, evenOut);
    dct<T, H>(odd, oddOut);
    for (int k = 0; k < H - 1; ++k) {
      y[2 * k] = evenOut[k];
      y[2 * k + 1] = oddOut[k] + oddOut[k + 1];
    }
    y[N - 2] = evenOut[H - 1];
    y[N - 1] = oddOut[H - 1];
  }
}

inline __attribute__((always_inline)) void transpose4(Vec4& a, Vec4& b, Vec4& c, Vec4& d) {
  Vec4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  Vec4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  Vec4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  Vec4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The first N subband samples of four consecutive time slots, one slot per lane.
template <int N>
inline void gather_four_slots(const float (*slots)[32], Vec4* x) {
  for (int n = 0; n < N; n += 4) {
    Vec4 r0 = load_vector<Vec4>(slots[0] + n);
    Vec4 r1 = load_vector<Vec4>(slots[1] + n);
    Vec4 r2 = load_vector<Vec4>(slots[2] + n);
    Vec4 r3 = load_vector<Vec4>(slots[3] + n);
    transpose4(r0, r1, r2, r3);
    x[n] = r0;
    x[n + 1] = r1;
    x[n + 2] = r2;
    x[n + 3] = r3;
  }
}

// The opposite: lane l of the N values y becomes row l of `rows`.
template <int N>
inline void scatter_four_slots(const Vec4* y, float (*rows)[N + 4]) {
  for (int k = 0; k < N; k += 4) {
    Vec4 a = y[k], b = y[k + 1], c = y[k + 2], d = y[k + 3];
    transpose4(a, b, c, d);
    store_vector(rows[0] + k, a);
    store_vector(rows[1] + k, b);
    store_vector(rows[2] + k, c);
    store_vector(rows[3] + k, d);
  }
}

// The window's rows for each rate: row r, sample j is D[s x (N r + j)] with N = 32 >> shift
// subbands and stride s = 1 << shift.
struct WindowRows {
  alignas(64) float rows[3][kHistorySlots][32];
};

const WindowRows kWindow = [] {
  WindowRows r{};
  for (int shift = 0; shift < 3; ++shift) {
    int n = 32 >> shift;
    for (int row = 0; row < kHistorySlots; ++row) {
      for (int j = 0; j < n; ++j) {
        r.rows[shift][row][j] = static_cast<float>(kSynthesisWindowSteps[(n * row + j) << shift]) / 65536.0f;
      }
    }
  }
  return r;
}();

inline Vec4 reversed(Vec4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }

// Stores the matrixed values V[0 .. 2N - 1] of one slot from its DCT output y[0 .. N - 1]
// (y[N] must be 0). V is cos((N/2 + i)(2n + 1) pi / 2N) applied to the subband samples; its
// symmetries give it from y: V[j] = y[N/2 + j], V[N/2 + i] = -y[N - i], V[N + j] = -y[N/2 - j]
// and V[3N/2 + j] = -y[j].
template <int N>
inline void store_matrixed(const float* y, float* v) {
  constexpr int H = N / 2;
  for (int j = 0; j < H; j += 4) {
    store_vector(v + j, load_vector<Vec4>(y + H + j));
    store_vector(v + H + j, -reversed(load_vector<Vec4>(y + N - j - 3)));
    store_vector(v + N + j, -reversed(load_vector<Vec4>(y + H - j - 3)));
    store_vector(v + N + H + j, -load_vector<Vec4>(y + j));
  }
}

// Output sample j of a slot is the sum over the 16 history rows r (newest first) of window
// row r times the row's first half (even r) or second half (odd r); `history` points at those
// halves.
template <typename V, int N>
inline __attribute__((always_inline)) void window_sums(const float* const* history, const float (*rows)[32],
                                                       float* out) {
  constexpr int kLanes = sizeof(V) / sizeof(float);
  for (int j = 0; j < N; j += kLanes) {
    V sum = load_vector<V>(rows[0] + j) * load_vector<V>(history[0] + j);
    for (int r = 1; r < kHistorySlots; ++r) sum += load_vector<V>(rows[r] + j) * load_vector<V>(history[r] + j);
    store_vector(out + j, sum);
  }
}

template <int N>
void window_sums_plain(const float* const* history, const float (*rows)[32], float* out) {
  window_sums<Vec4, N>(history, rows, out);
}

template <int N>
MP3DEC_AVX2_FMA void window_sums_avx2(const float* const* history, const float (*rows)[32], float* out) {
  window_sums<Vec8, N>(history, rows, out);
}

template <int N>
using WindowSums = void (*)(const float* const*, const float (*)[32], float*);

template <int N>
WindowSums<N> choose_window_sums() {
  if constexpr (N >= 8) {
    if (cpu_has_avx2_fma()) return window_sums_avx2<N>;
  }
  return window_sums_plain<N>;
}

template <int N>
inline void window_slot(const SynthesisChannel& channel, const float (*rows)[32], float* out) {
  static const WindowSums<N> sums = choose_window_sums<N>();
  const float* history[kHistorySlots];
  for (int r = 0; r < kHistorySlots; ++r) {
    history[r] = channel.history[(channel.newest - r) & (kHistorySlots - 1)] + ((r & 1) ? N : 0);
  }
  sums(history, rows, out);
}

template <int N>
void synthesize_rate(SynthesisChannel& channel, const float (*slots)[32], int count, float* samples) {
  constexpr int kShift = N == 32 ? 0 : N == 16 ? 1 : 2;
  const auto& rows = kWindow.rows[kShift];
  auto next_slot = [&](const float* y, float* out) {
    channel.newest = (channel.newest + 1) & (kHistorySlots - 1);
    store_matrixed<N>(y, channel.history[channel.newest]);
    window_slot<N>(channel, rows, out);
  };
  int slot = 0;
  for (; slot + 4 <= count; slot += 4) {
    Vec4 x[N];
    Vec4 y[N];
    gather_four_slots<N>(slots + slot, x);
    dct<Vec4, N>(x, y);
    float outputs[4][N + 4] = {};
    scatter_four_slots<N>(y, outputs);
    for (int lane = 0; lane < 4; ++lane) next_slot(outputs[lane], samples + (slot + lane) * N);
  }
  for (; slot < count; ++slot) {
    float y[N + 4] = {};
    dct<float, N>(slots[slot], y);
    next_slot(y, samples + slot * N);
  }
}

typedef int Int4 __attribute__((vector_size(16)));

// Clips to low .. high (NaN becomes high), truncates toward zero, shifts and offsets; four
// samples at a time, the rest one by one.
template <typename Sample>
void convert(const float* samples, int count, float low, float high, int shift, int offset, Sample* out,
             int stride) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    Vec4 x = load_vector<Vec4>(samples + i);
    x = x < high ? x : broadcast<Vec4>(high);
    x = x > low ? x : broadcast<Vec4>(low);
    Int4 value = (__builtin_convertvector(x, Int4) >> shift) + offset;
    for (int k = 0; k < 4; ++k) out[(i + k) * stride] = static_cast<Sample>(value[k]);
  }
  for (; i < count; ++i) {
    float x = samples[i];
    x = x < high ? x : high;
    x = x > low ? x : low;
    out[i * stride] = static_cast<Sample>((static_cast<int>(x) >> shift) + offset);
  }
}

}  // namespace

void reset_synthesis(SynthesisChannel& channel) { channel = SynthesisChannel{}; }

void synthesize(SynthesisChannel& channel, const float (*slots)[32], int count, int downShift, float* samples) {
  switch (downShift) {
    case 0: synthesize_rate<32>(channel, slots, count, samples); break;
    case 1: synthesize_rate<16>(channel, slots, count, samples); break;
    default: synthesize_rate<8>(channel, slots, count, samples); break;
  }
}

void convert_pcm(const float* samples, int count, PcmConversion conversion, void* out, int stride) {
  switch (conversion) {
    case PcmConversion::kSymmetric16:
      convert(samples, count, -32767.0f, 32767.0f, 0, 0, static_cast<int16_t*>(out), stride);
      break;
    case PcmConversion::kFull16:
      convert(samples, count, -32768.0f, 32767.0f, 0, 0, static_cast<int16_t*>(out), stride);
      break;
    case PcmConversion::kUnsigned8:
      convert(samples, count, -32768.0f, 32767.0f, 8, 128, static_cast<uint8_t*>(out), stride);
      break;
  }
}
