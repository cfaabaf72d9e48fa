// Profile-likelihood limits of the parameters. For each free parameter the value is held at a
// trial point and the others are refitted by the program's own bounded fit (simplex, then the
// Levenberg-Marquardt passes) from the optimum; the 95% limits are where that refitted sum of
// squares reaches SSR * (1 + F(0.95; 1, dof) / dof), the quantile to full double precision. A
// refit counts only where the verdict finds it at its optimum. Each side is bracketed by steps
// outward in growing multiples of the standard error, then bisected. Nothing here prints, and
// the refits' logs are not kept.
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
#include "reports/optimality.hpp"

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
  fit_not_at_optimum,     // the fit itself is not at its optimum: nothing was searched
};

struct ProfileSide {
  ProfileEnd end = ProfileEnd::found;
  double value = std::numeric_limits<double>::quiet_NaN();
  // refit_not_at_optimum: the verdict on the refit at `value`.
  VerdictKind refit = VerdictKind::at_optimum;
  // A side that is not bounded by the data or was not found has no limit.
  [[nodiscard]] bool open() const { return end != ProfileEnd::found; }
};

struct ProfileInterval {
  ProfileSide lower;
  ProfileSide upper;
};

struct ProfileLimits {
  int dof = 0;             // points less free parameters
  double t = 0.0;          // the symmetric limits' 97.5% point of Student's t (t2t95)
  double f = 0.0;          // F(0.95; 1, dof), the exact square of Student's 97.5% point
  double ssr = 0.0;        // at the optimum, in the file's units
  double threshold = 0.0;  // ssr * (1 + f / dof), in the file's units
  std::vector<ProfileInterval> parameters;  // P1..Pnp, in the file's units
};

// Bisection stops when the bracket is this narrow relative to its larger end.
inline constexpr double profile_tolerance = 1e-6;
// The outward steps are 1, 2, 4, ... standard errors, at most this many.
inline constexpr int profile_steps = 60;

// One refit with a parameter held: the problem's other parameters start from its vars (the
// optimum) and are refitted within their bounds; the problem is used in its own units.
struct HeldFit {
  bool ok = false;  // false: the refit stopped, or its sum of squares is not a number
  double ssr = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> parameters;  // all np, the held one included
  FitStop stop = FitStop::max_iterations;
  // The verdict finds the others at their optimum (or none of them can move off its bound): the
  // sum of squares is the least along this held value, not merely where the iteration stopped.
  // It guards against an iteration that its absolute stop rules ended far from the optimum.
  bool optimum = false;
  VerdictKind verdict = VerdictKind::not_tested;  // the verdict on the refit
};

// The problem less one parameter, refitted again and again with that parameter at other values.
// The fit runs on a problem of np - 1 parameters (fewer when the mask holds others) through an
// evaluator that puts the held values back in their places, so the simplex and the passes are
// exactly the program's on the smaller problem. The iteration's own stop rules are absolute
// numbers, which far from the optimum (a held Km a million times the data's) can stop it short; the
// verdict says whether it did.
class HeldParameterFit {
 public:
  // `held` is 0-based.
  HeldParameterFit(const FitProblem& problem, int held);
  [[nodiscard]] HeldFit operator()(double value);

 private:
  struct Refit {
    double ssr = std::numeric_limits<double>::quiet_NaN();
    FitStop stop = FitStop::max_iterations;
    Verdict verdict;
  };
  // The fit of the others from reduced_'s vars, and its verdict.
  [[nodiscard]] Refit refit();
  // A refit not at its optimum whose parameters press against bounds they are on: the others
  // refitted with those held exactly on them, then refit() once more from there, kept in `current`
  // (and reduced_'s vars) when its sum of squares is lower, or as low and at its optimum.
  void finish_along_bounds(double value, Refit& current);

  FitProblem problem_;      // the whole problem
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

// The problem's parameters after the others are refitted with the parameters `held` (0-based,
// ascending) kept at their values in vars, in the file's units: the fit runs as the fit ran, in
// the units of `scale`, on the problem less the held ones, from the others' values in vars. Empty
// when the refit stopped or gave no sum of squares. A fit creeping along a bound it presses
// against reaches its optimum this way, since no step of the others is cut short by it.
[[nodiscard]] std::vector<double> refit_holding(const FitProblem& problem, const UnitScale& scale,
                                                std::span<const std::size_t> held);

// The limits of a fit that is not at its optimum: the threshold's figures, and every side
// fit_not_at_optimum (held for a held parameter); no refit is made.
[[nodiscard]] ProfileLimits unsearched_limits(const FitProblem& problem, const UnitScale& scale);

}  // namespace rivo
