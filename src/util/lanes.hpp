// Two doubles side by side, as the compiler's vector extension: with baseline x86-64 one SSE2
// register, and each lane performs exactly the IEEE operation the one-value code performs.
#pragma once

#include <cstring>

namespace rivo {

using Lanes = double __attribute__((vector_size(16)));
using LaneMask = long long __attribute__((vector_size(16)));  // a comparison of two Lanes

// Two consecutive doubles from memory that need not be 16-byte aligned, and back.
[[nodiscard]] inline Lanes load_lanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_lanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

}  // namespace rivo
