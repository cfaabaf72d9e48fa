// The model value of one data point: the prepared equation, evaluated through a cached parser that
// is rebuilt only when the caller asks (iflag = 1), and the parser's column form for whole
// sweeps. This is the parser's cache behind ParserEvaluator (fitting/evaluator.hpp), through
// which the rest of the program evaluates; func point by point is the evaluation every faster
// form must equal bit for bit.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "feq_parser/column_program.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {

// Replaces every occurrence of `name` (two or more characters) in `text` by `letter`, first
// occurrence first; each replacement closes the text up by all but one of the name's characters
// and adds as many trailing blanks, so the length stays. True when at least one occurrence was
// replaced. Throws std::invalid_argument for a name shorter than two characters.
bool replace(std::string_view name, char letter, std::string& text);

// The equation with its names P1..P10, X1..X3 and C1..C3 (as many as the counts say) replaced
// by the parser's letters, as the model function builds its parser from it.
[[nodiscard]] std::string substituted_names(std::string text, int np, int nx, int nc);

class ModelFunctionState;  // the cached parser and its texts

class ModelFunction {
 public:
  // Parser warning and failure lines go to `out`.
  explicit ModelFunction(std::ostream& out);
  ~ModelFunction();
  ModelFunction(const ModelFunction&) = delete;
  ModelFunction& operator=(const ModelFunction&) = delete;
  ModelFunction(ModelFunction&&) noexcept;
  ModelFunction& operator=(ModelFunction&&) noexcept;

  // iflag = 1 rebuilds the parser from `eqn` (names P1..P10, X1..X3, C1..C3 substituted by the
  // parser's letters) before evaluating; any other value evaluates the cached parser. `vars`
  // holds np + nx + nc values (parameters, X values, constants). On return `eqn` holds the text
  // of the last rebuild. The first call must rebuild: a cached call before it throws
  // std::logic_error, as do counts beyond 10 parameters, 3 X values, 3 constants or `vars`.
  double func(int iflag, int nc, int np, int nx, std::string& eqn, std::span<const double> vars);

  // A cached call (iflag other than 1) for a caller that hands in the same, unchanged text as in
  // its previous call, which left that text equal to the last rebuild's: restoring it would be a
  // no-op, so the text is not looked at. The fit's sweeps start with a rebuild and never change
  // the text within a sweep; this saves reading 512 characters per data point.
  double func_same_text(int nc, int np, int nx, std::span<const double> vars);

  // ---- Whole sweeps through the column form (ParserEvaluator makes them) ----

  // The rebuild of func(1, nc, np, nx, eqn, vars), without the evaluation: the same checks, the
  // same lines, `eqn` left as func leaves it. True when the parser now has a column form with
  // the nx X values (positions np + 1 ... np + nx of vars) varying by point; such a parser
  // prints nothing while it evaluates.
  bool rebuild_for_sweep(int nc, int np, int nx, std::string& eqn, std::span<const double> vars);

  // rebuild_for_sweep for a caller that hands in the text of the last rebuild again, with its
  // counts: the text is not looked at (std::logic_error when no rebuild had these counts).
  bool rebuild_again(int nc, int np, int nx, std::span<const double> vars);

  // After a rebuild that returned true: f[i] = the model value at vars with the X values of
  // point i, x[k][i] for X column k + 1 (x holds nx columns of at least f.size() values).
  void evaluate_sweep(std::span<const double> vars, std::span<const std::span<const double>> x,
                      std::span<double> f);

  // The same, returning the sum of (y[i] - f[i])^2 from 0 in point order.
  [[nodiscard]] double evaluate_squares(std::span<const double> vars,
                                        std::span<const std::span<const double>> x,
                                        std::span<const double> y, std::span<double> f);

  // After a rebuild that returned true: the values at `points` points with parameter
  // indices[k] (0-based) set to plus[k] and to minus[k], handed block by block to `take` (see
  // ColumnProgram::evaluate_perturbed). Only the operations that read the parameter run twice.
  void evaluate_perturbed(std::span<const double> vars, std::span<const std::span<const double>> x,
                          std::size_t points, std::span<const std::size_t> indices,
                          std::span<const double> plus, std::span<const double> minus,
                          const ColumnProgram::PerturbedBlock& take);

  // fix_columns(true): from the next sweep on, the X columns handed to the sweeps keep their
  // values at their addresses, so only that sweep compares them with the values its tables of
  // distinct values were made from; false: every sweep compares them again.
  void fix_columns(bool fixed);

  // Whether the last rebuild was from this text with these counts: a rebuild now would build
  // the same parser and only write its construction lines again.
  [[nodiscard]] bool built_from(int nc, int np, int nx, std::string_view eqn) const;

  // The text the cached parser was built from (the equation after the name substitution); empty
  // before the first rebuild.
  [[nodiscard]] std::string_view substituted_equation() const;

  // The column form of the last rebuild, whose plan is that of its last sweep; null before the
  // first rebuild and when the parser has none.
  [[nodiscard]] const ColumnProgram* column_form() const;

 private:
  std::ostream* out_;
  std::unique_ptr<ModelFunctionState> state_;
};

}  // namespace rivo
