// Bit-for-bit comparisons of doubles for the tests of the fast evaluation forms.
#pragma once

#include <cmath>
#include <cstring>

namespace rivo::testing {

// Bit for bit, except that every NaN is one value: where two NaNs meet in + or *, which one comes
// out is the compiler's choice of operand order in either form (the language leaves it open), and
// nothing the program shows depends on it (a NaN prints as NaN whatever its sign).
[[nodiscard]] inline bool same_bits(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// Bit for bit, NaNs too: for two routes through the very same operations, which give one NaN.
[[nodiscard]] inline bool identical_bits(double x, double y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

}  // namespace rivo::testing
