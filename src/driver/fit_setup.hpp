// The fit set-up: the data hand-over from the import buffers, the evaluation vector, the sort by
// X1, the model's equation prepared for the parser, its first build and the set-up report.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "data_input/data_import.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"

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

// Lays out vars, sorts the data, prepares the equation, builds the parser (the value goes into
// ycalc(1)) and prints the set-up report on `out`.
void fit_setup(std::ostream& out, FitProblem& problem, ModelFunction& model);

// The fit problem of a confirmed import, built once: the hand-over and the set-up with its
// report. The run, the benchmark and the tests all take their problems from here.
[[nodiscard]] FitProblem set_up_fit(std::ostream& out, const ImportResult& data,
                                    ModelFunction& model);

}  // namespace rivo
