// Fuzzes the expression parser on arbitrary equation texts: construction with a list of names,
// repeated evaluation, a copy of the parser, the cached model function (a rebuild followed by
// cached calls) and the evaluator's whole sweep, which must all agree with each other.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "feq_parser/equation_parser.hpp"
#include "feq_parser/test_only_interface.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"
#include "fuzz_support.hpp"
#include "util/console.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Ordinary values, values that make divisions, logarithms and powers misbehave, and non-finite
// values, so that every function meets its awkward arguments.
constexpr std::array<std::array<double, 14>, 3> value_sets{{
    {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5, 7.0},
    {0.0, -1.0, 2.5, 1e-300, 1e300, -0.0, 3.0, 7.0, 0.1, 100.0, -2.0, 4.0, 9.0, 0.5},
    {nan, inf, -inf, 1.0, -1e308, 2.0, 0.0, 1.0, 2.0, 3.0, 1.0, 2.0, 3.0, 1.0},
}};

// Same value: the same bits, or both NaN (the sign of a NaN is not part of the result).
[[nodiscard]] bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the counts; the rest is the equation text.
  const int np = data[0] % 9;
  const int nx = (data[0] / 9) % 4;
  const int nc = (data[0] / 36) % 4;
  const auto total = static_cast<std::size_t>(np + nx + nc);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::ostream& out = rivo::fuzzing::discard();

  try {
    const rivo::Equationparser parser =
        rivo::construct_equationparser(text, rivo::indepvars.substr(0, total), out);
    const rivo::Equationparser copy = parser;
    for (const auto& values : value_sets) {
      const std::span<const double> vals(values.data(), total);
      const double first = parser.evaluate_real64(vals, out);
      check(same(first, parser.evaluate_real64(vals, out)));
      check(same(first, evaluate_real32(copy, vals, out)));
    }

    // The model function works on the program's 512-character equation texts.
    rivo::ModelFunction model(out);
    std::string eqn = rivo::padded(text, rivo::text_length);
    const std::string given = eqn;
    double rebuilt = model.func(1, nc, np, nx, eqn, std::span<const double>(value_sets[0]));
    check(eqn == given);
    // A second rebuild from the same text must give the same parser.
    check(same(rebuilt, model.func(1, nc, np, nx, eqn, std::span<const double>(value_sets[0]))));
    const rivo::Equationparser direct = rivo::construct_equationparser(
        model.substituted_equation(), rivo::indepvars.substr(0, total), out);
    for (std::size_t k = 0; k < value_sets.size(); ++k) {
      const std::span<const double> vals(value_sets[k].data(), value_sets[k].size());
      const double cached = model.func(static_cast<int>(k) + 2, nc, np, nx, eqn, vals);
      check(same(cached, direct.evaluate_real64(vals.first(total), out)));
    }
    check(eqn == given);

    // The evaluator's sweep over three points made of the value sets gives func's values point
    // by point, bit for bit, and prints what those calls print.
    if (nx >= 1) {
      constexpr std::size_t points = 3;
      rivo::FitProblem problem;
      problem.layout = {np, nx, nc};
      problem.ndata = static_cast<int>(points);
      problem.eqn = given;
      std::vector<double>* const columns[] = {&problem.x1, &problem.x2, &problem.x3};
      for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < points; ++i) {
          columns[k]->push_back(value_sets[i][static_cast<std::size_t>(np) + k]);
        }
      }
      std::vector<double> vars(value_sets[0].begin(), value_sets[0].begin() + total);
      std::ostringstream reference_lines;
      rivo::ModelFunction reference(reference_lines);
      std::string reference_eqn = given;
      std::array<double, points> expected{};
      for (std::size_t i = 0; i < points; ++i) {
        std::vector<double> w = vars;
        for (std::size_t k = 0; k < static_cast<std::size_t>(nx); ++k) {
          w[static_cast<std::size_t>(np) + k] = (*columns[k])[i];
        }
        expected[i] = reference.func(static_cast<int>(i) + 1, nc, np, nx, reference_eqn, w);
      }
      rivo::ParserEvaluator sweeps(problem);
      std::array<double, points> f{};
      sweeps.values(vars, f);
      for (std::size_t i = 0; i < points; ++i) check(same(f[i], expected[i]));
      check(sweeps.take_printed() == reference_lines.str());
    }
  } catch (const rivo::FatalStop&) {
    // A fatal stop ends the program in a real run; here the next input follows.
  }
  return 0;
}
