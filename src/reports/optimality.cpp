// The first-order test, from the residuals and their Jacobian at the parameters.
#include "reports/optimality.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "fitting/residuals.hpp"

namespace rivo {

bool on_bound(double value, double bound) {
  return std::abs(value - bound) <= bound_tolerance * std::fmax(std::abs(bound), std::abs(value));
}

std::vector<BoundHit> bounds_reached(std::span<const double> values, const MaskBounds& bounds,
                                     std::span<const BoundHit> clipped) {
  std::vector<BoundHit> hits(values.size(), BoundHit::none);
  for (std::size_t j = 0; j < values.size(); ++j) {
    // A held parameter stays where it was put, on a bound or not.
    if (j < bounds.pmask.size() && bounds.pmask[j] == 0) continue;
    if (on_bound(values[j], bounds.pboundlo[j])) {
      hits[j] = BoundHit::lower;
    } else if (on_bound(values[j], bounds.pboundhi[j])) {
      hits[j] = BoundHit::upper;
    } else if (j < clipped.size()) {
      hits[j] = clipped[j];
    }
  }
  return hits;
}

Verdict first_order_test(const std::vector<double>& gradient,
                         const std::vector<double>& column_norm, double residual_norm,
                         const std::vector<bool>& skip) {
  Verdict v{true, 0.0};
  bool finite = std::isfinite(residual_norm);
  for (std::size_t j = 0; j < gradient.size(); ++j) {
    if (skip[j]) continue;
    const double g = std::abs(gradient[j]);
    const double scale = column_norm[j] * residual_norm;
    if (!std::isfinite(g) || !std::isfinite(scale)) {
      finite = false;
      continue;
    }
    // A column or residual vector of zeros has no angle: its gradient is zero as well.
    const double cosine = scale > 0.0 ? g / scale : 0.0;
    v.optimality = std::fmax(v.optimality, cosine);
    if (!(g <= optimality_tolerance * scale)) v.optimum = false;
  }
  if (!finite) {
    v.optimum = false;
    v.optimality = std::numeric_limits<double>::quiet_NaN();
  }
  return v;
}

Verdict first_order_verdict(const FitProblem& problem, std::span<const double> vars,
                            const std::vector<bool>& skip, ModelEvaluator& model) {
  const auto rows = static_cast<std::size_t>(problem.ndata);
  const auto n = static_cast<std::size_t>(problem.layout.np);
  std::vector<double> r(rows), jac(rows * n);
  calculate_residuals(problem, vars, r, model);
  calculate_jacobian(problem, vars, jac, model);

  double rr = 0.0;
  for (const double x : r) rr += x * x;
  std::vector<double> gradient(n, 0.0), column_norm(n, 0.0);
  for (std::size_t j = 0; j < n; ++j) {
    double g = 0.0;
    double cc = 0.0;
    for (std::size_t i = 0; i < rows; ++i) {
      const double c = jac[j * rows + i];
      g += c * r[i];
      cc += c * c;
    }
    gradient[j] = g;
    column_norm[j] = std::sqrt(cc);
  }
  return first_order_test(gradient, column_norm, std::sqrt(rr), skip);
}

}  // namespace rivo
