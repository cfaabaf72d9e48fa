// The cost of one cached model evaluation (func after a rebuild) for each of the six catalogue
// equations, next to the same model written as a C++ function. Both walk the same 256 varied
// evaluation vectors, so neither can be folded to a constant. The parser's evaluation alone is
// timed too, to show what the call itself adds.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "feq_parser/equation_parser.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

using Formula = double (*)(std::span<const double>);

// The hand-written models are kept out of line, like func, so both pay for one call.
[[gnu::noinline]] double michaelis_menten(std::span<const double> v) {
  return v[1] * v[2] / (v[2] + v[0]);
}
[[gnu::noinline]] double hill(std::span<const double> v) {
  return v[1] * std::pow(v[3], v[2]) / (std::pow(v[3], v[2]) + std::pow(v[0], v[2]));
}
[[gnu::noinline]] double competitive(std::span<const double> v) {
  return v[1] * v[3] / (v[0] * (v[5] + v[4] / v[2]) + v[3]);
}
[[gnu::noinline]] double noncompetitive(std::span<const double> v) {
  return (v[1] * v[3] / (v[5] + v[4] / v[2])) / (v[3] + v[0]);
}
[[gnu::noinline]] double uncompetitive(std::span<const double> v) {
  return v[1] * v[3] / (v[0] + v[3] * (v[5] + v[4] / v[2]));
}
[[gnu::noinline]] double mixed(std::span<const double> v) {
  return v[1] * v[4] / (v[0] * (v[6] + v[5] / v[2]) + v[4] * (v[6] + v[5] / v[3]));
}

struct Model {
  const char* equation;  // as prepared for the parser
  int np;
  int nx;
  Formula formula;
};

const std::array<Model, 6> models{{
    {"Y=P2*X1/(X1+P1)", 2, 1, michaelis_menten},
    {"Y=P2*(X1^P3)/(X1^P3+P1^P3)", 3, 1, hill},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1)", 3, 2, competitive},
    {"Y=(P2*X1/(C1+X2/P3))/(X1+P1)", 3, 2, noncompetitive},
    {"Y=P2*X1/(P1+X1*(C1+X2/P3))", 3, 2, uncompetitive},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2, mixed},
}};

constexpr std::size_t input_count = 256;

// Evaluation vectors of one model: parameters near typical start values, X values varying by
// point, C1 = 1.
std::vector<std::vector<double>> inputs(const Model& m) {
  std::vector<std::vector<double>> sets;
  for (std::size_t i = 0; i < input_count; ++i) {
    std::vector<double> v;
    for (int k = 0; k < m.np; ++k) v.push_back(1.5 + k + 0.001 * static_cast<double>(i));
    for (int k = 0; k < m.nx; ++k) v.push_back(0.25 * static_cast<double>(i % 40 + 1) + k);
    v.push_back(1.0);
    sets.push_back(std::move(v));
  }
  return sets;
}

std::string text512(std::string_view text) { return rivo::padded(text, rivo::text_length); }

// Cached calls after one rebuild; `call` makes one evaluation of the model at a value set.
template <class Call>
void run_cached(benchmark::State& state, Call call) {
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  const auto sets = inputs(m);
  std::ostringstream out;
  rivo::ModelFunction model(out);
  std::string eqn = text512(m.equation);
  benchmark::DoNotOptimize(model.func(1, 1, m.np, m.nx, eqn, sets[0]));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(model, m, eqn, sets[i]));
    i = (i + 1) % input_count;
  }
  state.SetLabel(m.equation);
}

// A plain cached call: the caller's text is compared with the rebuild's.
void BM_func_cached(benchmark::State& state) {
  run_cached(state,
             [](rivo::ModelFunction& model, const Model& m, std::string& eqn,
                std::span<const double> vars) { return model.func(2, 1, m.np, m.nx, eqn, vars); });
}

// The cached call of the fit's sweeps, which hand in the rebuild's text unchanged.
void BM_func_same_text(benchmark::State& state) {
  run_cached(state, [](rivo::ModelFunction& model, const Model& m, std::string&,
                       std::span<const double> vars) {
    return model.func_same_text(1, m.np, m.nx, vars);
  });
}

void BM_parser_evaluate(benchmark::State& state) {
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  const auto sets = inputs(m);
  std::ostringstream out;
  // The same substitution func makes, written out: P1.. to a.., then X1.., then C1.
  std::string text = text512(m.equation);
  int letter = 0;
  for (int k = 0; k < m.np; ++k) rivo::replace(rivo::pchar[k], rivo::indepvars[letter++], text);
  for (int k = 0; k < m.nx; ++k) rivo::replace(rivo::xchar[k], rivo::indepvars[letter++], text);
  rivo::replace(rivo::cchar[0], rivo::indepvars[letter++], text);
  const rivo::Equationparser parser = rivo::construct_equationparser(
      text, rivo::indepvars.substr(0, static_cast<std::size_t>(letter)), out);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.evaluate_real64(sets[i], out));
    i = (i + 1) % input_count;
  }
  state.SetLabel(parser.has_register_form() ? "register form" : "checked run");
}

void BM_hand_written(benchmark::State& state) {
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  const auto sets = inputs(m);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.formula(sets[i]));
    i = (i + 1) % input_count;
  }
  state.SetLabel(m.equation);
}

void BM_func_rebuild(benchmark::State& state) {
  // A rebuild from the text of the last rebuild, as every sweep of the fit starts.
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  const auto sets = inputs(m);
  std::ostringstream out;
  rivo::ModelFunction model(out);
  std::string eqn = text512(m.equation);
  for (auto _ : state) benchmark::DoNotOptimize(model.func(1, 1, m.np, m.nx, eqn, sets[0]));
}

// ---- Whole sweeps: 1004 points, as the fit evaluates them ------------------------------------

constexpr std::size_t sweep_points = 1004;

// One sweep's data: the parameters and C1 in an evaluation vector, the X columns of the points
// (with Y) in a problem, as the fit's sweeps take them.
struct SweepData {
  std::vector<double> vals;
  rivo::FitProblem problem;
};

SweepData sweep_data(const Model& m, bool inhibitor_levels = false) {
  SweepData d;
  rivo::FitProblem& p = d.problem;
  p.layout = {m.np, m.nx, 1};
  p.ndata = static_cast<int>(sweep_points);
  p.eqn = text512(m.equation);
  for (int k = 0; k < m.np; ++k) d.vals.push_back(1.5 + k);
  for (std::vector<double>* column : {&p.x1, &p.x2, &p.x3}) column->assign(sweep_points, 0.0);
  for (int k = 0; k < m.nx; ++k) {
    d.vals.push_back(0.0);
    std::vector<double>& column = k == 0 ? p.x1 : p.x2;
    for (std::size_t i = 0; i < sweep_points; ++i) {
      column[i] = 0.25 * static_cast<double>(i % 40 + 1) + k + 0.001 * static_cast<double>(i);
    }
  }
  // X2 takes four inhibitor levels (0, 5, 10, 20) in turn, as in the benchmark files.
  if (inhibitor_levels && m.nx > 1) {
    for (std::size_t i = 0; i < sweep_points; ++i)
      p.x2[i] = std::array{0.0, 5.0, 10.0, 20.0}[i % 4];
  }
  p.y1.assign(p.x1.rbegin(), p.x1.rend());
  d.vals.push_back(1.0);
  return d;
}

void per_point(benchmark::State& state, const Model& m) {
  state.counters["ns_per_point"] = benchmark::Counter(
      static_cast<double>(sweep_points),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetLabel(m.equation);
}

// The parser's whole-sweep values, as each residual sweep of the fit makes them: the rebuild
// from the unchanged text, then the values of all points from the parser's column form.
void BM_sweep_column(benchmark::State& state) {
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  SweepData d = sweep_data(m);
  rivo::ParserEvaluator model(d.problem);
  std::vector<double> f(sweep_points);
  for (auto _ : state) {
    model.values(d.vals, f);
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
  per_point(state, m);
}

// The same sweep with the sum of squares of y - f, as each simplex vertex takes it; with a
// second argument of 1, X2 takes four inhibitor levels, so the operations on X2 alone run once
// per level.
void BM_sweep_squares(benchmark::State& state) {
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  SweepData d = sweep_data(m, state.range(1) == 1);
  rivo::ParserEvaluator model(d.problem);
  std::vector<double> f(sweep_points);
  for (auto _ : state) {
    benchmark::DoNotOptimize(model.squares(d.vals, d.problem.y1, f));
    benchmark::ClobberMemory();
  }
  per_point(state, m);
}

// The hand-written function through the same sweep, point by point, the X values set in the
// evaluation vector first, as the fit's sweeps call a model written in C++.
void BM_sweep_hand_written(benchmark::State& state) {
  const Model& m = models[static_cast<std::size_t>(state.range(0))];
  SweepData d = sweep_data(m);
  rivo::FormulaEvaluator model(d.problem, m.formula);
  std::vector<double> f(sweep_points);
  for (auto _ : state) {
    model.values(d.vals, f);
    benchmark::DoNotOptimize(f.data());
    benchmark::ClobberMemory();
  }
  per_point(state, m);
}

BENCHMARK(BM_sweep_column)->DenseRange(0, 5);
BENCHMARK(BM_sweep_squares)->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}});
BENCHMARK(BM_sweep_hand_written)->DenseRange(0, 5);

BENCHMARK(BM_func_cached)->DenseRange(0, 5);
BENCHMARK(BM_func_same_text)->DenseRange(0, 5);
BENCHMARK(BM_parser_evaluate)->DenseRange(0, 5);
BENCHMARK(BM_hand_written)->DenseRange(0, 5);
BENCHMARK(BM_func_rebuild)->DenseRange(0, 5);

}  // namespace

BENCHMARK_MAIN();
