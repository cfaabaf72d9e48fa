// The verdict and the flags are computed from the fit's final numbers and a fresh evaluation of
// the residuals and their Jacobian there, through a parser of their own.
#include "batch/fit_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "fitting/evaluator.hpp"

namespace rivo {
namespace {

[[nodiscard]] const char* side_name(BoundHit hit) {
  return hit == BoundHit::lower ? "lower" : "upper";
}

}  // namespace

std::vector<BoundHit> parameters_at_bounds(const FitRun& run) {
  const FitProblem& p = run.problem;
  return bounds_reached(std::span(p.vars).first(static_cast<std::size_t>(p.layout.np)), p.bounds);
}

Verdict fit_verdict(const FitRun& run) {
  const FitProblem& p = run.problem;
  ParserEvaluator model(p);
  return optimum_verdict(p, p.vars, model);
}

std::string_view withheld_text(Withheld withheld) {
  switch (withheld) {
    case Withheld::none:
      return "";
    case Withheld::not_determined:
      return "not determined";
    case Withheld::no_degrees_of_freedom:
      return "not estimable (no degrees of freedom)";
  }
  return "";
}

bool correlation_figure(double r) { return is_correlation(r); }

Withheld Judgement::withheld() const {
  if (verdict.no_degrees_of_freedom) return Withheld::no_degrees_of_freedom;
  if (verdict.kind == VerdictKind::undetermined) return Withheld::not_determined;
  return Withheld::none;
}

FiguresInWords figures_in_words(const Judgement& judgement) {
  const Withheld withheld = judgement.withheld();
  return FiguresInWords{withheld_text(withheld), withheld == Withheld::no_degrees_of_freedom,
                        withheld_text(Withheld::not_determined)};
}

std::string_view verdict_words(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::at_optimum:
      return "at the optimum";
    case VerdictKind::not_at_optimum:
      return "not at the optimum";
    case VerdictKind::undetermined:
      return "undetermined";
    case VerdictKind::not_tested:
      return "not tested";
  }
  return "";
}

std::vector<TrustFlag> trust_flags(const FitRun& run, const ImportResult& setup,
                                   const Verdict& verdict) {
  using Kind = TrustFlag::Kind;
  std::vector<TrustFlag> flags;
  const FitProblem& p = run.problem;
  const auto n = static_cast<std::size_t>(p.layout.np);
  for (std::size_t j = 0; j < n; ++j) {
    const int number = static_cast<int>(j) + 1;
    if (setup.lower[j] > setup.upper[j]) {
      flags.push_back(TrustFlag{Kind::inverted_bounds, {number}, "", 0.0});
    }
    // Also a start value that is not a number is outside.
    if (!(setup.start[j] >= setup.lower[j] && setup.start[j] <= setup.upper[j])) {
      flags.push_back(TrustFlag{Kind::start_outside_bounds, {number}, "", setup.start[j]});
    }
  }
  const std::vector<BoundHit> hits = parameters_at_bounds(run);
  for (std::size_t j = 0; j < n; ++j) {
    if (hits[j] == BoundHit::none) continue;
    flags.push_back(
        TrustFlag{Kind::at_bound, {static_cast<int>(j) + 1}, side_name(hits[j]), p.vars[j]});
  }
  const int dof = p.ndata - p.bounds.unmasked;
  // Standard errors, limits and correlations that are not figures carry no flags of their own.
  const bool figures = dof > 0 && verdict.kind != VerdictKind::undetermined;
  const Uncertainty& u = run.uncertainty;
  if (figures && !u.aborted && u.ci.size() >= n) {
    for (std::size_t j = 0; j < n; ++j) {
      // A fixed parameter has no interval.
      if (p.bounds.pmask[j] == 0 || hits[j] != BoundHit::none || std::isnan(u.ci[j])) continue;
      const double low = p.vars[j] - u.ci[j];
      const double high = p.vars[j] + u.ci[j];
      for (const BoundHit side : {BoundHit::lower, BoundHit::upper}) {
        const double b = side == BoundHit::lower ? p.bounds.pboundlo[j] : p.bounds.pboundhi[j];
        if (b >= low && b <= high) {
          flags.push_back(
              TrustFlag{Kind::bound_in_interval, {static_cast<int>(j) + 1}, side_name(side), b});
        }
      }
    }
  }
  if (u.aborted) {
    flags.push_back(TrustFlag{Kind::inversion_abort, {}, "", 0.0});
  } else if (figures) {
    // The matrix covers the free parameters in order; map them back to parameter numbers.
    std::vector<int> free;
    for (std::size_t j = 0; j < n; ++j) {
      if (p.bounds.pmask[j] != 0) free.push_back(static_cast<int>(j) + 1);
    }
    const std::size_t m = free.size();
    if (u.correlation.size() == m * m) {
      for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t k = i + 1; k < m; ++k) {
          const double r = u.correlation[i * m + k];
          if (std::abs(r) > correlation_limit) {
            // A "correlation" beyond 1 is rounding, not a figure.
            const double shown = correlation_figure(r) ? std::clamp(r, -1.0, 1.0)
                                                       : std::numeric_limits<double>::quiet_NaN();
            flags.push_back(TrustFlag{Kind::ill_determined, {free[i], free[k]}, "", shown});
          }
        }
      }
    }
  }
  // A rescaled fit runs in units where the floors are far below every figure.
  if (!u.aborted && !run.scale.rescales() && !(u.floor_effect <= se_floor_limit)) {
    flags.push_back(TrustFlag{Kind::se_floor, {}, "", u.floor_effect});
  }
  if (dof <= 0) {
    flags.push_back(TrustFlag{Kind::no_degrees_of_freedom, {}, "", static_cast<double>(dof)});
  }
  if (verdict.kind == VerdictKind::not_at_optimum) {
    flags.push_back(TrustFlag{Kind::not_at_optimum, {}, "", verdict.optimality});
  }
  if (verdict.kind == VerdictKind::undetermined) {
    flags.push_back(TrustFlag{Kind::undetermined, {}, "", verdict.reciprocal_condition});
  }
  return flags;
}

Judgement judge_fit(const FitRun& run, const ImportResult& setup) {
  Judgement j;
  j.verdict = fit_verdict(run);
  j.flags = trust_flags(run, setup, j.verdict);
  return j;
}

}  // namespace rivo
