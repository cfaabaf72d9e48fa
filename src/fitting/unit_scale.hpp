// Units of ordinary size for the fit. The iteration's thresholds and floors are absolute numbers
// that suit data of ordinary size only, so a data column whose root-mean-square lies outside
// [2^-6, 2^10] is multiplied by a power of two, the parameters carrying its units with it, the
// fit runs unchanged on that problem, and its figures are given back in the file's units.
// Powers of two keep every rescaled value exact; a column whose values or bounds would leave the
// normal range is left as it is. This piece only chooses and applies the factors: it neither
// fits nor prints.
#pragma once

#include <span>
#include <vector>

#include "fitting/fit_problem.hpp"
#include "util/model_catalogue.hpp"

namespace rivo {

// A column's rms inside this range keeps the file's units.
inline constexpr double ordinary_rms_low = 0x1p-6;   // 0.015625
inline constexpr double ordinary_rms_high = 0x1p10;  // 1024

// The powers of two that multiply the columns X1, X2 and Y; 0 keeps the file's units.
struct UnitScale {
  int x1 = 0;
  int x2 = 0;
  int y = 0;

  [[nodiscard]] bool rescales() const { return x1 != 0 || x2 != 0 || y != 0; }
  // The exponent of a parameter that carries the units of `unit` (0 for a pure number).
  [[nodiscard]] int of(ParameterUnit unit) const;
  bool operator==(const UnitScale&) const = default;
};

// k = -e where rms = m * 2^e, 0.5 <= m < 1, when the rms of the values (summed from zero in
// order, divided by their count) is finite, non-zero and outside the ordinary range; else 0.
[[nodiscard]] int rms_exponent(std::span<const double> values);

// True when every value times 2^k is exact: no finite value overflows and no non-zero value
// ends below the smallest normal double.
[[nodiscard]] bool scales_exactly(std::span<const double> values, int k);

// The exponents of a problem's `ndata` sorted points (X2 is rescaled only when nx >= 2), for
// parameters carrying `units` (np entries). A column whose rescaling would not be exact, for its
// own values or for a start value or bound of a parameter carrying its units, keeps 0.
[[nodiscard]] UnitScale choose_unit_scale(const FitProblem& problem,
                                          std::span<const ParameterUnit> units);

// A column into the rescaled units: every value times 2^k.
void column_to_rescaled_units(std::span<double> values, int k);

// Parameter figures (values, standard errors, half-widths of P1..Pnp, one entry per unit) into
// the rescaled units, and back into the file's units.
void parameters_to_rescaled_units(std::span<double> values, const UnitScale& scale,
                                  std::span<const ParameterUnit> units);
void parameters_to_file_units(std::span<double> values, const UnitScale& scale,
                              std::span<const ParameterUnit> units);

// A sum of squares of residuals in the rescaled units, in the file's units.
[[nodiscard]] double ssr_in_file_units(double ssr, const UnitScale& scale);

}  // namespace rivo
