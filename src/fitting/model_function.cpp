// The model function: one cached parser per run, rebuilt from the prepared equation when the
// caller asks, and evaluated for each data point without any text work, copy or allocation.
#include "fitting/model_function.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "feq_parser/equation_parser.hpp"
#include "util/text.hpp"

namespace rivo {

bool replace(std::string_view name, char letter, std::string& text) {
  if (name.size() < 2) throw std::invalid_argument("replace: the name must have two characters");
  bool found = false;
  for (;;) {
    const std::string_view used = trimmed(text);
    const std::size_t at = used.find(name);
    if (at == std::string_view::npos) break;
    text.replace(at, name.size(), 1, letter);
    text.append(name.size() - 1, ' ');
    found = true;
  }
  return found;
}

class ModelFunctionState {
 public:
  Equationparser fsave;
  bool parser_built = false;
  std::string eqncharp;     // the caller's text at the last rebuild
  std::string eqncharsave;  // the same after the name substitution
  // The counts of the last rebuild and the lines its construction wrote. A rebuild from the same
  // text and counts would build an identical parser and write the same lines, so it only writes
  // the lines again: the fit's sweeps rebuild every few dozen points with the same equation.
  int np = -1;
  int nx = -1;
  int nc = -1;
  std::string construction_lines;
  // The column form of the parser for the counts of the last rebuild, when it has one.
  std::optional<ColumnProgram> columns;
  std::array<const double*, indepvars.size()> column_pointers{};  // X column k at np + k
  bool columns_fixed = false;                                     // fix_columns(true) holds
};

ModelFunction::ModelFunction(std::ostream& out)
    : out_(&out), state_(std::make_unique<ModelFunctionState>()) {}
ModelFunction::~ModelFunction() = default;
ModelFunction::ModelFunction(ModelFunction&&) noexcept = default;
ModelFunction& ModelFunction::operator=(ModelFunction&&) noexcept = default;

std::string_view ModelFunction::substituted_equation() const { return state_->eqncharsave; }

bool ModelFunction::built_from(int nc, int np, int nx, std::string_view eqn) const {
  const ModelFunctionState& st = *state_;
  return st.parser_built && np == st.np && nx == st.nx && nc == st.nc && eqn == st.eqncharp;
}

const ColumnProgram* ModelFunction::column_form() const {
  return state_->columns ? &*state_->columns : nullptr;
}

void ModelFunction::fix_columns(bool fixed) {
  state_->columns_fixed = fixed;
  if (state_->columns) state_->columns->fix_columns(fixed);
}

std::string substituted_names(std::string text, int np, int nx, int nc) {
  // "P10" holds "P1", so it goes first; every other name is substituted in order.
  constexpr int last = static_cast<int>(pchar.size()) - 1;
  if (np > last) replace(pchar[last], indepvars[last], text);
  for (int k = 0; k < std::min(np, last); ++k) replace(pchar[k], indepvars[k], text);
  for (int k = 0; k < nx; ++k) replace(xchar[k], indepvars[np + k], text);
  for (int k = 0; k < nc; ++k) replace(cchar[k], indepvars[np + nx + k], text);
  return text;
}

namespace {

void rebuild(ModelFunctionState& st, int nc, int np, int nx, const std::string& eqn,
             std::ostream& out) {
  if (np < 0 || np > static_cast<int>(pchar.size()) || nx < 0 || nx > 3 || nc < 0 || nc > 3) {
    throw std::invalid_argument("func: at most 10 parameters, 3 X values and 3 constants");
  }
  if (st.parser_built && np == st.np && nx == st.nx && nc == st.nc && eqn == st.eqncharp) {
    // Most constructions write nothing, and writing no characters leaves the stream as it is.
    if (!st.construction_lines.empty()) out << st.construction_lines;
    return;
  }
  st.np = st.nx = st.nc = -1;  // nothing to reuse until this rebuild is complete

  st.eqncharp = eqn;
  st.eqncharsave = substituted_names(eqn, np, nx, nc);

  if (st.parser_built) st.fsave.destruct_equationparser();
  std::ostringstream lines;
  const auto total = static_cast<std::size_t>(np + nx + nc);
  st.fsave = construct_equationparser(st.eqncharsave, indepvars.substr(0, total), lines);
  st.parser_built = true;
  std::uint64_t varying = 0;
  for (int k = 0; k < nx; ++k) varying |= std::uint64_t{1} << (np + k);
  st.columns = ColumnProgram::compile(st.fsave.program(), varying);
  st.column_pointers.fill(nullptr);
  if (st.columns) st.columns->fix_columns(st.columns_fixed);
  st.construction_lines = std::move(lines).str();
  out << st.construction_lines;
  st.np = np;
  st.nx = nx;
  st.nc = nc;
}

}  // namespace

double ModelFunction::func(int iflag, int nc, int np, int nx, std::string& eqn,
                           std::span<const double> vars) {
  ModelFunctionState& st = *state_;
  const int total = np + nx + nc;
  if (total < 0 || static_cast<std::size_t>(total) > vars.size()) {
    throw std::invalid_argument("func: fewer values than np + nx + nc");
  }
  if (iflag == 1) {
    rebuild(st, nc, np, nx, eqn, *out_);
  } else if (!st.parser_built) {
    throw std::logic_error("func: the first call must rebuild the parser (iflag = 1)");
  }
  const double result =
      st.fsave.evaluate_real64(vars.first(static_cast<std::size_t>(total)), *out_);
  // Callers hand in the rebuild's text again, so the text is only compared (an exact check
  // has to look at all its characters) and copied when a caller handed in something else.
  if (eqn != st.eqncharp) eqn = st.eqncharp;
  return result;
}

double ModelFunction::func_same_text(int nc, int np, int nx, std::span<const double> vars) {
  ModelFunctionState& st = *state_;
  const int total = np + nx + nc;
  if (total < 0 || static_cast<std::size_t>(total) > vars.size()) {
    throw std::invalid_argument("func: fewer values than np + nx + nc");
  }
  if (!st.parser_built) {
    throw std::logic_error("func: the first call must rebuild the parser (iflag = 1)");
  }
  return st.fsave.evaluate_real64(vars.first(static_cast<std::size_t>(total)), *out_);
}

namespace {

void check_counts(int nc, int np, int nx, std::span<const double> vars) {
  const int total = np + nx + nc;
  if (total < 0 || static_cast<std::size_t>(total) > vars.size()) {
    throw std::invalid_argument("func: fewer values than np + nx + nc");
  }
}

// The X columns at their positions of the evaluation vector, for the column form.
std::span<const double* const> place_columns(ModelFunctionState& st,
                                             std::span<const std::span<const double>> x,
                                             std::size_t points) {
  if (!st.columns) throw std::logic_error("func: no column form after the last rebuild");
  if (x.size() != static_cast<std::size_t>(st.nx)) {
    throw std::invalid_argument("func: one column per X value");
  }
  // Only the X slots of these counts hold columns (the others were cleared by the rebuild).
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k].size() < points) throw std::invalid_argument("func: an X column is too short");
    st.column_pointers[static_cast<std::size_t>(st.np) + k] = x[k].data();
  }
  return st.column_pointers;
}

}  // namespace

bool ModelFunction::rebuild_for_sweep(int nc, int np, int nx, std::string& eqn,
                                      std::span<const double> vars) {
  ModelFunctionState& st = *state_;
  check_counts(nc, np, nx, vars);
  // A rebuild leaves the text it was given as its own, so `eqn` already holds the rebuild's text.
  rebuild(st, nc, np, nx, eqn, *out_);
  return st.columns.has_value();
}

bool ModelFunction::rebuild_again(int nc, int np, int nx, std::span<const double> vars) {
  ModelFunctionState& st = *state_;
  check_counts(nc, np, nx, vars);
  if (!st.parser_built || np != st.np || nx != st.nx || nc != st.nc) {
    throw std::logic_error("func: no rebuild with these counts to repeat");
  }
  if (!st.construction_lines.empty()) *out_ << st.construction_lines;
  return st.columns.has_value();
}

void ModelFunction::evaluate_sweep(std::span<const double> vars,
                                   std::span<const std::span<const double>> x,
                                   std::span<double> f) {
  ModelFunctionState& st = *state_;
  const std::span<const double* const> columns = place_columns(st, x, f.size());
  st.columns->evaluate(vars.first(static_cast<std::size_t>(st.np + st.nx + st.nc)), columns, f);
}

double ModelFunction::evaluate_squares(std::span<const double> vars,
                                       std::span<const std::span<const double>> x,
                                       std::span<const double> y, std::span<double> f) {
  ModelFunctionState& st = *state_;
  if (y.size() < f.size()) throw std::invalid_argument("func: fewer Y values than points");
  const std::span<const double* const> columns = place_columns(st, x, f.size());
  return st.columns->evaluate_squares(vars.first(static_cast<std::size_t>(st.np + st.nx + st.nc)),
                                      columns, y, f);
}

void ModelFunction::evaluate_perturbed(std::span<const double> vars,
                                       std::span<const std::span<const double>> x,
                                       std::size_t points, std::span<const std::size_t> indices,
                                       std::span<const double> plus, std::span<const double> minus,
                                       const ColumnProgram::PerturbedBlock& take) {
  ModelFunctionState& st = *state_;
  const std::span<const double* const> columns = place_columns(st, x, points);
  for (const std::size_t k : indices) {
    if (k >= static_cast<std::size_t>(st.np)) {
      throw std::invalid_argument("func: only a parameter is perturbed");
    }
  }
  st.columns->evaluate_perturbed(vars.first(static_cast<std::size_t>(st.np + st.nx + st.nc)),
                                 columns, points, indices, plus, minus, take);
}

}  // namespace rivo
