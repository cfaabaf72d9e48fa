// The bounded Nelder-Mead simplex search that improves the start values before the
// Levenberg-Marquardt passes. Every point is clamped into the bounds when it is evaluated, and
// the clamped point is what the simplex keeps. It prints nothing: what the parser printed while
// the search evaluated the model comes back with the result.
#pragma once

#include <span>
#include <string>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {

struct NelderMeadResult {
  double fbest = 0.0;
  int nmiter = 0;          // the iterations begun
  int evaluations = 0;     // the sums of squares evaluated, one sweep each
  bool converged = false;  // the spread of the values met the tolerance (else: maxit ran out)
  std::string printed;     // what the parser printed during the search, in order
};

// x0 and xbest may be the same buffer (the start point is copied into the simplex first); the
// problem's data, layout and bounds are read, its own start values and vars are not. `model`
// evaluates the problem's data.
NelderMeadResult nelder_mead(const FitProblem& problem, std::span<const double> x0,
                             std::span<const double> vars, std::span<const double> step,
                             double ftol, int maxit, std::span<double> xbest,
                             ModelEvaluator& model);

}  // namespace rivo
