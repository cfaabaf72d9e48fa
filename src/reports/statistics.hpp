// Goodness-of-fit figures and the observed-against-calculated table.
#pragma once

#include <ostream>
#include <span>

#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"

namespace rivo {

// For a weighted problem: the mean is the weighted mean sum(w y) / sum(w), ssr and sst are
// sum(w (y - f)^2) and sum(w (y - mean)^2), and so R-squared = 1 - ssr/sst, the standard error
// sqrt(ssr / (ndata - np)) and the corrected AIC are those of the weighted fit.
struct Statistics {
  double mean = 0.0, ssr = 0.0, sst = 0.0, r2 = 0.0, se = 0.0, aicc = 0.0;
};

// At the problem's vars: fills its ycalc, prints the statistics block and the comparison table
// with the residuals `res` (a weighted problem's table shows Y_obs - Y_calc instead of its
// weighted residuals). The X slots of vars are overwritten.
Statistics output_statistics(std::ostream& out, FitProblem& problem, std::span<const double> res,
                             ModelFunction& model);

[[nodiscard]] double aicc(double ssr, int n, int k);

}  // namespace rivo
