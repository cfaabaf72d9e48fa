// The fit set-up: the data hand-over from the import buffers, the evaluation vector, the sort by
// X1, the model's equation prepared for the parser, its first build and the set-up report.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "data_input/data_import.hpp"
#include "fitting/bounds.hpp"
#include "fitting/model_function.hpp"
#include "fitting/residuals.hpp"

namespace rivo {

// The model's equation text (model 1 to 6), blank-padded to 512 characters.
[[nodiscard]] std::string funchar(int model);

// The equation as the set-up prepares it for its report and the parser: cut or blank-padded to
// 512 characters, every blank and control character removed, upper case.
[[nodiscard]] std::string prepared_equation(std::string_view text);

// Rewrites every function name of the equation (COS, SIN, ..., ATAN) into a blank and the
// parser's one-letter code, blank-padded to the name's length, so the text keeps its length.
void replace_function_names(std::string& eqn);

// One fit problem, owned by the run from the hand-over to the end of the reports.
struct FitProblem {
  int model = 0;
  std::string modelname;
  int np = 0;
  int nx = 0;
  int nc = 0;
  int ndata = 0;
  std::vector<double> x1, x2, x3, y1;           // ndata each; sorted by x1 after the set-up
  std::array<double, parameter_slots> start{};  // the data file's start values
  MaskBounds bounds;
  std::vector<double> vars;   // P1..Pnp, X1..Xnx, C1..Cnc
  std::vector<double> ycalc;  // ndata fitted values
  std::string eqn;            // the prepared equation, 512 characters
  std::string equation;       // the equation as written; empty: the catalogue's of `model`

  [[nodiscard]] DataColumns columns() const { return DataColumns{x1, x2, x3, y1}; }
};

// The data hand-over after the confirmation: the columns the model uses, zeros for the others.
// A column count other than 1, 2 or 3 stops the program ("X12 ERROR!").
[[nodiscard]] FitProblem hand_over(const ImportResult& data);

// Lays out vars, sorts the data, prepares the equation, builds the parser (the value goes into
// ycalc(1)) and prints the set-up report on `out`.
void fit_setup(std::ostream& out, FitProblem& problem, ModelFunction& model);

}  // namespace rivo
