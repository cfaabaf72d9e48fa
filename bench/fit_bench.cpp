// Complete fits (start values to end message, the log not printed) of 1004-point data sets for
// model 1 and model 6, once through the program's parser and once through a hand-written model
// with the same arithmetic: both through the same evaluator interface and so the same code apart
// from the evaluation itself, so that the parser's share of the time shows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <span>

#include "bench_data.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/levenberg_marquardt.hpp"

namespace {

using namespace rivo;

using bench::load;

const FitProblem& michaelis_menten_set() {
  static const FitProblem d = load("michaelis_menten_1004.dat");
  return d;
}
const FitProblem& mixed_set() {
  static const FitProblem d = load("mixed_noncompetitive_1004.dat");
  return d;
}

// P2*X1/(X1+P1), in the parser's order; X1 follows the np parameters.
struct MichaelisMenten {
  std::size_t x;
  double operator()(std::span<const double> v) const { return v[1] * v[x] / (v[x] + v[0]); }
};

// P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4)), in the parser's order.
struct MixedNoncompetitive {
  std::size_t x;
  double operator()(std::span<const double> v) const {
    const double c1 = v[x + 2];
    return v[1] * v[x] / (v[0] * (c1 + v[x + 1] / v[2]) + v[x] * (c1 + v[x + 1] / v[3]));
  }
};

void report(benchmark::State& state, const FitResult& result) {
  state.counters["passes"] = result.iter;
  state.counters["converged"] = result.converged() ? 1 : 0;
  state.counters["ssr"] = result.ssr;
}

// One complete fit from the file's start values, on a copy of the set; the evaluator is made as
// each fit makes its own.
void BM_FitParser(benchmark::State& state, const FitProblem& (*set)()) {
  const FitProblem& d = set();
  FitResult result;
  for (auto _ : state) {
    FitProblem problem = d;
    ParserEvaluator model(problem);
    result = levenberg_marquardt(problem, model);
    benchmark::DoNotOptimize(result.ssr);
  }
  report(state, result);
}

template <class Hand>
void BM_FitHand(benchmark::State& state, const FitProblem& (*set)()) {
  const FitProblem& d = set();
  const Hand formula{static_cast<std::size_t>(d.layout.np)};
  FitResult result;
  for (auto _ : state) {
    FitProblem problem = d;
    FormulaEvaluator<Hand> model(problem, formula);
    result = levenberg_marquardt(problem, model);
    benchmark::DoNotOptimize(result.ssr);
  }
  report(state, result);
}

void BM_FitParser_Model1(benchmark::State& state) { BM_FitParser(state, michaelis_menten_set); }
void BM_FitHand_Model1(benchmark::State& state) {
  BM_FitHand<MichaelisMenten>(state, michaelis_menten_set);
}
void BM_FitParser_Model6(benchmark::State& state) { BM_FitParser(state, mixed_set); }
void BM_FitHand_Model6(benchmark::State& state) {
  BM_FitHand<MixedNoncompetitive>(state, mixed_set);
}

BENCHMARK(BM_FitParser_Model1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitHand_Model1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitParser_Model6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitHand_Model6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
