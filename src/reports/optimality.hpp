// The verdict on an optimum: whether the parameters of a problem are at the least sum of squares
// within their bounds, judged at any point from a fresh evaluation of the residuals and their
// Jacobian there (weighted when the problem is). The measure is statistical: the Gauss-Newton
// step that remains, in units of each parameter's standard error (Bates and Watts' relative
// offset asks the same of the whole step), so the verdict does not depend on the units of the data
// or parameters, and a fit closer to its optimum than a thousandth of a standard error is at it.
// It is the batch tool's verdict and the profile's test of its refits; it changes no fit.
#pragma once

#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"

namespace rivo {

// A parameter within this relative distance of a bound (of max(|bound|, |value|)) is on it.
inline constexpr double bound_tolerance = 1e-9;
// At the optimum: every remaining step |delta_j| <= optimality_tolerance * SE_j.
inline constexpr double optimality_tolerance = 1e-3;
// Below this reciprocal condition number of the column-scaled Jacobian (about the square root of
// the machine epsilon) the tested parameters are not determined by the data.
inline constexpr double determination_limit = 1e-8;
// A remaining step that would change the (weighted) fitted values by no more than this many
// rounding errors of the data, |J delta| <= resolution_limit * epsilon * |y|, is below what the
// arithmetic resolves: the fit is at its optimum whatever the ratio to the standard errors,
// which for data fitted exactly are made of rounding themselves.
inline constexpr double resolution_limit = 100.0;

// Sums of squares this close (relative) are one optimum found twice: two fits within a
// thousandth of a standard error of it differ by about 1e-6 * (parameters / dof) relative at most.
inline constexpr double same_optimum = 1e-7;

enum class VerdictKind {
  at_optimum,      // the remaining step is at most optimality_tolerance standard errors, or
                   // below the resolution of the arithmetic
  not_at_optimum,  // it is larger, or a residual or derivative is not a number
  undetermined,    // the Jacobian of the tested parameters is numerically rank-deficient
  not_tested,      // no parameter is free, or there are no degrees of freedom
};

// "at_optimum", "not_at_optimum", "undetermined", "not_tested".
[[nodiscard]] std::string_view verdict_name(VerdictKind kind);

struct Verdict {
  VerdictKind kind = VerdictKind::not_tested;
  // The largest |delta_j| / SE_j over the tested parameters; NaN when there is none (undetermined,
  // not tested) or a number was not finite.
  double optimality = std::numeric_limits<double>::quiet_NaN();
  // Of the column-scaled Jacobian of the tested parameters; NaN when it was not measured.
  double reciprocal_condition = std::numeric_limits<double>::quiet_NaN();
  bool no_degrees_of_freedom = false;  // not tested because points <= free parameters
  // at_optimum because the remaining step is below the resolution of the arithmetic, though its
  // ratio to the standard errors is above optimality_tolerance (data fitted exactly).
  bool at_resolution = false;
  // Per parameter: the bound its value is on (to within bound_tolerance), or none.
  std::vector<BoundHit> on_bounds;
  // Per parameter: whether it was tested (free and not held by a bound it is on).
  std::vector<bool> tested;
  // Per parameter: the remaining Gauss-Newton step delta (0 for a parameter not tested), and the
  // standard error it is measured in; both only for at_optimum and not_at_optimum.
  std::vector<double> step;
  std::vector<double> standard_error;

  [[nodiscard]] bool optimum() const { return kind == VerdictKind::at_optimum; }
};

// Whether a value is on a bound, to within bound_tolerance relative.
[[nodiscard]] bool on_bound(double value, double bound);

// Per parameter: the bound its value is on, or none; none for a parameter the mask holds. A step
// cut short by a bound does not put a parameter on it.
[[nodiscard]] std::vector<BoundHit> bounds_reached(std::span<const double> values,
                                                   const MaskBounds& bounds);

// The verdict at `vars` (the parameters, then room for the X values and constants) of a problem,
// through `model`, which evaluates the problem's data:
//  - A free parameter on a bound is held by it unless the descent direction -g_j
//    (g = J^T (f - y), weighted) points into the box; then it is tested as a free one.
//  - delta = (J^T J)^-1 J^T r over the tested parameters, from the singular value decomposition
//    of their column-scaled Jacobian, and SE_j = s sqrt(((J^T J)^-1)_jj) from the same J, with
//    s^2 = SSR / (points - free parameters): the standard error of each with the parameters on
//    bounds held there.
//  - undetermined when that Jacobian's reciprocal condition number is below determination_limit.
//  - at_optimum also when |J delta| is within resolution_limit rounding errors of |y| (weighted).
[[nodiscard]] Verdict optimum_verdict(const FitProblem& problem, std::span<const double> vars,
                                      ModelEvaluator& model);

}  // namespace rivo
