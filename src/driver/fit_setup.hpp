// The fit set-up: the data hand-over from the import buffers, the evaluation vector, the sort by
// X1, the model's equation prepared for the parser, its first build and the set-up report.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "data_input/data_import.hpp"
#include "fitting/fit_problem.hpp"
#include "util/console.hpp"

namespace rivo {

// The model's equation text (model 1 to 6), blank-padded to 512 characters.
[[nodiscard]] std::string funchar(int model);

// The equation as the set-up prepares it for its report and the parser: cut or blank-padded to
// 512 characters, every blank and control character removed, upper case.
[[nodiscard]] std::string prepared_equation(std::string_view text);

// Rewrites every function name of the equation (COS, SIN, ..., ATAN) into a blank and the
// parser's one-letter code, blank-padded to the name's length, so the text keeps its length.
void replace_function_names(std::string& eqn);

// The data hand-over after the confirmation: the columns the model uses, zeros for the others.
// A column count other than 1, 2 or 3 stops the program ("X12 ERROR!").
[[nodiscard]] FitProblem hand_over(const ImportResult& data);

// What the set-up report shows besides the problem: the equation as its line shows it (before
// the function names are rewritten), what the parser printed at the trial build and evaluation,
// and the fatal stop of a trial that met an unreadable number text.
struct SetupReport {
  std::string equation;
  std::string printed;
  std::optional<FatalStop> stop;
};

// Lays out vars, sorts the data, prepares the equation and makes the trial: the first build of
// the model's parser and one evaluation at vars (its value into ycalc(1)). Prints nothing; a
// stop of the sort propagates, a stop of the trial is kept in the report.
[[nodiscard]] SetupReport fit_setup(FitProblem& problem);

// The set-up report: its lines up to the model equation, the parser's lines, and the rest
// (bounds, counts) unless the trial stopped.
void print_setup(std::ostream& out, const FitProblem& problem, const SetupReport& setup);

// The fit problem of a confirmed import, built once: the hand-over and the set-up, its report
// not printed (a stop of its trial is raised). The benchmark and the tests take their problems
// from here.
[[nodiscard]] FitProblem set_up_fit(const ImportResult& data);

}  // namespace rivo
