// The first-order test's pieces that do not evaluate the model.
#include "reports/optimality.hpp"

#include <limits>

namespace rivo {

bool on_bound(double value, double bound) {
  return std::abs(value - bound) <= bound_tolerance * std::fmax(std::abs(bound), std::abs(value));
}

std::vector<BoundHit> bounds_reached(std::span<const double> values, const MaskBounds& bounds,
                                     std::span<const BoundHit> clipped) {
  std::vector<BoundHit> hits(values.size(), BoundHit::none);
  for (std::size_t j = 0; j < values.size(); ++j) {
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

}  // namespace rivo
