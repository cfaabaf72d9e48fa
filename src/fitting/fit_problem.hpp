// One fit as one value: the data columns, the evaluation vector's layout, the bounds and mask,
// and the prepared equation that defines the model function; with the start values, the
// evaluation vector and the fitted values that the fit and the reports work on. The fit's set-up
// builds it once; the sweeps, the simplex, the iteration and the reports all take it whole.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/unit_scale.hpp"
#include "fitting/weights.hpp"
#include "util/limits.hpp"

namespace rivo {

// The evaluation vector: np parameters, then nx X values, then nc constants (P1..Pnp, X1..Xnx,
// C1..Cnc), which the parser sees as the letters a, b, c, ... in that order.
struct VarsLayout {
  int np = 0;
  int nx = 0;
  int nc = 0;

  [[nodiscard]] int total() const { return np + nx + nc; }
  // The sweeps keep their working copy of vars on the stack, so the counts must fit its slots.
  void require_slots() const {
    if (np < 0 || np > parameter_slots || nx < 1 || nx > max_x_columns || nc < 0 ||
        nc > max_constants) {
      throw std::length_error("evaluation vector counts out of range");
    }
  }
};

// The values of C1, C2 and C3 in every evaluation vector.
inline constexpr std::array<double, max_constants> constant_values{1.0, 2.0, 3.0};

struct FitProblem {
  int model = 0;  // the catalogue's model number, 1 to 6
  std::string modelname;
  VarsLayout layout;
  int ndata = 0;
  std::vector<double> x1, x2, x3, y1;  // ndata each; only the first nx X columns are used
  MaskBounds bounds;
  std::string eqn;       // the prepared equation handed to func, text_length characters
  std::string equation;  // the equation as written; empty: the catalogue's of `model`

  std::array<double, parameter_slots> start{};  // the data file's start values
  std::vector<double> vars;                     // the evaluation vector
  std::vector<double> ycalc;                    // ndata fitted values
  // The powers of two the data, start values, bounds and parameters carry against the file's
  // units (all 0: the file's units); the iteration's log prints its sums of squares back in them.
  UnitScale scale;
  // A weighted fit: w(i) of each data point, ndata values in the problem's units, which follow
  // the data through the sort. Empty for an unweighted fit, which then runs exactly the
  // unweighted operations.
  Weighting weighting = Weighting::none;
  std::vector<double> weights;

  [[nodiscard]] bool weighted() const { return !weights.empty(); }
};

// The residual of point i, weighted by the square root of its weight when the fit is weighted:
// every sweep forms it this one way, so the fit, its uncertainty and its statistics agree.
inline double weighted_residual(const FitProblem& problem, std::size_t i, double f) {
  const double e = problem.y1[i] - f;
  return problem.weighted() ? e * std::sqrt(problem.weights[i]) : e;
}

// The X values of data point i (0-based) into their slots of an evaluation vector, after the np
// parameters; slots of X columns the model does not have keep their values.
inline void set_point(const FitProblem& problem, std::size_t i, std::span<double> w) {
  const auto base = static_cast<std::size_t>(problem.layout.np);
  const int nx = problem.layout.nx;
  w[base] = problem.x1[i];
  if (nx >= 2) w[base + 1] = problem.x2[i];
  if (nx == 3) w[base + 2] = problem.x3[i];
}

}  // namespace rivo
