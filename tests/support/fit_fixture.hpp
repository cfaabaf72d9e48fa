// The fit fixture of the fitting and report tests, built through the driver's own set-up: the
// evaluation vector, the zero columns, the bounds and mask, the sort by X1 and the prepared
// equation are whatever a run hands the fit, so no test keeps a copy of that layout.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "support/text.hpp"

namespace rivo::testing {

// What a data file gives one fit: the model (a catalogue number, or 0 with an equation of the
// test's own, as the batch tool's --equation gives it), the counts, the start values and
// bounds (at most ten each) and the data columns (x2 empty: a column of zeros).
struct FitData {
  int model = 0;
  std::string equation;
  VarsLayout layout{0, 1, 1};
  std::vector<double> x1, x2, y;
  std::vector<double> start, lower, upper;
};

// The problem a run builds from these data: the import's hand-over, the equation of the test's
// own, and the set-up with its trial build (its report not printed; what the parser printed at
// the trial into `printed` when given).
[[nodiscard]] inline FitProblem set_up(const FitData& d, std::string* printed = nullptr) {
  ImportResult data;
  data.status = ImportStatus::imported;
  data.model = d.model;
  data.np = d.layout.np;
  data.nx = d.layout.nx;
  data.nc = d.layout.nc;
  data.ndata = static_cast<int>(d.y.size());
  std::copy(d.x1.begin(), d.x1.end(), data.x1.begin());
  std::copy(d.x2.begin(), d.x2.end(), data.x2.begin());
  std::copy(d.y.begin(), d.y.end(), data.y.begin());
  std::copy(d.start.begin(), d.start.end(), data.start.begin());
  std::copy(d.lower.begin(), d.lower.end(), data.lower.begin());
  std::copy(d.upper.begin(), d.upper.end(), data.upper.begin());

  FitProblem problem = hand_over(data);
  problem.equation = d.equation;
  const SetupReport setup = fit_setup(problem);
  if (setup.stop) throw *setup.stop;
  if (printed != nullptr) *printed = setup.printed;
  return problem;
}

// The report tests' fit: an equation of the test's own with its parameters at the given values,
// every one free, and X1 (X2 when given) and Y, as the set-up leaves them; `model` evaluates the
// problem's equation on its data.
struct FitFixture {
  FitProblem problem;
  ParserEvaluator model;

  FitFixture(std::string_view equation, std::vector<double> params, std::vector<double> x1,
             std::vector<double> y, std::vector<double> x2 = {})
      : problem(fixture_problem(equation, std::move(params), std::move(x1), std::move(y),
                                std::move(x2))),
        model(problem) {}

 private:
  [[nodiscard]] static FitProblem fixture_problem(std::string_view equation,
                                                  std::vector<double> params,
                                                  std::vector<double> x1, std::vector<double> y,
                                                  std::vector<double> x2) {
    const std::vector<double> lower(params.size(), -1e10), upper(params.size(), 1e10);
    const VarsLayout layout{static_cast<int>(params.size()), x2.empty() ? 1 : 2, 1};
    return set_up({.equation = std::string(equation),
                   .layout = layout,
                   .x1 = std::move(x1),
                   .x2 = std::move(x2),
                   .y = std::move(y),
                   .start = std::move(params),
                   .lower = lower,
                   .upper = upper});
  }
};

}  // namespace rivo::testing
