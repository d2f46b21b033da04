#pragma once
// Four floats processed together (GCC and Clang vector extensions): one SSE register on
// x86-64, one NEON register on ARM, plain scalar code on targets without SIMD.
#include <cstring>

typedef float Vec4 __attribute__((vector_size(16)));

inline Vec4 load4(const float* p) {
  Vec4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store4(float* p, Vec4 v) { std::memcpy(p, &v, sizeof v); }

inline Vec4 broadcast4(float x) { return Vec4{x, x, x, x}; }
