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

template <class T, std::size_t N>
void erase_slot(std::array<T, N>& a, std::size_t k) {
  std::copy(a.begin() + static_cast<std::ptrdiff_t>(k) + 1, a.end(),
            a.begin() + static_cast<std::ptrdiff_t>(k));
  a.back() = T{};
}

template <class T>
void erase_slot(std::vector<T>& v, std::size_t k) {
  if (k < v.size()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(k));
}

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

// The problem less the parameters `held` (0-based, ascending).
[[nodiscard]] FitProblem without_parameters(const FitProblem& problem,
                                            std::span<const std::size_t> held) {
  FitProblem reduced = problem;
  MaskBounds& b = reduced.bounds;
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    const std::size_t k = *it;
    reduced.layout.np -= 1;
    erase_slot(reduced.vars, k);
    erase_slot(reduced.start, k);
    if (k < b.pmask.size() && b.pmask[k] != 0) --b.unmasked;
    erase_slot(b.pboundlo, k);
    erase_slot(b.pboundhi, k);
    erase_slot(b.pmask, k);
    erase_slot(b.maskidx, k);
  }
  return reduced;
}

[[nodiscard]] FitProblem without_parameter(const FitProblem& problem, int held) {
  const std::array<std::size_t, 1> one{static_cast<std::size_t>(held)};
  return without_parameters(problem, one);
}

[[nodiscard]] VarsLayout with_parameters(VarsLayout layout, std::size_t count) {
  layout.np += static_cast<int>(count);
  return layout;
}

// The parameters of `q` after the others are refitted with the parameters `held` (0-based,
// ascending) kept at their values in vars, in q's units; empty when the refit stopped or gave no
// sum of squares.
[[nodiscard]] std::vector<double> refit_held(const FitProblem& q,
                                             std::span<const std::size_t> held) {
  const auto np = static_cast<std::size_t>(q.layout.np);
  FitProblem reduced = without_parameters(q, held);
  HeldEvaluator model(reduced, std::vector<std::size_t>(held.begin(), held.end()));
  std::vector<double> values;
  for (const std::size_t k : held) values.push_back(q.vars[k]);
  model.hold_at(values);
  const auto left = static_cast<std::size_t>(reduced.layout.np);
  std::copy_n(reduced.vars.begin(), left, reduced.start.begin());
  std::vector<double> whole(q.vars.begin(), q.vars.begin() + static_cast<std::ptrdiff_t>(np));
  try {
    if (left > 0 && !std::isfinite(levenberg_marquardt(reduced, model).ssr)) return {};
  } catch (const FatalStop&) {
    return {};
  }
  std::size_t k = 0;
  std::size_t h = 0;
  for (std::size_t w = 0; w < np; ++w) {
    if (h < held.size() && held[h] == w) {
      ++h;
    } else {
      whole[w] = reduced.vars[k++];
    }
  }
  return whole;
}

}  // namespace

HeldEvaluator::HeldEvaluator(const FitProblem& reduced, std::vector<std::size_t> held)
    : ModelEvaluator(reduced.layout, &reduced),
      held_(std::move(held)),
      full_(reduced, with_parameters(reduced.layout, held_.size())),
      values_(held_.size(), 0.0) {}

HeldEvaluator::HeldEvaluator(const FitProblem& reduced, int held)
    : HeldEvaluator(reduced, std::vector<std::size_t>{static_cast<std::size_t>(held)}) {}

std::span<double> HeldEvaluator::whole(std::span<const double> vars) {
  const auto np = static_cast<std::size_t>(layout().np);
  const auto total = static_cast<std::size_t>(layout().total());
  const std::size_t whole_np = np + held_.size();
  std::size_t k = 0;
  std::size_t h = 0;
  for (std::size_t w = 0; w < whole_np; ++w) {
    whole_[w] = h < held_.size() && held_[h] == w ? values_[h++] : vars[k++];
  }
  std::copy(vars.begin() + static_cast<std::ptrdiff_t>(np),
            vars.begin() + static_cast<std::ptrdiff_t>(total),
            whole_.begin() + static_cast<std::ptrdiff_t>(whole_np));
  return {whole_.data(), total + held_.size()};
}

void HeldEvaluator::x_slots_back(std::span<double> vars) const {
  const auto np = static_cast<std::size_t>(layout().np);
  for (std::size_t k = 0; k < static_cast<std::size_t>(layout().nx); ++k) {
    vars[np + k] = whole_[np + held_.size() + k];
  }
}

double HeldEvaluator::value_at(std::span<const double> vars) { return full_.value(whole(vars)); }

void HeldEvaluator::sweep(std::span<double> vars, std::span<double> f,
                          std::vector<std::string>* printed_at) {
  full_.values(whole(vars), f, printed_at);
  x_slots_back(vars);
}

double HeldEvaluator::sweep_squares(std::span<double> vars, std::span<const double> y,
                                    std::span<double> f) {
  const double sum = full_.squares(whole(vars), y, f);
  x_slots_back(vars);
  return sum;
}

void HeldEvaluator::sweep_central(std::span<double> vars, std::span<const double> plus,
                                  std::span<const double> minus, const PerturbedBlock& take) {
  // The reduced problem's parameters in the whole equation's numbering.
  std::array<std::size_t, parameter_slots> parameters{};
  const auto np = static_cast<std::size_t>(layout().np);
  std::size_t h = 0;
  for (std::size_t k = 0, w = 0; k < np; ++w) {
    if (h < held_.size() && held_[h] == w) {
      ++h;
      continue;
    }
    parameters[k++] = w;
  }
  full_.central(whole(vars), std::span(parameters).first(np), plus, minus, take);
  x_slots_back(vars);
}

HeldParameterFit::HeldParameterFit(const FitProblem& problem, int held)
    : whole_(problem),
      reduced_(without_parameter(problem, held)),
      held_(held),
      model_(reduced_, held) {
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
  const auto np = static_cast<std::size_t>(reduced_.layout.np);
  // In the whole problem's numbering: the held parameter, and the others held by bounds they
  // are on, each put exactly on its bound.
  FitProblem q = whole_;
  std::copy_n(reduced_.vars.begin(), held_, q.vars.begin());
  q.vars[static_cast<std::size_t>(held_)] = value;
  std::copy(reduced_.vars.begin() + held_, reduced_.vars.begin() + static_cast<std::ptrdiff_t>(np),
            q.vars.begin() + held_ + 1);
  std::vector<std::size_t> held{static_cast<std::size_t>(held_)};
  for (std::size_t k = 0; k < v.on_bounds.size(); ++k) {
    if (v.on_bounds[k] == BoundHit::none || v.tested[k] || reduced_.bounds.pmask[k] == 0) continue;
    const std::size_t w = k < static_cast<std::size_t>(held_) ? k : k + 1;
    held.push_back(w);
    q.vars[w] = v.on_bounds[k] == BoundHit::lower ? reduced_.bounds.pboundlo[k]
                                                  : reduced_.bounds.pboundhi[k];
  }
  if (held.size() == 1) return;
  std::sort(held.begin(), held.end());
  const std::vector<double> finished = refit_held(q, held);
  if (finished.empty()) return;
  const std::vector<double> before = reduced_.vars;
  std::copy_n(finished.begin(), held_, reduced_.vars.begin());
  std::copy(finished.begin() + held_ + 1, finished.end(), reduced_.vars.begin() + held_);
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
  model_.hold_at(value);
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
  result.parameters.assign(reduced_.vars.begin(),
                           reduced_.vars.begin() + static_cast<std::ptrdiff_t>(np));
  result.parameters.insert(result.parameters.begin() + held_, value);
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
  std::vector<double> whole = refit_held(q, held);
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
