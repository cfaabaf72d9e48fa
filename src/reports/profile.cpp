// The profile's refits and its search. A held parameter leaves the fit's parameter list, so the
// simplex and the Levenberg-Marquardt passes see a smaller problem and run on it unchanged; the
// held evaluator puts the held value back before each sweep of the equation.
#include "reports/profile.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "fitting/residuals.hpp"
#include "reports/model_ranking.hpp"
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
      if (f.ssr >= threshold_) return bisect(inside, x, f);
      if (at_bound) return {ProfileEnd::bound, x};
      inside = x;
    }
    return {ProfileEnd::beyond_search, inside};
  }

 private:
  // `inside` below the threshold, `outside` on or above it. A sum below the threshold bounds the
  // profile from above wherever its refit stopped; one on or above it is trusted only from a
  // refit at its optimum, and the limit needs a trusted point outside it at the end.
  [[nodiscard]] ProfileSide bisect(double inside, double outside, HeldFit at_outside) {
    bool trusted = at_outside.optimum;
    VerdictKind verdict = at_outside.verdict;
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
        verdict = f.verdict;
      } else {
        inside = mid;
      }
    }
    if (!trusted) return {ProfileEnd::refit_not_at_optimum, outside, verdict};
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

// The parameters of `q` after the others are refitted with the parameters `held` marks kept at
// their values in vars, in q's units; empty when the refit stopped or gave no sum of squares.
[[nodiscard]] std::vector<double> refit_held(const FitProblem& q, const std::vector<bool>& held) {
  FitProblem reduced = without_parameters(q, held);
  HeldEvaluator model(reduced, held, q.vars);
  const auto left = static_cast<std::size_t>(reduced.layout.np);
  std::copy_n(reduced.vars.begin(), left, reduced.start.begin());
  try {
    if (left > 0 && !std::isfinite(levenberg_marquardt(reduced, model).ssr)) return {};
  } catch (const FatalStop&) {
    return {};
  }
  std::vector<double> whole(q.vars.begin(), q.vars.begin() + q.layout.np);
  std::size_t k = 0;
  for (std::size_t j = 0; j < held.size(); ++j) {
    if (!held[j]) whole[j] = reduced.vars[k++];
  }
  return whole;
}

}  // namespace

HeldParameterFit::HeldParameterFit(const FitProblem& problem, int held)
    : problem_(problem),
      held_(masked_and(problem, held)),
      reduced_(without_parameters(problem, held_)),
      whole_(problem.vars.begin(), problem.vars.begin() + problem.layout.np),
      parameter_(static_cast<std::size_t>(held)),
      model_(reduced_, held_, problem.vars) {
  start_ = reduced_.vars;
}

HeldParameterFit::Refit HeldParameterFit::refit() {
  const auto np = static_cast<std::size_t>(reduced_.layout.np);
  std::copy_n(reduced_.vars.begin(), np, reduced_.start.begin());
  const FitResult fit = levenberg_marquardt(reduced_, model_);
  return Refit{fit.ssr, fit.stop, optimum_verdict(reduced_, reduced_.vars, model_)};
}

void HeldParameterFit::finish_along_bounds(double value, Refit& current) {
  const Verdict& v = current.verdict;
  // In the whole problem's numbering: the parameters held already, and the others held by bounds
  // they are on, each put exactly on its bound.
  FitProblem q = problem_;
  std::vector<bool> held = held_;
  std::copy(whole_.begin(), whole_.end(), q.vars.begin());
  q.vars[parameter_] = value;
  bool more = false;
  std::size_t k = 0;
  for (std::size_t j = 0; j < held_.size(); ++j) {
    if (held_[j]) continue;
    q.vars[j] = reduced_.vars[k];
    if (k < v.on_bounds.size() && v.on_bounds[k] != BoundHit::none && !v.tested[k]) {
      held[j] = true;
      more = true;
      q.vars[j] = v.on_bounds[k] == BoundHit::lower ? reduced_.bounds.pboundlo[k]
                                                    : reduced_.bounds.pboundhi[k];
    }
    ++k;
  }
  if (!more) return;
  const std::vector<double> finished = refit_held(q, held);
  if (finished.empty()) return;
  const std::vector<double> before = reduced_.vars;
  k = 0;
  for (std::size_t j = 0; j < held_.size(); ++j) {
    if (!held_[j]) reduced_.vars[k++] = finished[j];
  }
  Refit again = refit();
  // Kept when lower, or as low (within same_optimum) and at its optimum.
  const bool as_low = std::abs(again.ssr - current.ssr) <= same_optimum * std::abs(current.ssr);
  if (again.ssr < current.ssr || (as_low && again.verdict.optimum())) {
    current = std::move(again);
    return;
  }
  reduced_.vars = before;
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
      result.verdict = VerdictKind::not_tested;
    } else {
      Refit r = refit();
      // A refit creeping along a bound, its steps cut short by it, is finished with the
      // parameters on bounds held there.
      if (r.verdict.kind == VerdictKind::not_at_optimum) {
        finish_along_bounds(value, r);
      }
      result.ssr = r.ssr;
      result.stop = r.stop;
      result.verdict = r.verdict.kind;
      result.optimum =
          result.verdict == VerdictKind::at_optimum || result.verdict == VerdictKind::not_tested;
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

namespace {

// The limits before any search: the threshold's figures of a problem at the optimum in its vars,
// with every side `end`, and the threshold in the problem's own units.
struct Unsearched {
  ProfileLimits limits;
  double threshold = std::numeric_limits<double>::quiet_NaN();
};

[[nodiscard]] Unsearched threshold_of(const FitProblem& q, ProfileEnd end) {
  const auto np = static_cast<std::size_t>(q.layout.np);
  Unsearched u;
  ProfileLimits& limits = u.limits;
  limits.dof = q.ndata - q.bounds.unmasked;
  limits.parameters.resize(np);
  const auto every_side = [&](ProfileEnd e) {
    for (std::size_t j = 0; j < np; ++j) {
      const ProfileEnd side = q.bounds.pmask[j] == 0 ? ProfileEnd::held : e;
      limits.parameters[j] = {{side}, {side}};
    }
  };
  every_side(end);
  if (limits.dof <= 0) {
    every_side(ProfileEnd::no_degrees_of_freedom);
    return u;
  }

  ParserEvaluator model(q);
  std::vector<double> r(static_cast<std::size_t>(std::max(q.ndata, 0)));
  try {
    calculate_residuals(q, q.vars, r, model);
  } catch (const FatalStop&) {
    std::fill(r.begin(), r.end(), std::numeric_limits<double>::quiet_NaN());
  }
  const double ssr = sum_of_squares(r);
  const double dof = static_cast<double>(limits.dof);
  limits.t = t2t95(limits.dof);
  limits.f = f_distribution_upper_quantile(0.05, 1.0, dof);
  u.threshold = ssr * (1.0 + limits.f / dof);
  // q's weights, if any, carry their units into its sums of squares.
  limits.ssr = ssr_in_file_units(ssr, q);
  limits.threshold = ssr_in_file_units(u.threshold, q);
  if (!std::isfinite(u.threshold) && end == ProfileEnd::found) {
    every_side(ProfileEnd::refit_failed);
  }
  return u;
}

}  // namespace

std::vector<double> refit_holding(const FitProblem& problem, const UnitScale& scale,
                                  std::span<const std::size_t> held) {
  const FitProblem q = scale.rescales() ? rescaled_problem(problem, scale) : problem;
  std::vector<bool> marked = masked_parameters(q);
  for (const std::size_t k : held) marked[k] = true;
  std::vector<double> whole = refit_held(q, marked);
  if (!whole.empty()) parameters_to_file_units(whole, q);
  return whole;
}

ProfileLimits unsearched_limits(const FitProblem& problem, const UnitScale& scale) {
  const FitProblem q = scale.rescales() ? rescaled_problem(problem, scale) : problem;
  return threshold_of(q, ProfileEnd::fit_not_at_optimum).limits;
}

ProfileLimits profile_limits(const FitProblem& problem, const UnitScale& scale,
                             std::span<const double> se) {
  const FitProblem q = scale.rescales() ? rescaled_problem(problem, scale) : problem;
  const auto np = static_cast<std::size_t>(q.layout.np);
  const Unsearched start = threshold_of(q, ProfileEnd::found);
  ProfileLimits limits = start.limits;
  if (limits.dof <= 0 || !std::isfinite(start.threshold)) return limits;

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
    SideSearch search(fit, p, first_step(steps[j], p), start.threshold);
    interval.lower = search.run(-1, q.bounds.pboundlo[j]);
    interval.upper = search.run(1, q.bounds.pboundhi[j]);
    interval.lower.value = in_file_units(interval.lower.value, j, q);
    interval.upper.value = in_file_units(interval.upper.value, j, q);
  }
  return limits;
}

}  // namespace rivo
