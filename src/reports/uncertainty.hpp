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
// block, or the abort message, with the parser's lines where they were printed. With a
// `withheld` text the block's title is followed by that text instead of the matrix; with an
// `improper` text, an entry outside [-1, 1] is shown as that text.
void print_uncertainty(std::ostream& out, const FitProblem& problem, const Uncertainty& u,
                       std::string_view withheld = {}, std::string_view improper = {});

// The covariance matrix of the free parameters (those with pmask 1, in parameter order) that
// the standard errors are the square roots of the diagonal of: C(i, j) = se(i) se(j) r(i, j),
// in the units of the standard errors; free x free, column-major. Empty after an aborted
// inversion.
[[nodiscard]] std::vector<double> covariance(const Uncertainty& uncertainty,
                                             std::span<const int> pmask);

// Whether a computed correlation is one: within [-1, 1] up to the rounding of the quotient it is
// computed as (a diagonal entry may come out as 1 + 2^-52). A value beyond, or NaN, is none.
[[nodiscard]] bool is_correlation(double r);

// In-place inverse of the n x n column-major matrix; returns info (0, or the step of a zero
// pivot, a unchanged).
[[nodiscard]] int lumatinv(std::span<double> a, int n);
[[nodiscard]] double t2t95(int dof);
// The lower triangle of the n x n column-major matrix r; an entry that is no correlation (see
// is_correlation; NaN is printed as it is) is shown as `improper` (at most 14 characters,
// right-aligned in its field) when that is given. With `labels` (one per row) each row begins
// with its label, the labels left-aligned in a common width, instead of P(1), P(2), ...
void corrprint(std::ostream& out, int n, std::span<const double> r, std::string_view title,
               std::string_view improper = {}, std::span<const std::string> labels = {});

}  // namespace rivo
