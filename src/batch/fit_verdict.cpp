// The verdict and the flags are computed from the fit's final numbers and a fresh evaluation of
// the residuals and their Jacobian there, through a parser of their own.
#include "batch/fit_verdict.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <ostream>

#include "fitting/evaluator.hpp"

namespace rivo {
namespace {

[[nodiscard]] const char* side_name(BoundHit hit) {
  return hit == BoundHit::lower ? "lower" : "upper";
}

}  // namespace

std::vector<BoundHit> parameters_at_bounds(const FitRun& run) {
  const FitProblem& p = run.problem;
  return bounds_reached(std::span(p.vars).first(static_cast<std::size_t>(p.layout.np)), p.bounds,
                        run.fit.clipped);
}

Verdict first_order_verdict(const FitRun& run) {
  const FitProblem& p = run.problem;
  const auto n = static_cast<std::size_t>(p.layout.np);
  ParserEvaluator model(p);
  const std::vector<BoundHit> hits = parameters_at_bounds(run);
  std::vector<bool> skip(n, false);
  for (std::size_t j = 0; j < n; ++j) skip[j] = p.bounds.pmask[j] == 0 || hits[j] != BoundHit::none;
  return first_order_verdict(p, p.vars, skip, model);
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
  const Uncertainty& u = run.uncertainty;
  if (!u.aborted && u.ci.size() >= n) {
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
  } else {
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
            flags.push_back(TrustFlag{Kind::ill_determined, {free[i], free[k]}, "", r});
          }
        }
      }
    }
  }
  // A rescaled fit runs in units where the floors are far below every figure.
  if (!u.aborted && !run.scale.rescales() && !(u.floor_effect <= se_floor_limit)) {
    flags.push_back(TrustFlag{Kind::se_floor, {}, "", u.floor_effect});
  }
  if (const int dof = p.ndata - p.bounds.unmasked; dof <= 0) {
    flags.push_back(TrustFlag{Kind::no_degrees_of_freedom, {}, "", static_cast<double>(dof)});
  }
  if (!verdict.optimum) {
    flags.push_back(TrustFlag{Kind::not_at_optimum, {}, "", verdict.optimality});
  }
  return flags;
}

Judgement judge_fit(const FitRun& run, const ImportResult& setup) {
  Judgement j;
  j.verdict = first_order_verdict(run);
  j.flags = trust_flags(run, setup, j.verdict);
  return j;
}

}  // namespace rivo
