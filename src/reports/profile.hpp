// Profile-likelihood limits of the parameters. For each free parameter the value is held at a
// trial point and the others are refitted by the program's own bounded fit (simplex, then the
// Levenberg-Marquardt passes) from the optimum; the 95% limits are where that refitted sum of
// squares reaches SSR * (1 + t^2 / dof), t being Student's 97.5% point of the symmetric limits
// (F(0.95; 1, dof) = t^2). Each side is bracketed by steps outward in growing multiples of the
// standard error, then bisected. Nothing here prints, and the refits' logs are not kept.
#pragma once

#include <array>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/held_parameters.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/unit_scale.hpp"

namespace rivo {

// How the search on one side of a parameter ended.
enum class ProfileEnd {
  found,                  // the refitted sum of squares crosses the threshold: `value` is the limit
  bound,                  // still below the threshold at the parameter's bound (`value`)
  beyond_search,          // still below the threshold at the last outward step (`value`)
  refit_failed,           // the refit at `value` stopped or gave no sum of squares
  refit_not_at_optimum,   // the refit at `value` reached the threshold away from an optimum
  no_degrees_of_freedom,  // as many free parameters as points: there is no threshold
  held,                   // the parameter is not free
};

struct ProfileSide {
  ProfileEnd end = ProfileEnd::found;
  double value = std::numeric_limits<double>::quiet_NaN();
  // A side that is not bounded by the data or was not found has no limit.
  [[nodiscard]] bool open() const { return end != ProfileEnd::found; }
};

struct ProfileInterval {
  ProfileSide lower;
  ProfileSide upper;
};

struct ProfileLimits {
  int dof = 0;             // points less free parameters
  double t = 0.0;          // the 97.5% point of Student's t with dof degrees of freedom
  double ssr = 0.0;        // at the optimum, in the file's units
  double threshold = 0.0;  // ssr * (1 + t^2 / dof), in the file's units
  std::vector<ProfileInterval> parameters;  // P1..Pnp, in the file's units
};

// Bisection stops when the bracket is this narrow relative to its larger end.
inline constexpr double profile_tolerance = 1e-6;
// The outward steps are 1, 2, 4, ... standard errors, at most this many.
inline constexpr int profile_steps = 60;
// A refit that reaches the threshold counts only when no free column of its Jacobian makes a
// larger cosine with its residuals than this. It guards against an iteration that its absolute
// stop rules ended far from the refit's optimum (there the cosine is near 1); a cosine c leaves
// the sum of squares about c^2 relative above the least along the held value (exactly so for
// one column), so 1e-2 keeps the refits that end at the damping ceiling of ill-conditioned
// models (cosines of 1e-4 to 1e-2), as the fit's own verdict (1e-6) would not.
inline constexpr double profile_refit_cosine = 1e-2;

// One refit with a parameter held: the problem's other parameters start from its vars (the
// optimum) and are refitted within their bounds; the problem is used in its own units.
struct HeldFit {
  bool ok = false;  // false: the refit stopped, or its sum of squares is not a number
  double ssr = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> parameters;  // all np, the held one included
  FitStop stop = FitStop::max_iterations;
  // The others passed the first-order test at their refitted values: the sum of squares is the
  // least along this held value, not merely where the iteration stopped.
  bool optimum = false;
};

// The problem less one parameter, refitted again and again with that parameter at other values.
// The fit runs on a problem of np - 1 parameters (fewer when the mask holds others) through an
// evaluator that puts the held values back in their places, so the simplex and the passes are
// exactly the program's on the smaller problem. The iteration's own stop rules are absolute
// numbers, which far from the optimum (a held Km a million times the data's) can stop it short; the
// scale-free first-order test says whether it did.
class HeldParameterFit {
 public:
  // `held` is 0-based.
  HeldParameterFit(const FitProblem& problem, int held);
  [[nodiscard]] HeldFit operator()(double value);

 private:
  std::vector<bool> held_;  // the masked parameters and the one held here
  FitProblem reduced_;
  std::vector<double> start_;  // the reduced vars at the optimum
  std::vector<double> whole_;  // the whole problem's parameters at the optimum
  std::size_t parameter_;
  HeldEvaluator model_;  // on reduced_'s data
};

// The limits of every parameter of a fitted problem: `problem` is in the file's units with the
// optimum in vars (as a fit run leaves it), `scale` the powers of two the fit ran in (the refits
// run in them too), `se` the standard errors in the file's units, or empty when the matrix
// inversion gave none (the steps then start from a tenth of the value).
[[nodiscard]] ProfileLimits profile_limits(const FitProblem& problem, const UnitScale& scale,
                                           std::span<const double> se);

}  // namespace rivo
