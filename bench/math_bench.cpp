// The time of one call of each elementary function, for each library of math_candidates.hpp,
// over 4096 seeded arguments in the ranges the programs use (the accuracy of the same functions:
// math_accuracy).
#include <benchmark/benchmark.h>

#include <string>

#include "math_candidates.hpp"

namespace {

constexpr std::size_t argument_count = 4096;

void BM_elementary(benchmark::State& state, const rivo::bench::Candidate* c,
                   rivo::bench::Function f) {
  const rivo::bench::Arguments a = c->range.draw(argument_count, 20240611);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(a.x[i], a.y[i]));
    i = (i + 1) % argument_count;
  }
}

[[maybe_unused]] const bool registered = [] {
  for (const rivo::bench::Candidate& c : rivo::bench::candidates) {
    for (const rivo::bench::Library& lib : rivo::bench::libraries) {
      benchmark::RegisterBenchmark(
          ("BM_" + std::string(c.name) + "/" + std::string(lib.name)).c_str(), BM_elementary, &c,
          c.*lib.function);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
