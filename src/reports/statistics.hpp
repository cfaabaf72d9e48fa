// Goodness-of-fit figures and the observed-against-calculated table.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {

// For a weighted problem: the mean is the weighted mean sum(w y) / sum(w), ssr and sst are
// sum(w (y - f)^2) and sum(w (y - mean)^2), and so R-squared = 1 - ssr/sst, the standard error
// sqrt(ssr / (ndata - np)) and the corrected AIC are those of the weighted fit.
struct Statistics {
  double mean = 0.0, ssr = 0.0, sst = 0.0, r2 = 0.0, se = 0.0, aicc = 0.0;
};

// The statistics block and the comparison table as the report shows them: the figures, the
// table's Y_calc from the table's own sweep, and what the parser printed during the two sweeps.
struct StatisticsReport : Statistics {
  std::string printed;        // by the sweep of the fitted values, before the block
  std::string table_printed;  // by the rebuild of the table's sweep, before its first row
  std::vector<double> table;  // Y_calc of each row
  // What each row's point printed before that row (the point-by-point form's warnings); empty
  // when no point printed anything.
  std::vector<std::string> row_printed;
};

// At the problem's vars, through `model` (which evaluates the problem's data): fills its ycalc
// and makes the report, printing nothing. The X slots of vars are overwritten.
[[nodiscard]] StatisticsReport statistics_report(FitProblem& problem, ModelEvaluator& model);

// The statistics block and the comparison table with the residuals `res` (a weighted problem's
// table shows Y_obs - Y_calc instead of its weighted residuals). With a `withheld` text, that text
// stands for the fit's standard error, its corrected AIC and an R-squared of data without spread.
void print_statistics(std::ostream& out, const FitProblem& problem, std::span<const double> res,
                      const StatisticsReport& report, std::string_view withheld = {});

// Both: the report made and printed; its figures returned.
Statistics output_statistics(std::ostream& out, FitProblem& problem, std::span<const double> res,
                             ModelEvaluator& model);

[[nodiscard]] double aicc(double ssr, int n, int k);

}  // namespace rivo
