// The fit of one imported data file and its reports: run_fit computes everything a fit prints and
// returns it as one value, print_fit prints it, and fit_and_report does both, so that the
// interactive run and the batch tool share it and a fit nobody reads prints nothing.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/unit_scale.hpp"
#include "reports/statistics.hpp"
#include "reports/uncertainty.hpp"
#include "util/console.hpp"

namespace rivo {

struct FitRun {
  bool fitted = false;  // false: more than max_data_points points, or the set-up's trial stopped
  FitProblem problem;   // sorted data, final parameters in vars(1..np), ycalc, eqn
  SetupReport setup;    // the set-up report's text, and the stop of its trial
  FitResult fit;        // the iteration with its log
  Uncertainty uncertainty;
  // A rescaled fit's final residuals are swept again on the file's own data: what the parser
  // printed then, after the uncertainty's report.
  std::string residuals_printed;
  StatisticsReport statistics;
  UnitScale scale;  // the powers of two the fit ran in (all 0: the file's units)
};

// The hand-over, the set-up, the iteration, the uncertainty and the statistics, printing nothing.
// A parameter the problem's mask holds keeps its start value: the iteration runs on the others.
// A stop of the set-up's trial ends the run there (setup.stop); a problem of more than
// max_data_points points is not fitted.
[[nodiscard]] FitRun run_fit(FitProblem problem);

// Figures a report gives in words: `uncertainty` in the place of the standard errors, limits and
// correlations, and with `statistics` also of the fit's standard error, its corrected AIC and an
// R-squared of data without spread; `improper_correlation` for a correlation outside [-1, 1].
// Empty texts: every figure is printed, as the interactive run prints it.
struct FiguresInWords {
  std::string_view uncertainty;
  bool statistics = false;
  std::string_view improper_correlation;
};

// The report of a run, as the fit printed it: the set-up report, the iteration's log and end
// message, the uncertainty and correlation report, the final parameter lines, the statistics
// with the comparison table and the plot. A run that its set-up's trial stopped ends with the
// parser's lines of the trial; a run with nothing set up prints nothing.
void print_fit(std::ostream& out, const FitRun& run, const FiguresInWords& words = {});

// run_fit and print_fit on the console; a stop of the set-up's trial is raised after its text.
[[nodiscard]] FitRun fit_and_report(Console& con, const ImportResult& data);
// The same from the hand-over on, for a problem whose equation, name or weights the caller has
// set.
[[nodiscard]] FitRun fit_and_report(Console& con, FitProblem problem);

// Y_obs - Y_calc of every point at the final parameters, in the file's units: the fit's own
// residuals, or for a weighted fit its residuals before the weights.
[[nodiscard]] std::vector<double> observed_residuals(const FitRun& run);

}  // namespace rivo
