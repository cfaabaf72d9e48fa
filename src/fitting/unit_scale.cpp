// The choice of the powers of two and their application. Every multiplication is an ldexp, so
// that a rescaled value and its way back are exact.
#include "fitting/unit_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numeric>
#include <vector>

#include "fitting/equation_units.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {
namespace {

[[nodiscard]] bool exact_product(double v, int k) {
  if (v == 0.0 || !std::isfinite(v)) return true;  // zero, infinity and NaN stay what they are
  const double scaled = std::ldexp(v, k);
  return std::isfinite(scaled) && std::abs(scaled) >= std::numeric_limits<double>::min();
}

// The columns whose units P1..Pnp of a catalogue model carry.
[[nodiscard]] std::span<const ParameterUnit> parameter_units(const FitProblem& problem) {
  return std::span(model_entry(problem.model).parameter_units)
      .first(static_cast<std::size_t>(problem.layout.np));
}

[[nodiscard]] bool parameter_scales_exactly(const FitProblem& problem, std::size_t j, int k) {
  return exact_product(problem.start[j], k) && exact_product(problem.bounds.pboundlo[j], k) &&
         exact_product(problem.bounds.pboundhi[j], k);
}

[[nodiscard]] bool parameters_scale_exactly(const FitProblem& problem, ParameterUnit unit, int k) {
  const std::span<const ParameterUnit> units = parameter_units(problem);
  for (std::size_t j = 0; j < units.size(); ++j) {
    if (units[j] != unit) continue;
    if (!parameter_scales_exactly(problem, j, k)) return false;
  }
  return true;
}

// A data column's exponent by the rms rule, 0 when its values would not all scale exactly.
[[nodiscard]] int data_exponent(const FitProblem& problem, const std::vector<double>& column) {
  const auto fitted = std::span(column).first(static_cast<std::size_t>(problem.ndata));
  const int k = rms_exponent(fitted);
  return k != 0 && scales_exactly(fitted, k) ? k : 0;
}

[[nodiscard]] int column_exponent(const FitProblem& problem, const std::vector<double>& column,
                                  ParameterUnit unit) {
  const auto fitted = std::span(column).first(static_cast<std::size_t>(problem.ndata));
  const int k = rms_exponent(fitted);
  if (k == 0 || !scales_exactly(fitted, k) || !parameters_scale_exactly(problem, unit, k)) {
    return 0;
  }
  return k;
}

void times_power_of_two(std::span<double> values, int k) {
  for (double& v : values) v = std::ldexp(v, k);
}

// The power of two of each of P1..Pnp under `scale`.
[[nodiscard]] std::vector<int> parameter_exponents(const FitProblem& problem,
                                                   const UnitScale& scale) {
  const auto np = static_cast<std::size_t>(std::max(problem.layout.np, 0));
  std::vector<int> k(np, 0);
  if (!problem.equation.empty()) {
    for (std::size_t j = 0; j < np && j < scale.parameters.size(); ++j) k[j] = scale.parameters[j];
    return k;
  }
  const std::span<const ParameterUnit> units = parameter_units(problem);
  for (std::size_t j = 0; j < np; ++j) k[j] = scale.of(units[j]);
  return k;
}

// values(j) *= 2^(sign * k(j)) for the parameters P1..Pnp.
void parameters_times_power_of_two(std::span<double> values, const FitProblem& problem,
                                   const UnitScale& scale, int sign) {
  const std::vector<int> k = parameter_exponents(problem, scale);
  for (std::size_t j = 0; j < k.size() && j < values.size(); ++j) {
    values[j] = std::ldexp(values[j], sign * k[j]);
  }
}

// An equation's exponents: each column's by the rms rule, brought to a multiple of the
// denominators its parameters' exponents have (so every parameter's power is whole), then the
// columns of a parameter whose start value or bounds would not scale exactly set back to 0,
// until every parameter scales exactly.
void choose_equation_scale(const FitProblem& problem, UnitScale& scale) {
  const EquationUnits inferred = infer_units(problem);
  if (inferred.outcome != UnitsOutcome::decided) {
    scale.reason = inferred.reason;
    return;
  }
  const std::vector<UnitPowers>& u = inferred.parameters;
  // X1, X2, X3 (never rescaled) and Y, as the units' exponents are ordered.
  std::array<int, 4> k{};
  k[0] = data_exponent(problem, problem.x1);
  if (problem.layout.nx >= 2) k[1] = data_exponent(problem, problem.x2);
  k[3] = data_exponent(problem, problem.y1);
  for (std::size_t d = 0; d < k.size(); ++d) {
    std::int64_t multiple = 1;
    for (const UnitPowers& p : u) multiple = std::lcm(multiple, p[d].den);
    const auto m = static_cast<int>(std::min<std::int64_t>(multiple, 1 << 20));
    k[d] = static_cast<int>(std::lround(static_cast<double>(k[d]) / m)) * m;
  }
  std::vector<int> e(u.size(), 0);
  for (bool changed = true; changed;) {
    changed = false;
    if (problem.weighted() &&
        !scales_exactly(problem.weights, k[3] * weight_unit_power(problem.weighting)) &&
        k[3] != 0) {
      k[3] = 0;
      changed = true;
    }
    for (std::size_t j = 0; j < u.size(); ++j) {
      std::int64_t sum = 0;
      for (std::size_t d = 0; d < k.size(); ++d) sum += u[j][d].num * k[d] / u[j][d].den;
      e[j] = static_cast<int>(std::clamp<std::int64_t>(sum, -100000, 100000));
      if (parameter_scales_exactly(problem, j, e[j])) continue;
      for (std::size_t d = 0; d < k.size(); ++d) {
        if (u[j][d].num != 0 && k[d] != 0) {
          k[d] = 0;
          changed = true;
        }
      }
    }
  }
  scale.x1 = k[0];
  scale.x2 = k[1];
  scale.y = k[3];
  scale.parameters = e;
  for (const UnitPowers& p : u) scale.units.push_back(unit_text(p));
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

// The exponent of SD weights as Y's exponent `y_power` (already checked exact) leaves them.
[[nodiscard]] int sd_weight_exponent(const FitProblem& problem, int y_power) {
  if (problem.weighting != Weighting::sd || !problem.weighted()) return 0;
  std::vector<double> w(problem.weights.begin(),
                        problem.weights.begin() +
                            std::min<std::ptrdiff_t>(problem.ndata, std::ssize(problem.weights)));
  times_power_of_two(w, y_power);
  const int k = rms_exponent(w);
  return scales_exactly(w, k) ? k : 0;
}

UnitScale choose_unit_scale(const FitProblem& problem) {
  UnitScale scale;
  if (problem.ndata <= 0) return scale;
  if (problem.equation.empty()) {
    scale.x1 = column_exponent(problem, problem.x1, ParameterUnit::x1);
    if (problem.layout.nx >= 2) {
      scale.x2 = column_exponent(problem, problem.x2, ParameterUnit::x2);
    }
    scale.y = column_exponent(problem, problem.y1, ParameterUnit::y);
    // Weights in Y^p follow Y by 2^(k p); they too must stay exact.
    if (problem.weighted() &&
        !scales_exactly(problem.weights, scale.y * weight_unit_power(problem.weighting))) {
      scale.y = 0;
    }
  } else {
    choose_equation_scale(problem, scale);
  }
  scale.weights = sd_weight_exponent(problem, scale.y * weight_unit_power(problem.weighting));
  return scale;
}

FitProblem rescaled_problem(const FitProblem& problem, const UnitScale& scale) {
  FitProblem q = problem;
  q.scale = scale;
  times_power_of_two(q.x1, scale.x1);
  times_power_of_two(q.x2, scale.x2);
  times_power_of_two(q.y1, scale.y);
  times_power_of_two(q.weights, scale.y * weight_unit_power(problem.weighting) + scale.weights);
  parameters_times_power_of_two(q.start, problem, scale, 1);
  parameters_times_power_of_two(q.vars, problem, scale, 1);
  parameters_times_power_of_two(q.bounds.pboundlo, problem, scale, 1);
  parameters_times_power_of_two(q.bounds.pboundhi, problem, scale, 1);
  return q;
}

void parameters_to_file_units(std::span<double> values, const FitProblem& rescaled) {
  parameters_times_power_of_two(values, rescaled, rescaled.scale, -1);
}

void parameters_to_problem_units(std::span<double> values, const FitProblem& rescaled) {
  parameters_times_power_of_two(values, rescaled, rescaled.scale, 1);
}

double ssr_in_file_units(double ssr, const UnitScale& scale) {
  return std::ldexp(ssr, -2 * scale.y);
}

double ssr_in_file_units(double ssr, const FitProblem& problem) {
  const int power = problem.weighted() ? 2 + weight_unit_power(problem.weighting) : 2;
  return std::ldexp(ssr, -power * problem.scale.y - problem.scale.weights);
}

}  // namespace rivo
