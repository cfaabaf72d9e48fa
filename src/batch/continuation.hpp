// The continuation of a batch fit to its optimum. The iteration's stop rules are absolute, so
// it can end short of the optimum (at its damping ceiling, after its last pass, or on a change
// of the sum of squares too small for data of other sizes). When the verdict says so, the
// bounded trust-region solver (fitting/trust_region.hpp) runs from the point where the
// iteration stopped and from the start values, in the units the fit ran in, and the run with
// the lowest sum of squares replaces the iteration's when its verdict is at the optimum or its
// sum is below the iteration's: its standard errors, limits, statistics and flags, and
// everything computed after them.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "batch/fit_verdict.hpp"
#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "fitting/trust_region.hpp"

namespace rivo {

// Whether a fit so judged is continued. The one place that reads the verdict for it.
[[nodiscard]] bool needs_continuation(const Judgement& judgement);

// Where the solver's winning run started.
enum class ContinuedFrom { iteration_end, start_values };

struct Continuation {
  // The solver's run of the lowest sum of squares has a verdict at the optimum.
  bool reached = false;
  // That run replaces the iteration's: it is at the optimum, or its sum of squares is below
  // the iteration's (false: the iteration's run stands).
  bool improved = false;
  ContinuedFrom from = ContinuedFrom::iteration_end;
  TrustRegionResult solver;  // the winning run (in the units the fit ran in)
  FitRun run;                // the fit at the optimum, every figure in the file's units
  Judgement judgement;       // its verdict and flags
};

// The continuation of `run` (whose set-up is `setup`, the import the fit started from).
[[nodiscard]] Continuation continue_to_optimum(const FitRun& run, const ImportResult& setup);

// What a continuation keeps of the iteration's own fit, for the JSON: its parameters, standard
// errors, half-widths and sum of squares, in the file's units, and its verdict.
struct SpecifiedMethod {
  std::vector<double> parameters, se, ci;
  bool aborted = false;  // no standard errors or limits
  double ssr = 0.0;
  Verdict verdict;
  FitStop stop = FitStop::max_iterations;
};

[[nodiscard]] SpecifiedMethod specified_method(const FitRun& run, const Judgement& judgement);

// What a batch fit keeps of its continuation: whether the optimum was reached, from where, how
// the solver ended, and the iteration's own figures.
struct ContinuationRecord {
  bool reached = false;
  bool improved = false;
  ContinuedFrom from = ContinuedFrom::iteration_end;
  TrustRegionStop stop = TrustRegionStop::not_finite_start;
  int iterations = 0;
  SpecifiedMethod specified;
};

[[nodiscard]] std::string_view continued_from_name(ContinuedFrom from);
[[nodiscard]] std::string_view trust_region_stop_name(TrustRegionStop stop);

}  // namespace rivo
