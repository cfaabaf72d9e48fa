// Shared pieces of the fitting tests: hand-written models with func's signature, a data set
// holder whose problem the driver's set-up builds, and a fit runner that captures the log lines.
#pragma once

#include <cmath>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/residuals.hpp"
#include "support/fit_fixture.hpp"
#include "support/text.hpp"
#include "util/null_stream.hpp"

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

// A fit's data, start values and bounds, with one X column or two; the problem is the one the
// driver's set-up builds from them (sorted by X1, vars laid out, the equation prepared).
struct Problem {
  int np = 0;
  int nx = 1;
  std::vector<double> x1, x2, y;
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
    start.resize(parameter_slots, 0.0);
  }

  // The set-up's problem for catalogue model `model`, whose first parser build goes into
  // `parser`; with model 0 the equation is "Y=P1", which the hand-written models never read.
  [[nodiscard]] FitProblem fit_problem(ModelFunction& parser, int model = 0) const {
    return set_up({model, model == 0 ? "Y=P1" : "", {np, nx, 1}, x1, x2, y, start, lower, upper},
                  parser);
  }
  // The same for a hand-written model, with a parser of its own.
  [[nodiscard]] FitProblem fit_problem() const {
    NullStream parser_lines;
    ModelFunction parser(parser_lines);
    return fit_problem(parser);
  }
  [[nodiscard]] std::vector<double> vars() const { return fit_problem().vars; }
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
