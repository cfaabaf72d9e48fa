// Fuzzes the expression parser on arbitrary equation texts: construction with a list of names,
// repeated evaluation, a copy of the parser, the cached model function (a rebuild followed by
// cached calls), which must all agree with each other; and the evaluator's sweeps (the values,
// their sum of squares and both perturbed sides of the central differences), which must give the
// point-by-point evaluation's bits (NaNs as one) and print what it prints, whichever form runs
// them: the point-by-point calls, the column form's passes or one of its fused loops.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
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
#include "fitting/residuals.hpp"
#include "fuzz_support.hpp"
#include "util/console.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double least_subnormal = std::numeric_limits<double>::denorm_min();
constexpr double largest_subnormal =
    std::numeric_limits<double>::min() - std::numeric_limits<double>::denorm_min();

// Ordinary values, values that make divisions, logarithms and powers misbehave, non-finite
// values, and subnormals with signed zeros, so that every function meets its awkward arguments.
constexpr std::array<std::array<double, 14>, 4> value_sets{{
    {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5, 7.0},
    {0.0, -1.0, 2.5, 1e-300, 1e300, -0.0, 3.0, 7.0, 0.1, 100.0, -2.0, 4.0, 9.0, 0.5},
    {nan, inf, -inf, 1.0, -1e308, 2.0, 0.0, 1.0, 2.0, 3.0, 1.0, 2.0, 3.0, 1.0},
    {least_subnormal, -0.0, largest_subnormal, 1.0, -least_subnormal, 0.0, 2.0, 1e-310, 3.0,
     -largest_subnormal, 0.5, 2.0, -0.0, 1.0},
}};

// Same value: the same bits, or both NaN (the sign of a NaN is not part of the result).
[[nodiscard]] bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

// The sweeps' point counts: the two-point loops with and without their one-point tail, the
// counts either side of the one from which five distinct values are tabled, and a block of the
// column form and the counts either side of it (more blocks repeat the same code).
constexpr std::array<std::size_t, 8> point_counts{1, 2, 3, 19, 20, 255, 256, 257};

// Which sweep an input gets, from a hash of its bytes, so that every mutation of an equation
// meets other points: the count, the X columns with few distinct values (bit k for X column
// k + 1), whether the columns and Y hold special values, and the parameters' value set.
struct SweepChoice {
  std::size_t points = 1;
  unsigned few = 0;
  bool special = false;
  std::size_t values = 0;
};

[[nodiscard]] SweepChoice sweep_choice(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261U;  // FNV-1a
  for (const std::uint8_t b : bytes) h = (h ^ b) * 16777619U;
  return {point_counts[h % point_counts.size()], (h >> 3) & 7U, ((h >> 6) & 1U) != 0,
          (h >> 7) % value_sets.size()};
}

// A column of n points: five levels held for k + 1 points each (few), or a ramp; with `special`,
// zeros of both signs, infinities, NaN and subnormals among them.
[[nodiscard]] std::vector<double> sweep_column(std::size_t n, bool few, std::size_t k,
                                               bool special) {
  constexpr std::array<double, 5> levels{0.5, 2.5, 1.0, 10.0, 7.25};
  constexpr std::array<double, 5> special_levels{0.0, -0.0, least_subnormal, inf, nan};
  constexpr std::array<double, 9> specials{
      0.0, -0.0, inf, -inf, nan, least_subnormal, -1e-310, largest_subnormal, -1e308};
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (few) {
      v[i] = (special ? special_levels : levels)[(i / (k + 1)) % levels.size()];
    } else if (special && i % 4 == k) {
      v[i] = specials[(i / 4) % specials.size()];
    } else {
      v[i] = 0.37 * static_cast<double>(i) + 0.5 + static_cast<double>(k);
    }
  }
  return v;
}

// The point-by-point evaluation the sweeps must equal: func at each point in turn, rebuilding
// where a sweep's protocol rebuilds, with what those calls print.
class PointByPoint {
 public:
  explicit PointByPoint(const rivo::FitProblem& problem)
      : problem_(problem), model_(lines_), eqn_(problem.eqn) {}

  // The model at vars with the X values of point i, after a rebuild when `rebuild`.
  [[nodiscard]] double at(std::span<const double> vars, std::size_t i, bool rebuild) {
    const rivo::VarsLayout& v = problem_.layout;
    const std::vector<double>* const columns[] = {&problem_.x1, &problem_.x2, &problem_.x3};
    work_.assign(vars.begin(), vars.end());
    for (std::size_t k = 0; k < static_cast<std::size_t>(v.nx); ++k) {
      work_[static_cast<std::size_t>(v.np) + k] = (*columns[k])[i];
    }
    return model_.func(rebuild ? 1 : 2, v.nc, v.np, v.nx, eqn_, work_);
  }

  [[nodiscard]] std::string take_printed() {
    std::string text = lines_.str();
    lines_.str("");
    return text;
  }

 private:
  const rivo::FitProblem& problem_;
  std::ostringstream lines_;
  rivo::ModelFunction model_;
  std::string eqn_;
  std::vector<double> work_;
};

// The sweeps of one evaluator: its values, their sum of squares and the central differences at
// `set`, then its values again at the ordinary set (the columns are trusted from then on), each
// compared with the point-by-point evaluation, values, printed lines and the vector left behind.
void check_sweeps(const rivo::FitProblem& problem, std::span<const double> set) {
  const rivo::VarsLayout& v = problem.layout;
  const auto n = static_cast<std::size_t>(problem.ndata);
  const auto np = static_cast<std::size_t>(v.np);
  const auto total = static_cast<std::size_t>(v.total());
  const std::vector<double>* const columns[] = {&problem.x1, &problem.x2, &problem.x3};
  rivo::ParserEvaluator sweeps(problem);
  PointByPoint reference(problem);
  // On return the X slots hold the last point's values, the rest is as given.
  const auto check_left = [&](const std::vector<double>& given, const std::vector<double>& left) {
    for (std::size_t j = 0; j < total; ++j) {
      const bool x_slot = j >= np && j < np + static_cast<std::size_t>(v.nx);
      check(same(left[j], x_slot ? (*columns[j - np])[n - 1] : given[j]));
    }
  };

  std::vector<double> expected(n), f(n);
  std::string printed;  // what the point-by-point values printed
  const auto check_values = [&](const std::vector<double>& vars) {
    for (std::size_t i = 0; i < n; ++i) expected[i] = reference.at(vars, i, i == 0);
    printed = reference.take_printed();
    std::vector<double> w = vars;
    sweeps.values(w, f);
    for (std::size_t i = 0; i < n; ++i) check(same(f[i], expected[i]));
    check(sweeps.take_printed() == printed);
    check_left(vars, w);
  };

  const std::vector<double> vars(set.begin(), set.begin() + static_cast<std::ptrdiff_t>(total));
  check_values(vars);

  // The sum of squares from 0 in point order, one term at a time; the same values print the
  // same lines.
  double expected_sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = problem.y1[i] - expected[i];
    expected_sum = expected_sum + d * d;
  }
  {
    std::vector<double> w = vars;
    check(same(sweeps.squares(w, problem.y1, f), expected_sum));
    for (std::size_t i = 0; i < n; ++i) check(same(f[i], expected[i]));
    check(sweeps.take_printed() == printed);
    check_left(vars, w);
  }

  // Each parameter at its plus side and at its minus side, rebuilt at each side's first point.
  std::vector<double> plus(np), minus(np), fplus(np * n), fminus(np * n);
  for (std::size_t k = 0; k < np; ++k) {
    plus[k] = vars[k] + rivo::central_step(vars[k]);
    minus[k] = vars[k] - rivo::central_step(vars[k]);
    std::vector<double> vp = vars, vm = vars;
    vp[k] = plus[k];
    vm[k] = minus[k];
    for (std::size_t i = 0; i < n; ++i) {
      fplus[k * n + i] = reference.at(vp, i, i == 0);
      fminus[k * n + i] = reference.at(vm, i, i == 0);
    }
  }
  {
    std::vector<double> w = vars;
    std::vector<std::size_t> seen(np, 0);
    sweeps.central(w, plus, minus,
                   [&](std::size_t k, std::size_t first, std::span<const double> p,
                       std::span<const double> m) {
                     // Each parameter's blocks in point order.
                     check(k < np && first == seen[k] && p.size() == m.size());
                     check(first + p.size() <= n);
                     for (std::size_t j = 0; j < p.size(); ++j) {
                       check(same(p[j], fplus[k * n + first + j]));
                       check(same(m[j], fminus[k * n + first + j]));
                     }
                     seen[k] += p.size();
                   });
    for (const std::size_t count : seen) check(count == n);
    check(sweeps.take_printed() == reference.take_printed());
    if (np > 0) check_left(vars, w);
  }

  const std::vector<double> ordinary(value_sets[0].begin(),
                                     value_sets[0].begin() + static_cast<std::ptrdiff_t>(total));
  check_values(ordinary);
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
    if (nx < 1) return 0;

    // The sweeps over columns of the chosen kind. The model was evaluated above without a stop,
    // so no sweep may stop (only an unreadable number text stops, and at every evaluation).
    const SweepChoice choice = sweep_choice(std::span(data, size));
    // Without a column form the sweeps are the point-by-point calls, which differ only between
    // a sweep's first point and the others: three points show them all, at a fraction of the cost
    // of equations that warn at every point.
    const std::size_t n =
        model.column_form() != nullptr ? choice.points : std::min(choice.points, std::size_t{3});
    rivo::FitProblem problem;
    problem.layout = {np, nx, nc};
    problem.ndata = static_cast<int>(n);
    problem.eqn = given;
    std::vector<double>* const columns[] = {&problem.x1, &problem.x2, &problem.x3};
    for (std::size_t k = 0; k < 3; ++k) {
      *columns[k] = sweep_column(n, ((choice.few >> k) & 1U) != 0, k, choice.special);
    }
    problem.y1 = sweep_column(n, false, 3, choice.special);
    try {
      check_sweeps(problem, value_sets[choice.values]);
    } catch (const rivo::FatalStop&) {
      check(false);
    }
  } catch (const rivo::FatalStop&) {
    // A fatal stop ends the program in a real run; here the next input follows.
  }
  return 0;
}
