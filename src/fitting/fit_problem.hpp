// One fit as one value: the data columns, the evaluation vector's layout, the bounds and mask,
// and the prepared equation that defines the model function; with the start values, the
// evaluation vector and the fitted values that the fit and the reports work on. The fit's set-up
// builds it once; the sweeps, the simplex, the iteration and the reports all take it whole.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

// The equation's names and the parser's letters: position k of the evaluation vector is letter k
// of `indepvars` (parameters first, then X values, then constants). The catalogue uses P1 to P4;
// an equation of the user's own may use all ten parameter slots.
inline constexpr std::array<std::string_view, parameter_slots> pchar{"P1", "P2", "P3", "P4", "P5",
                                                                     "P6", "P7", "P8", "P9", "P10"};
inline constexpr std::array<std::string_view, max_x_columns> xchar{"X1", "X2", "X3"};
inline constexpr std::array<std::string_view, max_constants> cchar{"C1", "C2", "C3"};
inline constexpr std::string_view indepvars = "abcdefghijklmnop";

// The values of C1, C2 and C3 in every evaluation vector.
inline constexpr std::array<double, max_constants> constant_values{1.0, 2.0, 3.0};

struct FitProblem {
  int model = 0;  // the catalogue's model number, 1 to 6
  std::string modelname;
  VarsLayout layout;
  int ndata = 0;
  std::vector<double> x1, x2, x3, y1;  // ndata each; only the first nx X columns are used
  MaskBounds bounds;
  std::string eqn;       // the prepared equation the model is parsed from, text_length long
  std::string equation;  // the equation as written; empty: the catalogue's of `model`
  // The units the user gave for an equation's parameters (--units), one entry per parameter
  // named; empty when none were given.
  std::vector<std::optional<UnitPowers>> given_units;
  // The parameters' names for the final report lines (the batch tool's --names or a named
  // equation); empty: P(1), P(2), ... as the interactive program prints them.
  std::vector<std::string> labels;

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

}  // namespace rivo
