// Each solver run is judged as the iteration's fit is: its standard errors, statistics and flags
// computed as the fit computes them, at the solver's parameters, then the verdict.
#include "batch/continuation.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>

#include "fitting/evaluator.hpp"
#include "fitting/residuals.hpp"
#include "fitting/unit_scale.hpp"
#include "reports/statistics.hpp"
#include "reports/uncertainty.hpp"

namespace rivo {
namespace {

// The iteration's run with its final figures those at the solver's parameters (in the units of
// `q`, the problem the fit ran on).
[[nodiscard]] FitRun run_at(const FitRun& iteration, const FitProblem& q,
                            const TrustRegionResult& t) {
  FitRun r = iteration;
  FitProblem& p = r.problem;
  const auto np = static_cast<std::size_t>(p.layout.np);
  FitProblem at = q;
  std::copy_n(t.parameters.begin(), np, at.vars.begin());
  ParserEvaluator rescaled(at);
  r.uncertainty = stderrpar(at, rescaled);
  std::copy_n(t.parameters.begin(), np, p.vars.begin());
  if (r.scale.rescales()) {
    parameters_to_file_units(std::span(p.vars).first(np), at);
    if (!r.uncertainty.aborted) {
      parameters_to_file_units(r.uncertainty.se, at);
      parameters_to_file_units(r.uncertainty.ci, at);
    }
  }
  ParserEvaluator model(p);
  r.fit.r.assign(static_cast<std::size_t>(p.ndata), 0.0);
  r.fit.ssr = calculate_residuals_squares(p, p.vars, r.fit.r, model);
  r.residuals_printed = model.take_printed();
  r.fit.clipped = t.at_bound;
  r.statistics = statistics_report(p, model);
  return r;
}

}  // namespace

bool needs_continuation(const Judgement& judgement) { return !judgement.verdict.optimum; }

Continuation continue_to_optimum(const FitRun& run, const ImportResult& setup) {
  Continuation c;
  const FitProblem& p = run.problem;
  const auto np = static_cast<std::size_t>(p.layout.np);
  const FitProblem q = run.scale.rescales() ? rescaled_problem(p, run.scale) : p;
  std::vector<double> from_end(q.vars.begin(), q.vars.begin() + static_cast<std::ptrdiff_t>(np));
  std::vector<double> from_start(setup.start.begin(),
                                 setup.start.begin() + static_cast<std::ptrdiff_t>(np));
  if (run.scale.rescales()) parameters_to_problem_units(from_start, q);
  ParserEvaluator model(q);
  const std::pair<ContinuedFrom, const std::vector<double>*> starts[] = {
      {ContinuedFrom::iteration_end, &from_end}, {ContinuedFrom::start_values, &from_start}};
  // The lowest sum of squares of the solver's runs: at the optimum, it is the fit's; a run of a
  // higher sum, whatever its verdict says, is not at the optimum when there is a lower one, so
  // the lowest is kept also without that verdict when it lowers the iteration's sum.
  bool any = false;
  for (const auto& [from, start] : starts) {
    const TrustRegionResult t = trust_region_fit(q, *start, model);
    if (!std::isfinite(t.ssr)) continue;
    FitRun r = run_at(run, q, t);
    if (any && !(r.fit.ssr < c.run.fit.ssr)) continue;
    any = true;
    c.from = from;
    c.solver = t;
    c.judgement = judge_fit(r, setup);
    c.run = std::move(r);
  }
  c.reached = any && c.judgement.verdict.optimum;
  c.improved = any && (c.reached || c.run.fit.ssr < run.fit.ssr);
  return c;
}

SpecifiedMethod specified_method(const FitRun& run, const Judgement& judgement) {
  const FitProblem& p = run.problem;
  const auto np = static_cast<std::ptrdiff_t>(p.layout.np);
  return SpecifiedMethod{std::vector<double>(p.vars.begin(), p.vars.begin() + np),
                         run.uncertainty.se,
                         run.uncertainty.ci,
                         run.uncertainty.aborted,
                         run.fit.ssr,
                         judgement.verdict,
                         run.fit.stop};
}

std::string_view continued_from_name(ContinuedFrom from) {
  return from == ContinuedFrom::iteration_end ? "iteration_end" : "start_values";
}

std::string_view trust_region_stop_name(TrustRegionStop stop) {
  switch (stop) {
    case TrustRegionStop::small_reduction:
      return "small_reduction";
    case TrustRegionStop::small_step:
      return "small_step";
    case TrustRegionStop::orthogonal_gradient:
      return "orthogonal_gradient";
    case TrustRegionStop::zero_residual:
      return "zero_residual";
    case TrustRegionStop::max_iterations:
      return "max_iterations";
    case TrustRegionStop::no_progress:
      return "no_progress";
    case TrustRegionStop::not_finite_start:
      break;
  }
  return "not_finite_start";
}

}  // namespace rivo
