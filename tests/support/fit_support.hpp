// Shared pieces of the fitting tests: hand-written models with func's signature, a data set
// holder that lays out vars as the program does, and a fit runner that captures the log lines.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/residuals.hpp"
#include "support/text.hpp"

namespace rivo::testing {

// A model written by hand: f(vars) with vars = (P1..Pnp, X1..Xnx, C1..Cnc).
struct HandModel {
  std::function<double(std::span<const double> v, int np)> f;
  double operator()(int, int, int np, int, std::string&, std::span<const double> v) const {
    return f(v, np);
  }
};

// P2*X1/(X1+P1), evaluated as the parser does: (P2*X1)/(X1+P1).
inline HandModel michaelis_menten() {
  return {[](std::span<const double> v, int np) { return v[1] * v[np] / (v[np] + v[0]); }};
}

// P2*(X1^P3)/(X1^P3+P1^P3).
inline HandModel hill() {
  return {[](std::span<const double> v, int np) {
    const double xn = std::pow(v[np], v[2]);
    return v[1] * xn / (xn + std::pow(v[0], v[2]));
  }};
}

// (P2*X1/(C1+X2/P3))/(X1+P1).
inline HandModel noncompetitive() {
  return {[](std::span<const double> v, int np) {
    return (v[1] * v[np] / (v[np + 2] + v[np + 1] / v[2])) / (v[np] + v[0]);
  }};
}

// Records every vars vector it is called with, and the iflag of the call.
struct RecordingModel {
  HandModel inner;
  std::vector<int> iflags;
  std::vector<std::vector<double>> calls;
  double operator()(int iflag, int nc, int np, int nx, std::string& eqn,
                    std::span<const double> v) {
    iflags.push_back(iflag);
    calls.emplace_back(v.begin(), v.end());
    return inner(iflag, nc, np, nx, eqn, v);
  }
};

// The columns and counts the sweeps read, with a blank equation (hand-written models ignore it).
[[nodiscard]] inline FitProblem sweep_problem(std::vector<double> x1, std::vector<double> x2,
                                              std::vector<double> x3, std::vector<double> y,
                                              int ndata, VarsLayout layout) {
  FitProblem problem;
  problem.layout = layout;
  problem.ndata = ndata;
  problem.x1 = std::move(x1);
  problem.x2 = std::move(x2);
  problem.x3 = std::move(x3);
  problem.y1 = std::move(y);
  problem.eqn = std::string(text_length, ' ');
  return problem;
}

// A fit problem laid out as the program lays it out: vars = start values, zero X slots, then
// the constants 1, 2, 3.
struct Problem {
  int np = 0;
  int nx = 1;
  int nc = 1;
  std::vector<double> x1, x2, x3, y;
  std::vector<double> start;  // ten slots, as the data file's buffer
  std::vector<double> lower, upper;

  Problem(int np_, int nx_, std::vector<double> x1_, std::vector<double> x2_,
          std::vector<double> y_, std::vector<double> start_, std::vector<double> lower_,
          std::vector<double> upper_)
      : np(np_),
        nx(nx_),
        x1(std::move(x1_)),
        x2(std::move(x2_)),
        y(std::move(y_)),
        start(std::move(start_)),
        lower(std::move(lower_)),
        upper(std::move(upper_)) {
    if (x2.empty()) x2.assign(x1.size(), 0.0);
    x3.assign(x1.size(), 0.0);
    start.resize(10, 0.0);
  }

  [[nodiscard]] int ndata() const { return static_cast<int>(x1.size()); }
  [[nodiscard]] std::vector<double> vars() const {
    std::vector<double> v(start.begin(), start.begin() + np);
    v.resize(static_cast<std::size_t>(np + nx), 0.0);
    const double constants[] = {1.0, 2.0, 3.0};
    for (int k = 0; k < nc; ++k) v.push_back(constants[k]);
    return v;
  }
  [[nodiscard]] MaskBounds bounds() const { return make_mask_bounds(lower, upper, np); }
  // The whole problem: these columns and bounds, vars() and the start-value buffer.
  [[nodiscard]] FitProblem fit_problem() const {
    FitProblem problem = sweep_problem(x1, x2, x3, y, ndata(), {np, nx, nc});
    problem.bounds = bounds();
    problem.vars = vars();
    std::copy_n(start.begin(), parameter_slots, problem.start.begin());
    return problem;
  }
};

struct FitRun {
  FitResult result;
  std::vector<double> vars;   // on return: the final parameters first
  std::vector<double> start;  // the start-value buffer after the simplex
  std::vector<std::string> lines;
};

template <ModelCallable M>
FitRun run_fit(const Problem& problem, M& model) {
  FitRun run;
  FitProblem fit = problem.fit_problem();
  std::ostringstream out;
  run.result = levenberg_marquardt(out, fit, model);
  run.vars = fit.vars;
  run.start.assign(fit.start.begin(), fit.start.end());
  run.lines = split_lines(out.str());
  return run;
}

}  // namespace rivo::testing
