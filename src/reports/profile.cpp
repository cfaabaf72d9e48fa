// The profile's refits and its search. A held parameter leaves the fit's parameter list, so the
// simplex and the Levenberg-Marquardt passes see a smaller problem and run on it unchanged; the
// held evaluator puts the held value back before each sweep of the equation.
#include "reports/profile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "fitting/residuals.hpp"
#include "reports/optimality.hpp"
#include "reports/uncertainty.hpp"
#include "util/console.hpp"

namespace rivo {
namespace {

// Parameter j of the problem's units in the file's units.
[[nodiscard]] double in_file_units(double value, std::size_t j, const FitProblem& q) {
  if (!q.scale.rescales()) return value;
  std::vector<double> values(static_cast<std::size_t>(q.layout.np), 0.0);
  values[j] = value;
  parameters_to_file_units(values, q);
  return values[j];
}

// The first step outward: the standard error, or a tenth of the value when there is none.
[[nodiscard]] double first_step(double se, double p) {
  if (std::isfinite(se) && se > 0.0) return se;
  if (std::isfinite(p) && p != 0.0) return 0.1 * std::abs(p);
  return 0.1;
}

class SideSearch {
 public:
  SideSearch(HeldParameterFit& fit, double optimum, double step, double threshold)
      : fit_(fit), optimum_(optimum), step_(step), threshold_(threshold) {}

  // side -1 towards `bound` below the optimum, +1 towards `bound` above it.
  [[nodiscard]] ProfileSide run(int side, double bound) {
    const auto beyond = [&](double x) { return side * (x - bound) >= 0.0; };
    if (beyond(optimum_)) return {ProfileEnd::bound, bound};
    double inside = optimum_;
    for (int k = 0; k < profile_steps; ++k) {
      double x = optimum_ + side * std::ldexp(step_, k);
      const bool at_bound = beyond(x);
      if (at_bound) x = bound;
      if (!std::isfinite(x)) return {ProfileEnd::beyond_search, inside};
      const HeldFit f = fit_(x);
      if (!f.ok) return {ProfileEnd::refit_failed, x};
      if (f.ssr >= threshold_) return bisect(inside, x, f.optimum);
      if (at_bound) return {ProfileEnd::bound, x};
      inside = x;
    }
    return {ProfileEnd::beyond_search, inside};
  }

 private:
  // `inside` below the threshold, `outside` on or above it. A sum below the threshold bounds the
  // profile from above wherever its refit stopped; one on or above it is trusted only from a
  // refit at its optimum, and the limit needs a trusted point outside it at the end.
  [[nodiscard]] ProfileSide bisect(double inside, double outside, bool trusted) {
    constexpr int most_halvings = 200;
    for (int i = 0; i < most_halvings; ++i) {
      if (std::abs(outside - inside) <=
          profile_tolerance * std::fmax(std::abs(inside), std::abs(outside))) {
        break;
      }
      const double mid = inside + 0.5 * (outside - inside);
      if (mid == inside || mid == outside) break;
      const HeldFit f = fit_(mid);
      if (!f.ok) return {ProfileEnd::refit_failed, mid};
      if (f.ssr >= threshold_) {
        outside = mid;
        trusted = f.optimum;
      } else {
        inside = mid;
      }
    }
    if (!trusted) return {ProfileEnd::refit_not_at_optimum, outside};
    return {ProfileEnd::found, inside + 0.5 * (outside - inside)};
  }

  HeldParameterFit& fit_;
  double optimum_;
  double step_;
  double threshold_;
};

}  // namespace

namespace {

[[nodiscard]] std::vector<bool> masked_and(const FitProblem& problem, int parameter) {
  std::vector<bool> held = masked_parameters(problem);
  held[static_cast<std::size_t>(parameter)] = true;
  return held;
}

}  // namespace

HeldParameterFit::HeldParameterFit(const FitProblem& problem, int held)
    : held_(masked_and(problem, held)),
      reduced_(without_parameters(problem, held_)),
      whole_(problem.vars.begin(), problem.vars.begin() + problem.layout.np),
      parameter_(static_cast<std::size_t>(held)),
      model_(reduced_, held_, problem.vars) {
  start_ = reduced_.vars;
}

HeldFit HeldParameterFit::operator()(double value) {
  const auto np = static_cast<std::size_t>(reduced_.layout.np);
  reduced_.vars = start_;
  std::copy_n(start_.begin(), np, reduced_.start.begin());
  model_.hold_at(parameter_, value);
  HeldFit result;
  try {
    if (np == 0) {
      // Nothing left to refit: the sum of squares at the held value.
      std::vector<double> r(static_cast<std::size_t>(std::max(reduced_.ndata, 0)));
      calculate_residuals(reduced_, reduced_.vars, r, model_);
      result.ssr = sum_of_squares(r);
      result.stop = FitStop::no_sensitive;
      result.optimum = true;
    } else {
      const FitResult fit = levenberg_marquardt(reduced_, model_);
      result.ssr = fit.ssr;
      result.stop = fit.stop;
      const std::span<const double> p = std::span(reduced_.vars).first(np);
      const std::vector<BoundHit> hits = bounds_reached(p, reduced_.bounds, fit.clipped);
      std::vector<bool> skip(np);
      for (std::size_t j = 0; j < np; ++j) {
        skip[j] = reduced_.bounds.pmask[j] == 0 || hits[j] != BoundHit::none;
      }
      const double cosine = first_order_verdict(reduced_, reduced_.vars, skip, model_).optimality;
      result.optimum = cosine <= profile_refit_cosine;
    }
  } catch (const FatalStop&) {
    return result;
  }
  // The refit's log, and what the verdict's sweeps printed, are not shown.
  static_cast<void>(model_.take_printed());
  result.ok = std::isfinite(result.ssr);
  result.parameters = whole_;
  result.parameters[parameter_] = value;
  std::size_t k = 0;
  for (std::size_t j = 0; j < held_.size(); ++j) {
    if (!held_[j]) result.parameters[j] = reduced_.vars[k++];
  }
  return result;
}

ProfileLimits profile_limits(const FitProblem& problem, const UnitScale& scale,
                             std::span<const double> se) {
  const FitProblem q = scale.rescales() ? rescaled_problem(problem, scale) : problem;
  const auto np = static_cast<std::size_t>(q.layout.np);
  ProfileLimits limits;
  limits.dof = q.ndata - q.bounds.unmasked;
  limits.parameters.resize(np);
  const auto every_side = [&](ProfileEnd end) {
    for (ProfileInterval& p : limits.parameters) p = {{end}, {end}};
  };
  if (limits.dof <= 0) {
    every_side(ProfileEnd::no_degrees_of_freedom);
    return limits;
  }

  ParserEvaluator model(q);
  std::vector<double> r(static_cast<std::size_t>(std::max(q.ndata, 0)));
  try {
    calculate_residuals(q, q.vars, r, model);
  } catch (const FatalStop&) {
    std::fill(r.begin(), r.end(), std::numeric_limits<double>::quiet_NaN());
  }
  const double ssr = sum_of_squares(r);
  limits.t = t2t95(limits.dof);
  const double threshold = ssr * (1.0 + limits.t * limits.t / static_cast<double>(limits.dof));
  // q's weights, if any, carry their units into its sums of squares.
  limits.ssr = ssr_in_file_units(ssr, q);
  limits.threshold = ssr_in_file_units(threshold, q);
  if (!std::isfinite(threshold)) {
    every_side(ProfileEnd::refit_failed);
    return limits;
  }

  std::vector<double> steps(np, std::numeric_limits<double>::quiet_NaN());
  std::copy_n(se.begin(), std::min(se.size(), np), steps.begin());
  if (scale.rescales()) parameters_to_problem_units(steps, q);
  for (std::size_t j = 0; j < np; ++j) {
    ProfileInterval& interval = limits.parameters[j];
    if (q.bounds.pmask[j] == 0) {
      interval = {{ProfileEnd::held}, {ProfileEnd::held}};
      continue;
    }
    const double p = q.vars[j];
    HeldParameterFit fit(q, static_cast<int>(j));
    SideSearch search(fit, p, first_step(steps[j], p), threshold);
    interval.lower = search.run(-1, q.bounds.pboundlo[j]);
    interval.upper = search.run(1, q.bounds.pboundhi[j]);
    interval.lower.value = in_file_units(interval.lower.value, j, q);
    interval.upper.value = in_file_units(interval.upper.value, j, q);
  }
  return limits;
}

}  // namespace rivo
