// The fit: starting sum of squares, the simplex search, then the bounded Levenberg-Marquardt
// passes with their log, stop rules and end message.
//
// All arrays the passes need are allocated once per fit; a pass allocates nothing. The
// arithmetic follows a fixed order so that the log is reproducible to the last digit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/linear_solve.hpp"
#include "fitting/nelder_mead.hpp"
#include "fitting/residuals.hpp"
#include "fitting/unit_scale.hpp"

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
  // The sum of squares at the start values (the log's "Iter 0"), in the units the fit ran in.
  double start_ssr = 0.0;
  [[nodiscard]] bool converged() const { return stop == FitStop::converged; }
};

// The texts of the log's stop and end lines ("" for a stop that prints no line).
[[nodiscard]] std::string_view stop_message_text(FitStop stop);
[[nodiscard]] std::string_view end_message_text(bool converged);

// Runs the whole iteration, printing its log and end message on `out`; the log's sums of squares
// are in the file's units also when the problem has been rescaled. The problem's `vars`
// holds the start values in its first np entries on entry and the final parameters on return;
// its `start` is the data file's start-value buffer (the simplex writes its best point there).
FitResult levenberg_marquardt(std::ostream& out, FitProblem& problem, ModelFunction& model);

// The heading and one line per parameter: value, standard error and the 95% interval.
void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci);

// ---- Any model with func's signature -------------------------------------------------------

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
void print_start_line(std::ostream& out, int iter, double ssr);
void print_step_line(std::ostream& out, int iter, double ssr, double lambda);
void print_stop_message(std::ostream& out, FitStop stop);
void print_end_message(std::ostream& out, bool converged);

}  // namespace lm

template <ModelCallable M>
FitResult levenberg_marquardt(std::ostream& out, FitProblem& problem, M& model) {
  problem.layout.require_slots();
  const int ndata = problem.ndata;
  const int np = problem.layout.np;
  const MaskBounds& bounds = problem.bounds;
  const std::span<double> vars = problem.vars;
  const auto n = static_cast<std::size_t>(np);
  const auto rows = static_cast<std::size_t>(ndata);
  std::vector<double> r(rows), rtrial(rows), jac(rows * n);
  std::array<double, parameter_slots * parameter_slots> a_store{};
  std::array<double, parameter_slots> g_store{}, delta_store{}, ptrial_store{}, pkeep{},
      step_store{};
  std::array<int, parameter_slots> sens_store{};
  const std::span<double> a(a_store.data(), n * n), g(g_store.data(), n),
      delta(delta_store.data(), n), ptrial(ptrial_store.data(), n), step(step_store.data(), n);
  const std::span<int> sens(sens_store.data(), n);
  const std::span<double> p = vars.first(n);

  double ssr = calculate_residuals_squares(problem, vars, r, model);
  const double start_ssr = ssr;
  lm::print_start_line(out, 0, ssr_in_file_units(ssr, problem));
  // The first accepted step is compared with the start values' sum, not the simplex result's.
  double ssrprev = ssr;

  for (double& s : step) s = lm::simplex_step;
  const std::span<double> start_values = std::span<double>(problem.start).first(n);
  nelder_mead(problem, start_values, vars, step, lm::simplex_tolerance, lm::simplex_iterations,
              start_values, model);
  for (std::size_t j = 0; j < n; ++j) p[j] = start_values[j];
  ssr = calculate_residuals_squares(problem, vars, r, model);
  lm::print_start_line(out, 1, ssr_in_file_units(ssr, problem));
  int logged_pass = 1;
  std::vector<BoundHit> clipped(n, BoundHit::none);
  std::array<BoundHit, parameter_slots> crossing{};

  double lambda = lm::initial_lambda;
  FitStop stop = FitStop::max_iterations;
  int iter = lm::first_pass;
  for (; iter <= lm::last_pass; ++iter) {
    calculate_jacobian(problem, vars, jac, model);
    // JtJ first: its diagonal is each column's sum of squares, summed in the same order.
    normal_equations(jac, r, a, g, ndata, np);
    std::array<double, parameter_slots> colss{};
    for (std::size_t j = 0; j < n; ++j) colss[j] = a[j * n + j];
    if (!lm::find_sensitive_sums(std::span<const double>(colss).first(n), sens)) {
      stop = FitStop::no_sensitive;
      break;
    }
    lm::damp_and_freeze(a, g, np, lambda, sens);

    // A system that cannot be solved is retried from the same point with more damping.
    if (!solve_scaled(a, g, delta, np)) {
      if (lambda >= lm::lambda_ceiling) {
        stop = FitStop::singular_at_limit;
        break;
      }
      lambda =
          std::fmin(std::fmax(lm::lambda_factor * lambda, lm::diagonal_floor), lm::lambda_ceiling);
      continue;
    }

    // J is the derivative of y - f, so the step downhill is p - delta.
    for (std::size_t j = 0; j < n; ++j) {
      ptrial[j] = p[j] - delta[j];
      crossing[j] = bounds.pmask[j] == 0             ? BoundHit::none
                    : ptrial[j] > bounds.pboundhi[j] ? BoundHit::upper
                    : ptrial[j] < bounds.pboundlo[j] ? BoundHit::lower
                                                     : BoundHit::none;
    }
    pboundalpha(p, ptrial, np, bounds.pboundlo, bounds.pboundhi, bounds.pmask);
    for (std::size_t j = 0; j < n; ++j) {
      pkeep[j] = p[j];
      p[j] = ptrial[j];
    }
    const double ssrtrial = calculate_residuals_squares(problem, vars, rtrial, model);
    for (std::size_t j = 0; j < n; ++j) p[j] = pkeep[j];

    if (ssr > ssrtrial) {
      for (std::size_t j = 0; j < n; ++j) p[j] = ptrial[j];
      std::swap(r, rtrial);
      lambda = std::fmax(lambda / lm::lambda_factor, lm::small);
      ssr = ssrtrial;
      lm::print_step_line(out, iter, ssr_in_file_units(ssr, problem), lambda);
      logged_pass = iter;
      std::copy_n(crossing.begin(), n, clipped.begin());
      const double gnorm = std::sqrt(sum_of_squares(g));
      const double rel = std::abs(ssrprev - ssr) / std::fmax(ssr, lm::small);
      if (gnorm < lm::gradient_threshold || rel < lm::small) {
        stop = FitStop::converged;
        break;
      }
      ssrprev = ssr;
    } else {
      // Also a NaN sum of squares is no improvement.
      lambda = std::fmin(lm::lambda_factor * lambda, lm::lambda_ceiling);
      if (lambda == lm::lambda_ceiling) {
        stop = FitStop::lambda_too_large;
        break;
      }
    }
  }

  lm::print_stop_message(out, stop);
  lm::print_end_message(out, stop == FitStop::converged);
  return FitResult{std::move(r), ssr, iter, stop, logged_pass, std::move(clipped), start_ssr};
}

}  // namespace rivo
