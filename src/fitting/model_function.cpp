// The model function: one cached parser per run, rebuilt from the prepared equation when the
// caller asks, and evaluated for each data point without any text work, copy or allocation.
#include "fitting/model_function.hpp"

#include <algorithm>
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
};

ModelFunction::ModelFunction(std::ostream& out)
    : out_(&out), state_(std::make_unique<ModelFunctionState>()) {}
ModelFunction::~ModelFunction() = default;
ModelFunction::ModelFunction(ModelFunction&&) noexcept = default;
ModelFunction& ModelFunction::operator=(ModelFunction&&) noexcept = default;

std::string_view ModelFunction::substituted_equation() const { return state_->eqncharsave; }

namespace {

void rebuild(ModelFunctionState& st, int nc, int np, int nx, const std::string& eqn,
             std::ostream& out) {
  if (np < 0 || np > static_cast<int>(pchar.size()) || nx < 0 || nx > 3 || nc < 0 || nc > 3) {
    throw std::invalid_argument("func: at most 10 parameters, 3 X values and 3 constants");
  }
  if (st.parser_built && np == st.np && nx == st.nx && nc == st.nc && eqn == st.eqncharp) {
    out << st.construction_lines;
    return;
  }
  st.np = st.nx = st.nc = -1;  // nothing to reuse until this rebuild is complete

  st.eqncharp = eqn;
  std::string text = eqn;
  // "P10" holds "P1", so it goes first; every other name is substituted in order.
  constexpr int last = static_cast<int>(pchar.size()) - 1;
  if (np > last) replace(pchar[last], indepvars[last], text);
  for (int k = 0; k < std::min(np, last); ++k) replace(pchar[k], indepvars[k], text);
  for (int k = 0; k < nx; ++k) replace(xchar[k], indepvars[np + k], text);
  for (int k = 0; k < nc; ++k) replace(cchar[k], indepvars[np + nx + k], text);
  st.eqncharsave = std::move(text);

  if (st.parser_built) st.fsave.destruct_equationparser();
  std::ostringstream lines;
  const auto total = static_cast<std::size_t>(np + nx + nc);
  st.fsave = construct_equationparser(st.eqncharsave, indepvars.substr(0, total), lines);
  st.parser_built = true;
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

}  // namespace rivo
