// The fit of one imported data file and its reports, as one call that returns every number it
// printed, so that the interactive run and a batch tool share it.
#pragma once

#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/unit_scale.hpp"
#include "reports/statistics.hpp"
#include "reports/uncertainty.hpp"
#include "util/console.hpp"

namespace rivo {

struct FitRun {
  bool fitted = false;  // false: more than max_data_points points, nothing was fitted or printed
  FitProblem problem;   // sorted data, final parameters in vars(1..np), ycalc, eqn
  FitResult fit;
  Uncertainty uncertainty;
  Statistics statistics;
  UnitScale scale;  // the powers of two the fit ran in (all 0: the file's units)
};

// The hand-over, the set-up report, the iteration with its log, the uncertainty and correlation
// report, the final parameter lines, the statistics with the comparison table and the plot.
[[nodiscard]] FitRun fit_and_report(Console& con, const ImportResult& data);
// The same from the hand-over on, for a problem whose equation, name or weights the caller has
// set.
[[nodiscard]] FitRun fit_and_report(Console& con, FitProblem problem);

// Y_obs - Y_calc of every point at the final parameters, in the file's units: the fit's own
// residuals, or for a weighted fit its residuals before the weights.
[[nodiscard]] std::vector<double> observed_residuals(const FitRun& run);

}  // namespace rivo
