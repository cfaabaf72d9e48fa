// The choice of the powers of two and their application. Every multiplication is an ldexp, so
// that a rescaled value and its way back are exact.
#include "fitting/unit_scale.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace rivo {
namespace {

// The parameter values that move with the columns: start values and both bounds of P1..Pnp.
struct ParameterValues {
  std::span<const double> start, lower, upper;
};

[[nodiscard]] bool exact_product(double v, int k) {
  if (v == 0.0 || !std::isfinite(v)) return true;  // zero, infinity and NaN stay what they are
  const double scaled = std::ldexp(v, k);
  return std::isfinite(scaled) && std::abs(scaled) >= std::numeric_limits<double>::min();
}

// The parameter figures of the parameters that carry `unit`, checked as the column is.
[[nodiscard]] bool parameters_scale_exactly(std::span<const ParameterUnit> units,
                                            ParameterUnit unit, const ParameterValues& values,
                                            int k) {
  for (std::size_t j = 0; j < units.size(); ++j) {
    if (units[j] != unit) continue;
    if (!exact_product(values.start[j], k) || !exact_product(values.lower[j], k) ||
        !exact_product(values.upper[j], k)) {
      return false;
    }
  }
  return true;
}

[[nodiscard]] int column_exponent(std::span<const double> column, ParameterUnit unit,
                                  std::span<const ParameterUnit> units,
                                  const ParameterValues& parameters) {
  const int k = rms_exponent(column);
  if (k == 0) return 0;
  if (!scales_exactly(column, k) || !parameters_scale_exactly(units, unit, parameters, k)) return 0;
  return k;
}

void parameters_times_power_of_two(std::span<double> values, const UnitScale& scale,
                                   std::span<const ParameterUnit> units, int sign) {
  for (std::size_t j = 0; j < units.size() && j < values.size(); ++j) {
    values[j] = std::ldexp(values[j], sign * scale.of(units[j]));
  }
}

}  // namespace

int UnitScale::of(ParameterUnit unit) const {
  switch (unit) {
    case ParameterUnit::x1:
      return x1;
    case ParameterUnit::x2:
      return x2;
    case ParameterUnit::y:
      return y;
    case ParameterUnit::none:
      break;
  }
  return 0;
}

int rms_exponent(std::span<const double> values) {
  double sum = 0.0;
  for (const double v : values) sum += v * v;
  const double rms = std::sqrt(sum / static_cast<double>(values.size()));
  if (!std::isfinite(rms) || rms == 0.0) return 0;
  if (rms >= ordinary_rms_low && rms <= ordinary_rms_high) return 0;
  int e = 0;
  static_cast<void>(std::frexp(rms, &e));
  return -e;
}

bool scales_exactly(std::span<const double> values, int k) {
  for (const double v : values) {
    if (!exact_product(v, k)) return false;
  }
  return true;
}

UnitScale choose_unit_scale(const FitProblem& problem, std::span<const ParameterUnit> units) {
  const auto n = static_cast<std::size_t>(problem.ndata > 0 ? problem.ndata : 0);
  const ParameterValues parameters{problem.start, problem.bounds.pboundlo, problem.bounds.pboundhi};
  const auto column = [n](const std::vector<double>& values) {
    return std::span<const double>(values).first(n);
  };
  UnitScale scale;
  scale.x1 = column_exponent(column(problem.x1), ParameterUnit::x1, units, parameters);
  if (problem.layout.nx >= 2) {
    scale.x2 = column_exponent(column(problem.x2), ParameterUnit::x2, units, parameters);
  }
  scale.y = column_exponent(column(problem.y1), ParameterUnit::y, units, parameters);
  return scale;
}

void column_to_rescaled_units(std::span<double> values, int k) {
  for (double& v : values) v = std::ldexp(v, k);
}

void parameters_to_rescaled_units(std::span<double> values, const UnitScale& scale,
                                  std::span<const ParameterUnit> units) {
  parameters_times_power_of_two(values, scale, units, 1);
}

void parameters_to_file_units(std::span<double> values, const UnitScale& scale,
                              std::span<const ParameterUnit> units) {
  parameters_times_power_of_two(values, scale, units, -1);
}

double ssr_in_file_units(double ssr, const UnitScale& scale) {
  return std::ldexp(ssr, -2 * scale.y);
}

}  // namespace rivo
