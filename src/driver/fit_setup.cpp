// Fit set-up. The catalogue's equations contain no function names, but the rewrite runs all the
// same so that the text handed to the parser is always in the parser's own letters.
#include "driver/fit_setup.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "feq_parser/functions.hpp"
#include "fitting/evaluator.hpp"
#include "reports/dsort3.hpp"
#include "util/console.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

[[nodiscard]] std::vector<double> first(const std::vector<double>& buffer, std::size_t n) {
  return std::vector<double>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
}

void write_bounds(std::ostream& out, const std::vector<double>& bounds) {
  static const Layout bounds_line("10ES14.6");
  const std::vector<Value> values(bounds.begin(), bounds.end());
  write_layout(out, bounds_line, values);
}

}  // namespace

std::string funchar(int model) { return padded(model_entry(model).equation, text_length); }

std::string prepared_equation(std::string_view text) {
  std::string eqn = padded(text, text_length);
  removesp(eqn);
  uppercase(eqn);
  return eqn;
}

void replace_function_names(std::string& eqn) {
  // A name that holds another is rewritten first: in the other order TANH would become the
  // letter of TAN followed by an H, a function of no
  // code that evaluates to 0.0 without a message, and ACOS, ASIN, ATAN an invalid token.
  for (const bool first : {true, false}) {
    for (const FunctionEntry& entry : function_table) {
      if (holds_another_name(entry.name) != first) continue;
      static_cast<void>(replace_1_to_4(entry.name, entry.letter, eqn));
    }
  }
}

FitProblem hand_over(const ImportResult& data) {
  if (data.nx < 1 || data.nx > 3) throw FatalStop(0, "X12 ERROR!");
  FitProblem problem;
  problem.model = data.model;
  problem.modelname = data.modelname;
  problem.layout = VarsLayout{data.np, data.nx, data.nc};
  problem.ndata = data.ndata;
  // A file without data rows still reaches the sort, which reports the empty count.
  const std::size_t n = stored_points(data.ndata);
  problem.y1 = first(data.y, n);
  problem.x1 = first(data.x1, n);
  problem.x2 = data.nx >= 2 ? first(data.x2, n) : std::vector<double>(n, 0.0);
  problem.x3 = data.nx == 3 ? first(data.x3, n) : std::vector<double>(n, 0.0);
  problem.start = data.start;
  problem.bounds = make_mask_bounds(data.lower, data.upper, data.np);
  problem.ycalc.assign(n, 0.0);
  return problem;
}

SetupReport fit_setup(FitProblem& problem) {
  const VarsLayout& layout = problem.layout;
  const auto np = static_cast<std::size_t>(layout.np);
  const auto nx = static_cast<std::size_t>(layout.nx);
  const auto nc = static_cast<std::size_t>(layout.nc);

  problem.vars.assign(np + nx + nc, 0.0);
  std::copy_n(problem.start.begin(), np, problem.vars.begin());

  // The weights go where the sort puts their points.
  const std::vector<std::size_t> order = problem.weighted() && problem.ndata > 0
                                             ? sort_order(problem.x1, problem.ndata)
                                             : std::vector<std::size_t>{};
  dsort3(problem.x1, problem.y1, problem.x2, problem.x3, problem.ndata, layout.nx + 1);
  if (!order.empty()) {
    const std::vector<double> unsorted = problem.weights;
    for (std::size_t i = 0; i < order.size(); ++i) problem.weights[i] = unsorted[order[i]];
  }

  std::copy_n(constant_values.begin(), nc,
              problem.vars.begin() + static_cast<std::ptrdiff_t>(np + nx));

  SetupReport report;
  problem.eqn =
      prepared_equation(problem.equation.empty() ? funchar(problem.model) : problem.equation);
  report.equation = problem.eqn;
  replace_function_names(problem.eqn);

  ParserEvaluator trial(problem.eqn, layout);
  try {
    const double first_value = trial.value(problem.vars);
    if (!problem.ycalc.empty()) problem.ycalc.front() = first_value;
  } catch (const FatalStop& stop) {
    report.stop = stop;
  }
  report.printed = trial.take_printed();
  return report;
}

void print_setup(std::ostream& out, const FitProblem& problem, const SetupReport& setup) {
  write_free(out);
  write_free(out, {trimmed(problem.modelname)});
  write_free(out, {"Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)"});
  write_free(out, {"Independent X variables: X1 and X2 (e.g., [S] and [I])"});
  write_free(out, {"Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)"});
  write_free(out, {"Model equation: ", trimmed(setup.equation)});
  out << setup.printed;
  if (setup.stop) return;

  static const Layout regression_line("/A");
  write_free(out);
  write_free(out, {"Model lower and upper bounds:"});
  write_bounds(out, problem.bounds.pboundlo);
  write_bounds(out, problem.bounds.pboundhi);
  write_layout(out, regression_line, {"Starting nonlinear regression..."});
  write_free(out, {"Data points:", std::int32_t{problem.ndata}});
  write_free(out, {"Parameters:", std::int32_t{problem.layout.np}});
  write_free(out);
}

FitProblem set_up_fit(const ImportResult& data) {
  FitProblem problem = hand_over(data);
  const SetupReport setup = fit_setup(problem);
  if (setup.stop) throw FatalStop(*setup.stop);
  return problem;
}

}  // namespace rivo
