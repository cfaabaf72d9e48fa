// Complete fits (start values to end message, console output discarded) of 1004-point data sets
// for model 1 and model 6, once through the program's model function and once through a
// hand-written model with the same arithmetic, so that the parser's share of the time shows.
#include <benchmark/benchmark.h>

#include <array>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/model_function.hpp"
#include "util/null_stream.hpp"
#include "util/text.hpp"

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

// P2*X1/(X1+P1), in the parser's order.
struct MichaelisMenten {
  double operator()(int, int, int np, int, std::string&, std::span<const double> v) const {
    const auto x = static_cast<std::size_t>(np);
    return v[1] * v[x] / (v[x] + v[0]);
  }
};

// P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4)), in the parser's order.
struct MixedNoncompetitive {
  double operator()(int, int, int np, int, std::string&, std::span<const double> v) const {
    const auto x = static_cast<std::size_t>(np);
    const double c1 = v[x + 2];
    return v[1] * v[x] / (v[0] * (c1 + v[x + 1] / v[2]) + v[x] * (c1 + v[x + 1] / v[3]));
  }
};

// One complete fit from the file's start values; the model is the parser's or a callable.
template <class Model>
FitResult fit_once(const FitProblem& d, Model& model, std::ostream& out) {
  FitProblem problem = d;
  return levenberg_marquardt(out, problem, model);
}

void report(benchmark::State& state, const FitResult& result) {
  state.counters["passes"] = result.iter;
  state.counters["converged"] = result.converged() ? 1 : 0;
  state.counters["ssr"] = result.ssr;
}

void BM_FitParser(benchmark::State& state, const FitProblem& (*set)()) {
  const FitProblem& d = set();
  NullStream out;
  FitResult result;
  for (auto _ : state) {
    ModelFunction model(out);
    result = fit_once(d, model, out);
    benchmark::DoNotOptimize(result.ssr);
  }
  report(state, result);
}

template <class Hand>
void BM_FitHand(benchmark::State& state, const FitProblem& (*set)()) {
  const FitProblem& d = set();
  NullStream out;
  Hand model;
  FitResult result;
  for (auto _ : state) {
    result = fit_once(d, model, out);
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
