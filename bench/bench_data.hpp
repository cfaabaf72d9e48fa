// The benchmarks' data sets, taken in as the program takes them: the import, the hand-over and
// the fit set-up (sort by X1, the prepared equation, the trial build), their reports not printed.
// RIVO_BENCH_DATA_DIR is the bench/data folder.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "util/text.hpp"

namespace rivo::bench {

[[nodiscard]] inline FitProblem load(const std::string& name) {
  std::ostringstream import_lines;
  const ImportResult data = data_import(import_lines, padded(name, 200), RIVO_BENCH_DATA_DIR);
  if (data.status != ImportStatus::imported) {
    throw std::runtime_error("cannot import " + name + ": " + import_lines.str());
  }
  return set_up_fit(data);
}

// The same, fitted with an equation of the user's instead of the file's model.
[[nodiscard]] inline FitProblem load(const std::string& name, const std::string& equation) {
  std::ostringstream import_lines;
  const ImportResult data = data_import(import_lines, padded(name, 200), RIVO_BENCH_DATA_DIR);
  if (data.status != ImportStatus::imported) {
    throw std::runtime_error("cannot import " + name + ": " + import_lines.str());
  }
  FitProblem problem = hand_over(data);
  problem.equation = equation;
  const SetupReport report = fit_setup(problem);
  if (report.stop) throw std::runtime_error("the trial of " + equation + " stopped");
  return problem;
}

}  // namespace rivo::bench
