// Units of ordinary size for the fit. The iteration's thresholds and floors are absolute numbers
// that suit data of ordinary size only, so a data column whose root-mean-square lies outside
// [2^-6, 2^10] is multiplied by a power of two, the parameters carrying its units with it, the
// fit runs unchanged on that problem, and its figures are given back in the file's units.
// Powers of two keep every rescaled value exact; a column whose values or bounds would leave the
// normal range is left as it is. This piece only chooses and applies the factors: it neither
// fits nor prints.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/model_catalogue.hpp"

namespace rivo {

struct FitProblem;

// A column's rms inside this range keeps the file's units.
inline constexpr double ordinary_rms_low = 0x1p-6;   // 0.015625
inline constexpr double ordinary_rms_high = 0x1p10;  // 1024

// A unit's exponent.
struct Rational {
  std::int64_t num = 0;
  std::int64_t den = 1;  // above 0, in lowest terms with num
  bool operator==(const Rational&) const = default;
};

// A unit as exponents over the units of X1, X2, X3 and Y, in that order.
using UnitPowers = std::array<Rational, 4>;

// The powers of two that multiply the columns X1, X2 and Y; 0 keeps the file's units. SD
// weights (1/SD^2) carry besides Y's the factor of their own: standard deviations are often
// known only up to a common factor, which must change no figure of the fit.
struct UnitScale {
  UnitScale() = default;
  UnitScale(int x1_power, int x2_power, int y_power, int weights_power = 0)
      : x1(x1_power), x2(x2_power), y(y_power), weights(weights_power) {}

  int x1 = 0;
  int x2 = 0;
  int y = 0;
  int weights = 0;  // SD weights only, on top of Y's 2^(k_y * power)
  // An equation of the user's own: the power of two of each parameter, from the units inferred
  // for it (empty for a catalogue model, whose parameters follow their columns, and for an
  // equation whose units are not known); `units` their texts ("X1", "Y/X1"), `reason` why an
  // equation keeps the file's units because its units are not known ("" otherwise).
  std::vector<int> parameters;
  std::vector<std::string> units;
  std::string reason;

  [[nodiscard]] bool rescales() const { return x1 != 0 || x2 != 0 || y != 0 || weights != 0; }
  // The exponent of a parameter that carries the units of `unit` (0 for a pure number).
  [[nodiscard]] int of(ParameterUnit unit) const;
  // The same powers of two (the texts only describe them).
  bool operator==(const UnitScale& other) const {
    return x1 == other.x1 && x2 == other.x2 && y == other.y && weights == other.weights &&
           parameters == other.parameters;
  }
};

// k = -e where rms = m * 2^e, 0.5 <= m < 1, when the rms of the values (summed from zero in
// order, divided by their count) is finite, non-zero and outside the ordinary range; else 0.
[[nodiscard]] int rms_exponent(std::span<const double> values);

// True when every value times 2^k is exact: no finite value overflows and no non-zero value
// ends below the smallest normal double.
[[nodiscard]] bool scales_exactly(std::span<const double> values, int k);

// The exponents of a set-up problem (data sorted, start values and bounds in the file's units):
// X1, X2 when the model has two X columns, and Y, each from its ndata fitted values. A column
// stays at 0 when its rescaling would not be exact for one of its values or for a start value or
// bound of a parameter carrying its units, or (Y) for a weight. The parameters of an equation of
// the user's own carry the units inferred from it (equation_units.hpp), with the same rules; an
// equation whose units are not known keeps the file's units. SD weights, as
// Y's exponent leaves them, get the exponent of their own rms by the same rule (also for an
// equation: a common factor of the SDs is no unit of a parameter).
[[nodiscard]] UnitScale choose_unit_scale(const FitProblem& problem);

// The problem in the units of `scale`: the data columns, the start values, the parameters of the
// evaluation vector, both bounds and the weights multiplied by their powers of two; its `scale`
// says so.
[[nodiscard]] FitProblem rescaled_problem(const FitProblem& problem, const UnitScale& scale);

// Figures of P1..Pnp (values, standard errors, half-widths) computed on a rescaled problem,
// multiplied back into the file's units.
void parameters_to_file_units(std::span<double> values, const FitProblem& rescaled);
// The way there: figures of P1..Pnp in the file's units, in the units of a rescaled problem.
void parameters_to_problem_units(std::span<double> values, const FitProblem& rescaled);

// A sum of squared residuals in the units of `scale`, in the file's units.
[[nodiscard]] double ssr_in_file_units(double ssr, const UnitScale& scale);
// The same for a sum of squares of the problem's residuals, weighted by its weights if it has
// them: a weight in Y^p makes the sum carry Y^(2 + p), so with 1/Y^2 it has no unit.
[[nodiscard]] double ssr_in_file_units(double ssr, const FitProblem& problem);

}  // namespace rivo
