#pragma once
// Small float vectors (GCC and Clang vector extensions) for the decoder's inner loops. Vec4 is
// one SSE register on x86-64 (one NEON register on ARM, plain scalar code where there is no
// SIMD); Vec8 is one AVX register and is only used in functions compiled for AVX2 and FMA,
// which run when the processor has them.
#include <cstring>

// Vec8 values never cross a call boundary outside AVX code (the helpers below are always
// inlined), so GCC's note that their calling convention depends on AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float Vec4 __attribute__((vector_size(16)));
typedef float Vec8 __attribute__((vector_size(32)));

template <typename V>
inline __attribute__((always_inline)) V load_vector(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
inline __attribute__((always_inline)) void store_vector(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

template <typename V>
inline __attribute__((always_inline)) V broadcast(float x) {
  return V{} + x;
}

#if defined(__x86_64__) || defined(__i386__)
#define MP3DEC_AVX2_FMA __attribute__((target("avx2,fma")))
// Also called while static objects are constructed, so it runs the detection itself first.
inline bool cpu_has_avx2_fma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
#define MP3DEC_AVX2_FMA
inline bool cpu_has_avx2_fma() { return false; }
#endif
