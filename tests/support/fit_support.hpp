// Shared pieces of the fitting tests: hand-written models and their evaluators (the program's own
// evaluator interface, so the fit runs all its code but the parser), a recording evaluator, a
// data set holder whose problem the driver's set-up builds, and a fit runner that captures the
// printed log.
#pragma once

#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "support/fit_fixture.hpp"
#include "support/text.hpp"
#include "util/math_functions.hpp"

namespace rivo::testing {

// A model written by hand: f(vars, np) with vars = (P1..Pnp, X1..Xnx, C1..Cnc).
struct HandModel {
  std::function<double(std::span<const double> v, int np)> f;
};

// P2*X1/(X1+P1), evaluated as the parser does: (P2*X1)/(X1+P1).
inline HandModel michaelis_menten() {
  return {[](std::span<const double> v, int np) { return v[1] * v[np] / (v[np] + v[0]); }};
}

// P2*(X1^P3)/(X1^P3+P1^P3), with the program's pow.
inline HandModel hill() {
  return {[](std::span<const double> v, int np) {
    const double xn = math::pow(v[np], v[2]);
    return v[1] * xn / (xn + math::pow(v[0], v[2]));
  }};
}

// (P2*X1/(C1+X2/P3))/(X1+P1).
inline HandModel noncompetitive() {
  return {[](std::span<const double> v, int np) {
    return (v[1] * v[np] / (v[np + 2] + v[np + 1] / v[2])) / (v[np] + v[0]);
  }};
}

using HandFormula = std::function<double(std::span<const double>)>;

// The hand-written model on the problem's data, as the program evaluates any model.
[[nodiscard]] inline FormulaEvaluator<HandFormula> hand_evaluator(const FitProblem& data,
                                                                  HandModel model) {
  const int np = data.layout.np;
  return FormulaEvaluator<HandFormula>(
      data, [f = std::move(model.f), np](std::span<const double> v) { return f(v, np); });
}

// A hand-written model that records what it is asked: the kind of every sweep with the
// parameters it was made at, and every evaluation vector the model was evaluated at, in order.
class RecordingEvaluator final : public ModelEvaluator {
 public:
  enum class Sweep { value, values, squares, central };

  RecordingEvaluator(const FitProblem& data, HandModel model)
      : ModelEvaluator(data.layout, &data),
        inner_(data,
               [this, f = std::move(model.f), np = data.layout.np](std::span<const double> v) {
                 calls.emplace_back(v.begin(), v.end());
                 return f(v, np);
               }) {}

  [[nodiscard]] std::string take_printed() override { return {}; }

  std::vector<Sweep> sweeps;
  std::vector<std::vector<double>> parameters;  // at the start of each sweep
  std::vector<std::vector<double>> calls;

 private:
  void record(Sweep kind, std::span<const double> vars) {
    sweeps.push_back(kind);
    parameters.emplace_back(vars.begin(), vars.begin() + layout().np);
  }
  double value_at(std::span<const double> vars) override {
    record(Sweep::value, vars);
    return inner_.value(vars);
  }
  void sweep(std::span<double> vars, std::span<double> f,
             std::vector<std::string>* printed_at) override {
    record(Sweep::values, vars);
    inner_.values(vars, f, printed_at);
  }
  double sweep_squares(std::span<double> vars, std::span<const double> y,
                       std::span<double> f) override {
    record(Sweep::squares, vars);
    return inner_.squares(vars, y, f);
  }
  void sweep_central(std::span<double> vars, std::span<const double> plus,
                     std::span<const double> minus, const PerturbedBlock& take) override {
    record(Sweep::central, vars);
    inner_.central(vars, plus, minus, take);
  }

  FormulaEvaluator<HandFormula> inner_;
};

// The central differences of one sweep, parameter after parameter: plus[k * points + i] and
// minus[k * points + i] for parameter k at point i.
struct CentralValues {
  std::vector<double> plus, minus;
};

[[nodiscard]] inline CentralValues central_values(ModelEvaluator& model, std::span<double> vars,
                                                  std::span<const double> plus,
                                                  std::span<const double> minus) {
  const std::size_t n = model.points();
  const auto size = n * static_cast<std::size_t>(model.layout().np);
  CentralValues values{std::vector<double>(size), std::vector<double>(size)};
  model.central(vars, plus, minus,
                [&](std::size_t k, std::size_t first, std::span<const double> fplus,
                    std::span<const double> fminus) {
                  for (std::size_t j = 0; j < fplus.size(); ++j) {
                    values.plus[k * n + first + j] = fplus[j];
                    values.minus[k * n + first + j] = fminus[j];
                  }
                });
  return values;
}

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

  // The set-up's problem for catalogue model `model` (what its trial build printed into
  // `printed` when given); with model 0 the equation is "Y=P1", which the hand-written models
  // never read.
  [[nodiscard]] FitProblem fit_problem(int model = 0, std::string* printed = nullptr) const {
    return set_up({model, model == 0 ? "Y=P1" : "", {np, nx, 1}, x1, x2, y, start, lower, upper},
                  printed);
  }
  [[nodiscard]] std::vector<double> vars() const { return fit_problem().vars; }
};

struct FitRun {
  FitResult result;
  std::vector<double> vars;   // on return: the final parameters first
  std::vector<double> start;  // the start-value buffer after the simplex
  std::vector<std::string> lines;
  std::string eqn;  // the problem's equation text on return
};

// The fit of a set-up problem through the evaluator `make(problem)` makes for it; the printed
// log in `lines`.
template <class MakeEvaluator>
FitRun run_fit_with(FitProblem fit, MakeEvaluator make) {
  FitRun run;
  auto model = make(fit);
  run.result = levenberg_marquardt(fit, model);
  std::ostringstream out;
  print_iteration_log(out, run.result);
  run.vars = fit.vars;
  run.start.assign(fit.start.begin(), fit.start.end());
  run.lines = split_lines(out.str());
  run.eqn = fit.eqn;
  return run;
}

// The fit of the problem through a hand-written model.
inline FitRun run_fit(const Problem& problem, const HandModel& model) {
  return run_fit_with(problem.fit_problem(),
                      [&](const FitProblem& fit) { return hand_evaluator(fit, model); });
}

}  // namespace rivo::testing
