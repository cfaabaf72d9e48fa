// The verdict from one sweep of residuals and one of central differences at the point, and the
// singular value decomposition of the tested parameters' column-scaled Jacobian.
#include "reports/optimality.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "fitting/residuals.hpp"
#include "fitting/scaled_svd.hpp"

namespace rivo {
namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();

// Whether parameter j, on `hit`, is held there: the descent direction -g_j points out of the box
// (or along it). A parameter on both of its bounds cannot move at all.
[[nodiscard]] bool held_by_bound(BoundHit hit, double g, double value, const MaskBounds& bounds,
                                 std::size_t j) {
  if (hit == BoundHit::none) return false;
  if (on_bound(value, bounds.pboundlo[j]) && on_bound(value, bounds.pboundhi[j])) return true;
  return hit == BoundHit::lower ? !(g < 0.0) : !(g > 0.0);
}

// |J delta|, the change of the fitted values the step would make: the part of r in the columns'
// span, |U^T r|.
[[nodiscard]] double fitted_change(const ScaledSvd& svd, std::span<const double> r) {
  double sum = 0.0;
  for (std::size_t k = 0; k < svd.cols; ++k) {
    double dot = 0.0;
    for (std::size_t i = 0; i < svd.rows; ++i) dot += svd.u[k * svd.rows + i] * r[i];
    sum += dot * dot;
  }
  return std::sqrt(sum);
}

// |y| of the problem's data, weighted as its residuals are.
[[nodiscard]] double data_norm(const FitProblem& problem) {
  double sum = 0.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(problem.ndata); ++i) {
    const double y =
        problem.weighted() ? problem.y1[i] * std::sqrt(problem.weights[i]) : problem.y1[i];
    sum += y * y;
  }
  return std::sqrt(sum);
}

}  // namespace

std::string_view verdict_name(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::at_optimum:
      return "at_optimum";
    case VerdictKind::not_at_optimum:
      return "not_at_optimum";
    case VerdictKind::undetermined:
      return "undetermined";
    case VerdictKind::not_tested:
      return "not_tested";
  }
  return "";
}

bool on_bound(double value, double bound) {
  return std::abs(value - bound) <= bound_tolerance * std::fmax(std::abs(bound), std::abs(value));
}

std::vector<BoundHit> bounds_reached(std::span<const double> values, const MaskBounds& bounds) {
  std::vector<BoundHit> hits(values.size(), BoundHit::none);
  for (std::size_t j = 0; j < values.size(); ++j) {
    // A held parameter stays where it was put, on a bound or not.
    if (j < bounds.pmask.size() && bounds.pmask[j] == 0) continue;
    if (on_bound(values[j], bounds.pboundlo[j])) {
      hits[j] = BoundHit::lower;
    } else if (on_bound(values[j], bounds.pboundhi[j])) {
      hits[j] = BoundHit::upper;
    }
  }
  return hits;
}

Verdict optimum_verdict(const FitProblem& problem, std::span<const double> vars,
                        ModelEvaluator& model) {
  const auto rows = static_cast<std::size_t>(std::max(problem.ndata, 0));
  const auto n = static_cast<std::size_t>(problem.layout.np);
  const MaskBounds& bounds = problem.bounds;
  Verdict v;
  v.on_bounds = bounds_reached(vars.first(n), bounds);
  v.tested.assign(n, false);
  const int dof = problem.ndata - bounds.unmasked;
  if (dof <= 0) {
    v.no_degrees_of_freedom = true;
    return v;
  }

  std::vector<double> r(rows), jac(rows * n);
  calculate_residuals(problem, vars, r, model);
  calculate_jacobian(problem, vars, jac, model);
  const auto not_a_number = [&v] {
    v.kind = VerdictKind::not_at_optimum;
    v.tested.assign(v.tested.size(), false);
    return v;
  };
  double ssr = 0.0;
  for (const double x : r) ssr += x * x;
  if (!std::isfinite(ssr)) return not_a_number();

  // The tested columns, in parameter order.
  std::vector<std::size_t> columns;
  for (std::size_t j = 0; j < n; ++j) {
    if (bounds.pmask[j] == 0) continue;
    double g = 0.0;
    for (std::size_t i = 0; i < rows; ++i) g += jac[j * rows + i] * r[i];
    if (v.on_bounds[j] != BoundHit::none && std::isnan(g)) return not_a_number();
    if (held_by_bound(v.on_bounds[j], g, vars[j], bounds, j)) continue;
    v.tested[j] = true;
    columns.push_back(j);
  }
  if (columns.empty()) return v;

  std::vector<double> a(rows * columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    std::copy_n(jac.begin() + static_cast<std::ptrdiff_t>(columns[k] * rows), rows,
                a.begin() + static_cast<std::ptrdiff_t>(k * rows));
  }
  const ScaledSvd svd = scaled_svd(a, rows, columns.size());
  if (!svd.finite) return not_a_number();
  v.reciprocal_condition = svd.reciprocal_condition();
  if (!(v.reciprocal_condition >= determination_limit)) {
    v.kind = VerdictKind::undetermined;
    return v;
  }

  // In the scaled unknowns y_j = |J_j| x_j, in which the step and its standard error both carry
  // the same factor, so their ratio is that of the parameters' own.
  const std::vector<double> y = scaled_solution(svd, r);
  const std::vector<double> c = scaled_inverse_diagonal(svd);
  const double s = std::sqrt(ssr / static_cast<double>(dof));
  v.step.assign(n, 0.0);
  v.standard_error.assign(n, 0.0);
  v.optimality = 0.0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::size_t j = columns[k];
    const double se = s * std::sqrt(c[k]);
    // The step of the residuals' Jacobian J = -df/dp is minus the model's Gauss-Newton step.
    v.step[j] = -y[k] / svd.scale[k];
    v.standard_error[j] = se / svd.scale[k];
    const double ratio = y[k] == 0.0 ? 0.0 : std::abs(y[k]) / se;
    v.optimality = std::fmax(v.optimality, ratio);
    if (std::isnan(ratio)) v.optimality = ratio;
  }
  if (std::isnan(v.optimality)) return not_a_number();
  v.kind =
      v.optimality <= optimality_tolerance ? VerdictKind::at_optimum : VerdictKind::not_at_optimum;
  if (v.kind == VerdictKind::not_at_optimum &&
      fitted_change(svd, r) <= resolution_limit * epsilon * data_norm(problem)) {
    v.kind = VerdictKind::at_optimum;
    v.at_resolution = true;
  }
  return v;
}

}  // namespace rivo
