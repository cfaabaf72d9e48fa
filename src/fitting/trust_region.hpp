// A bounded trust-region Levenberg-Marquardt solver for the continuation of a fit to its optimum:
// Moré's scaling (each parameter measured by the largest norm its Jacobian column has had), the
// damping found from the trust radius, bounds kept by projecting each trial point onto them with
// the parameters that a bound stops taken out of the step, and stop rules that are all relative
// (to the sum of squares, to the parameters, to the angle between the residuals and each column),
// so that the solver's end does not depend on the units of the data. It evaluates through the
// problem's ModelEvaluator, prints nothing and returns its end as a value.
#pragma once

#include <span>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"

namespace rivo {

struct TrustRegionSettings {
  // Both the actual and the predicted relative reduction of the sum of squares at most this.
  double relative_reduction = 1e-15;
  // The trust radius at most this times the scaled norm of the parameters.
  double relative_step = 1e-14;
  // Every free column's |cos| with the residual vector at most this.
  double gradient_cosine = 1e-12;
  int max_iterations = 5000;
};

enum class TrustRegionStop {
  small_reduction,
  small_step,
  orthogonal_gradient,  // also: every free parameter held by a bound
  zero_residual,
  max_iterations,
  no_progress,  // the radius shrank to rounding without a step that lowers the sum
  not_finite_start,
};

struct TrustRegionResult {
  std::vector<double> parameters;  // np values, held parameters as they came in
  double ssr = 0.0;                // in the problem's units, weighted as its residuals are
  TrustRegionStop stop = TrustRegionStop::not_finite_start;
  int iterations = 0;  // Jacobians formed
  int residual_sweeps = 0;
  // Per parameter: the bound its value ends on, or none.
  std::vector<BoundHit> at_bound;

  // Whether the solver stopped on one of its convergence rules.
  [[nodiscard]] bool converged() const {
    return stop == TrustRegionStop::small_reduction || stop == TrustRegionStop::small_step ||
           stop == TrustRegionStop::orthogonal_gradient || stop == TrustRegionStop::zero_residual;
  }
};

// Minimises the problem's (weighted) sum of squares over its free parameters within its bounds,
// from `start` (np values, put into the bounds first), through `model`, which evaluates the
// problem's data. The X slots and constants come from the problem's vars.
[[nodiscard]] TrustRegionResult trust_region_fit(const FitProblem& problem,
                                                 std::span<const double> start,
                                                 ModelEvaluator& model,
                                                 const TrustRegionSettings& settings = {});

namespace trust_region {

// The least-squares solution of A x ~ b by Householder reflections (A rows x cols, column-major,
// rows >= cols; both overwritten). False when A's triangle has a diagonal entry at or below
// 1e-14 times its largest (x untouched).
[[nodiscard]] bool least_squares_solve(std::span<double> a, std::span<double> b, std::size_t rows,
                                       std::size_t cols, std::span<double> x);

}  // namespace trust_region

}  // namespace rivo
