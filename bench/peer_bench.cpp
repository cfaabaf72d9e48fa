// The program's complete fit (start values to end message, the log not printed) against GSL's
// multifit_nlinear on the same 1004-point data sets, in the same process, and the ratio of the
// two. The data are taken in through the program's import and set-up (sorted by X1), and GSL
// fits those same sorted columns from the same start values.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_data.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "gsl_peer.hpp"

namespace {

using namespace rivo;

using bench::load;

struct Set {
  FitProblem problem;
  peer::Data data;  // the same sorted columns for GSL
};

Set make_set(const std::string& name) {
  Set s{load(name), {}};
  const FitProblem& d = s.problem;
  s.data.model = d.model;
  s.data.start.assign(d.start.begin(), d.start.begin() + d.layout.np);
  s.data.x1 = d.x1;
  if (d.layout.nx >= 2) s.data.x2 = d.x2;
  s.data.y = d.y1;
  return s;
}

const Set& set_of(int model) {
  static const Set one = make_set("michaelis_menten_1004.dat");
  static const Set six = make_set("mixed_noncompetitive_1004.dat");
  return model == 1 ? one : six;
}

void BM_Fit(benchmark::State& state) {
  const FitProblem& d = set_of(static_cast<int>(state.range(0))).problem;
  FitResult result;
  for (auto _ : state) {
    FitProblem problem = d;
    ParserEvaluator model(problem);
    result = levenberg_marquardt(problem, model);
    benchmark::DoNotOptimize(result.ssr);
  }
  state.counters["ssr"] = result.ssr;
  state.counters["passes"] = result.iter;
}

void BM_Gsl(benchmark::State& state) {
  const peer::Data& d = set_of(static_cast<int>(state.range(0))).data;
  peer::Result result;
  for (auto _ : state) {
    result = peer::fit(d);
    benchmark::DoNotOptimize(result.ssr);
  }
  state.counters["ssr"] = result.ssr;
  state.counters["iterations"] = static_cast<double>(result.iterations);
  state.counters["sweeps"] = static_cast<double>(result.evaluations);
}

// Model 1 as a user's equation, written both ways round: the same fused loop for either.
const std::array<const char*, 2> model1_forms{"Y = P2*X1/(X1+P1)", "Y = P2*X1/(P1+X1)"};

void BM_FitEquation(benchmark::State& state) {
  const char* equation = model1_forms.at(static_cast<std::size_t>(state.range(0)));
  static std::map<std::string, FitProblem> problems;
  auto it = problems.find(equation);
  if (it == problems.end()) {
    it = problems.emplace(equation, bench::load("michaelis_menten_1004.dat", equation)).first;
  }
  FitResult result;
  for (auto _ : state) {
    FitProblem problem = it->second;
    ParserEvaluator model(problem);
    result = levenberg_marquardt(problem, model);
    benchmark::DoNotOptimize(result.ssr);
  }
  state.SetLabel(equation);
  state.counters["ssr"] = result.ssr;
  state.counters["passes"] = result.iter;
}

BENCHMARK(BM_Fit)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitEquation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gsl)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// The console report, plus the time per iteration of each run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  [[nodiscard]] double time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const int model : {1, 6}) {
    const std::string arg = "/" + std::to_string(model);
    const double fit = reporter.time("BM_Fit" + arg);
    const double gsl = reporter.time("BM_Gsl" + arg);
    if (fit > 0.0 && gsl > 0.0) {
      std::printf("model %d, 1004 points: fit / GSL = %.2f\n", model, fit / gsl);
    }
  }
  const double plus_first = reporter.time("BM_FitEquation/1");
  const double x_first = reporter.time("BM_FitEquation/0");
  if (plus_first > 0.0 && x_first > 0.0) {
    std::printf("model 1 as P1+X1 / as X1+P1 = %.3f\n", plus_first / x_first);
  }
  benchmark::Shutdown();
  return 0;
}
