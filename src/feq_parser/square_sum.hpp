// The sum of squares of the residuals y - f: one running sum from 0.0, point i before point
// i + 1, in every form that computes it (point by point, in passes, fused), so each gives the
// same bits.
#pragma once

#include "util/lanes.hpp"

namespace rivo {

[[nodiscard]] inline double add_square(double sum, double y, double f) {
  const double d = y - f;
  return sum + d * d;
}

// Points i and i + 1, in that order.
[[nodiscard]] inline double add_squares(double sum, Lanes y, Lanes f) {
  const Lanes d = y - f;
  const Lanes dd = d * d;
  sum += dd[0];
  return sum + dd[1];
}

}  // namespace rivo
