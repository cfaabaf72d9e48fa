// The fit: starting sum of squares, the simplex search, then the bounded Levenberg-Marquardt
// passes with their stop rules. The iteration prints nothing: its log (the "Iter" lines with the
// parser's lines among them), its end and its counts come back as a FitResult, which
// print_iteration_log prints as the log, the stop line and the end message.
//
// All arrays the passes need are allocated once per fit; a pass allocates nothing. The
// arithmetic follows a fixed order so that the log is reproducible to the last digit.
#pragma once

#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_log.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {

// The iteration's ways out (their lines are stop_message_text and end_message_text).
enum class FitStop {
  // An accepted step left the gradient norm |Jt r| below gradient_threshold, or changed the sum
  // of squares by less than `small` relative to the new sum.
  converged,
  // No column of J has a sum of squares above sensitivity_ratio times the largest (or the
  // largest is not a positive number): no parameter can move.
  no_sensitive,
  // The damped system could not be solved while lambda was already at lambda_ceiling.
  singular_at_limit,
  // A step that did not lower the sum of squares raised lambda to lambda_ceiling.
  lambda_too_large,
  // Passes first_pass to last_pass all ran without any of the stops above.
  max_iterations,
};

// Which bound, if any, cut a parameter's part of the last accepted step.
enum class BoundHit : signed char { none = 0, lower = -1, upper = 1 };

struct FitResult {
  std::vector<double> r;  // residuals at the final parameters (in vars)
  double ssr = 0.0;
  int iter = 0;  // the pass counter when the loop was left
  FitStop stop = FitStop::max_iterations;
  // The number of the last "Iter" line of the log: rejected steps print no line.
  int logged_pass = 0;
  // Per parameter: the bound the last accepted step would have crossed, so it was shortened or
  // put just inside the bound.
  std::vector<BoundHit> clipped;
  // The "Iter" lines and what the parser printed before, between and after them, in order.
  FitLog log;
  // The sweeps of the model: the residuals' (the start, after the simplex, each trial step), the
  // Jacobians' (one per pass that reached it), and the simplex's iterations and sums of squares.
  int residual_sweeps = 0;
  int jacobian_sweeps = 0;
  int simplex_iterations = 0;
  int simplex_evaluations = 0;
  // The sum of squares at the start values (the log's "Iter 0"), in the units the fit ran in.
  double start_ssr = 0.0;
  [[nodiscard]] bool converged() const { return stop == FitStop::converged; }
};

// The texts of the log's stop and end lines ("" for a stop that prints no line).
[[nodiscard]] std::string_view stop_message_text(FitStop stop);
[[nodiscard]] std::string_view end_message_text(bool converged);

// Runs the whole iteration through `model`, which evaluates the problem's data; the log's sums
// of squares are in the file's units also when the problem has been rescaled. The problem's
// `vars` holds the start values in its first np entries on entry and the final parameters on
// return; its `start` is the data file's start-value buffer (the simplex writes its best point
// there).
[[nodiscard]] FitResult levenberg_marquardt(FitProblem& problem, ModelEvaluator& model);

// The iteration's text: its log in order, then its stop line (if it has one) and end message.
void print_iteration_log(std::ostream& out, const FitResult& fit);

// The heading and one line per parameter: value, standard error and the 95% interval; a
// parameter the mask holds (pmask 0) shows its value and "fixed". With `labels` each line names
// its parameter so (the batch tool's names), the names left-aligned in a common width. With a
// `withheld` text, that text stands in the place of each free parameter's standard error and
// interval.
void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci);
void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci,
                            std::span<const int> pmask, std::span<const std::string> labels = {},
                            std::string_view withheld = {});

namespace lm {

inline constexpr double initial_lambda = 0.01;
inline constexpr double simplex_step = 0.1;
inline constexpr double simplex_tolerance = 1e-8;
inline constexpr int simplex_iterations = 100;
inline constexpr int first_pass = 2;
inline constexpr int last_pass = 1000;
inline constexpr double sensitivity_ratio = 1e-12;
inline constexpr double diagonal_floor = 9.99999993922529e-9;  // single-precision 1.0e-8
inline constexpr double lambda_factor = 10.0;
inline constexpr double lambda_ceiling = 4.5e15;
inline constexpr double small = 2.22e-16;  // lambda floor, relative-change threshold and guard
inline constexpr double gradient_threshold = 9.999999980020987e-7;

// colss(j) = sum of J(i,j)^2; sens(j) = 1 for a column whose sum exceeds 1e-12 times the
// largest (NaN sums passed over). False when no parameter takes part.
[[nodiscard]] bool find_sensitive(std::span<const double> jac, int ndata, int np,
                                  std::span<int> sens);
// The same from the column sums of squares, which are the diagonal of JtJ.
[[nodiscard]] bool find_sensitive_sums(std::span<const double> colss, std::span<int> sens);

// The diagonal floored and damped by (1 + lambda); frozen rows and columns replaced by the
// identity, with a zero right-hand side.
void damp_and_freeze(std::span<double> a, std::span<double> g, int np, double lambda,
                     std::span<const int> sens);

// The log and message lines.
void print_iteration_line(std::ostream& out, const IterationLine& line);
void print_stop_message(std::ostream& out, FitStop stop);
void print_end_message(std::ostream& out, bool converged);

}  // namespace lm

}  // namespace rivo
