// Start values and bounds for a catalogue model fitted to a table, which has no header lines to
// carry them. The rule is simple and documented, so a user can tell what the fit started from:
//   Vmax   the largest Y;
//   Km     (IC50 / K of the Hill model) the X1 of the point whose Y is nearest half of that
//          (for models 3 to 6 among the points at the lowest X2, the uninhibited curve);
//   n      (Hill exponent) 1;
//   Ki     (Ki1 and Ki2 of model 6) the middle one of the distinct X2 values above 0 (the lower
//          of the two middle ones for an even count).
// Bounds: start / 1000 to start * 1000, the Hill exponent 0.1 to 10.
#pragma once

#include <array>
#include <span>
#include <string>

#include "data_input/data_import.hpp"

namespace rivo {

inline constexpr double auto_bound_factor = 1000.0;

struct AutoStart {
  bool ok = false;
  std::array<double, parameter_slots> start{};
  std::array<double, parameter_slots> lower{};
  std::array<double, parameter_slots> upper{};
  std::string error;  // why the rule finds no start (e.g. no Y above 0)
};

// For model 1 to 6 and the points of one curve (x2 is ignored by models 1 and 2).
[[nodiscard]] AutoStart automatic_start(int model, std::span<const double> x1,
                                        std::span<const double> x2, std::span<const double> y);

}  // namespace rivo
