// The scale-free first-order test of an optimum: at the parameters, each free column J_j of the
// residuals' Jacobian must be nearly orthogonal to the residual vector r, |J_j^T r| <= 1e-6
// |J_j| |r|. Unlike the iteration's own absolute gradient threshold it does not depend on the
// units of the data or the parameters. Used on the batch tool's fits and on the profile refits.
#pragma once

#include <span>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"

namespace rivo {

// A parameter within this relative distance of a bound is on it.
inline constexpr double bound_tolerance = 1e-9;
// The optimum test: |g_j| <= tolerance * |J_j| * |r| for every free parameter not at a bound.
inline constexpr double optimality_tolerance = 1e-6;

struct Verdict {
  bool optimum = false;
  // The largest |cos| of the angle between the residual vector and a Jacobian column, over the
  // free parameters not at a bound (0 when there is none); NaN when a number was not finite.
  double optimality = 0.0;
};

// Whether a value is on a bound, to within bound_tolerance relative.
[[nodiscard]] bool on_bound(double value, double bound);

// Per parameter: the bound its value is on, else the bound that cut the last accepted step
// short (`clipped`, from the iteration), else none; none for a parameter the mask holds.
[[nodiscard]] std::vector<BoundHit> bounds_reached(std::span<const double> values,
                                                   const MaskBounds& bounds,
                                                   std::span<const BoundHit> clipped);

// The test for a given gradient, column norms and residual norm (one entry per parameter;
// `skip` marks the parameters not tested).
[[nodiscard]] Verdict first_order_test(const std::vector<double>& gradient,
                                       const std::vector<double>& column_norm, double residual_norm,
                                       const std::vector<bool>& skip);

// The test at `vars` of a problem, from a fresh evaluation of the residuals and their Jacobian
// through `model` (which evaluates the problem's data); the parameters in `skip` (held, or on a
// bound) are not tested.
[[nodiscard]] Verdict first_order_verdict(const FitProblem& problem, std::span<const double> vars,
                                          const std::vector<bool>& skip, ModelEvaluator& model);

}  // namespace rivo
