// Parameter uncertainty at the final parameters: standard errors, 95% half-widths and the
// correlation matrix of the free parameters, with the in-place matrix inverse and the t table.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {

struct Uncertainty {
  std::vector<double> se;           // np standard errors (0 for a held parameter)
  std::vector<double> ci;           // np 95% half-widths
  std::vector<double> correlation;  // unmasked x unmasked, column-major (empty on abort)
  bool aborted = false;             // the matrix inversion met a zero pivot
  // How much the floors of the formula (the 2.22e-16 the scatter's sum starts from, and the
  // floor of the normal matrix and its inverse) change the standard errors: the largest
  // |se - se0| / se0 over the free parameters, se0 computed without them (infinite when only
  // the floors make the matrix invertible). 0 after an abort.
  double floor_effect = 0.0;
  // What the parser printed during the Jacobian's sweep (before the report's block) and during
  // the residuals' sweep that gives the scatter (after it; there is none after an abort).
  std::string jacobian_printed;
  std::string residuals_printed;
};

// At the problem's vars, through `model` (which evaluates the problem's data): the standard
// errors, half-widths and correlations of the free parameters. It prints nothing. The X slots of
// vars are overwritten.
[[nodiscard]] Uncertainty stderrpar(FitProblem& problem, ModelEvaluator& model);

// The report of an uncertainty: the masked-parameter line, the model line and the correlation
// block, or the abort message, with the parser's lines where they were printed.
void print_uncertainty(std::ostream& out, const FitProblem& problem, const Uncertainty& u);

// The covariance matrix of the free parameters (those with pmask 1, in parameter order) that
// the standard errors are the square roots of the diagonal of: C(i, j) = se(i) se(j) r(i, j),
// in the units of the standard errors; free x free, column-major. Empty after an aborted
// inversion.
[[nodiscard]] std::vector<double> covariance(const Uncertainty& uncertainty,
                                             std::span<const int> pmask);

// In-place inverse of the n x n column-major matrix; returns info (0, or the step of a zero
// pivot, a unchanged).
[[nodiscard]] int lumatinv(std::span<double> a, int n);
[[nodiscard]] double t2t95(int dof);
void corrprint(std::ostream& out, int n, std::span<const double> r, std::string_view title);

}  // namespace rivo
