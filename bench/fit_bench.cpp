// Complete fits (start values to end message, console output discarded) of 1004-point data sets
// for model 1 and model 6, once through the program's model function and once through a
// hand-written model with the same arithmetic, so that the parser's share of the time shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "fitting/model_function.hpp"
#include "util/free_read.hpp"
#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace {

using namespace rivo;

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct NullStream : std::ostream {
  NullBuffer buffer;
  NullStream() : std::ostream(&buffer) {}
};

// A data file read as the import reads it: model, start values, bounds, then the data rows.
struct DataSet {
  int model = 0;
  int np = 0;
  int nx = 0;
  int nc = 0;
  std::vector<double> start = std::vector<double>(10, 0.0);
  std::vector<double> lower = std::vector<double>(10, 0.0);
  std::vector<double> upper = std::vector<double>(10, 0.0);
  std::vector<double> x1, x2, x3, y;
  std::string eqn;
};

void read_values(RecordSource& source, std::vector<double>& values, int n) {
  std::vector<ReadTarget> targets;
  for (int k = 0; k < n; ++k) targets.emplace_back(&values[static_cast<std::size_t>(k)]);
  if (!source.read_free(targets).ok()) throw std::runtime_error("bad header line");
}

DataSet load(const std::string& name) {
  auto source = RecordSource::open_file(std::filesystem::path(RIVO_BENCH_DATA_DIR) / name);
  if (!source) throw std::runtime_error("cannot open " + name);
  DataSet d;
  std::int32_t model = 0;
  const std::vector<ReadTarget> model_target{&model};
  if (!source->read_free(model_target).ok()) throw std::runtime_error("bad model line");
  const ModelEntry& entry = model_entry(model);
  d.model = model;
  d.np = entry.np;
  d.nx = entry.nx;
  d.nc = entry.nc;
  read_values(*source, d.start, d.np);
  read_values(*source, d.lower, d.np);
  read_values(*source, d.upper, d.np);
  for (;;) {
    double a = 0.0, b = 0.0, c = 0.0;
    std::vector<ReadTarget> row{&a, &b};
    if (d.nx == 2) row.emplace_back(&c);
    const ReadResult result = source->read_free(row);
    if (result.status == ReadStatus::end_of_input) break;
    if (!result.ok()) throw std::runtime_error("bad data line");
    d.x1.push_back(a);
    d.x2.push_back(d.nx == 2 ? b : 0.0);
    d.y.push_back(d.nx == 2 ? c : b);
  }
  d.x3.assign(d.x1.size(), 0.0);
  d.eqn = padded(entry.equation, 512);
  removesp(d.eqn);
  uppercase(d.eqn);
  return d;
}

const DataSet& michaelis_menten_set() {
  static const DataSet d = load("michaelis_menten_1004.dat");
  return d;
}
const DataSet& mixed_set() {
  static const DataSet d = load("mixed_noncompetitive_1004.dat");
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
FitResult fit_once(const DataSet& d, Model& model, std::ostream& out) {
  std::vector<double> vars(d.start.begin(), d.start.begin() + d.np);
  vars.resize(static_cast<std::size_t>(d.np + d.nx), 0.0);
  vars.push_back(1.0);
  std::vector<double> start = d.start;
  std::string eqn = d.eqn;
  const MaskBounds bounds = make_mask_bounds(d.lower, d.upper, d.np);
  const DataColumns data{d.x1, d.x2, d.x3, d.y};
  return levenberg_marquardt(out, data, static_cast<int>(d.x1.size()), d.np, d.nx, d.nc, eqn, vars,
                             start, bounds, model);
}

void report(benchmark::State& state, const FitResult& result) {
  state.counters["passes"] = result.iter;
  state.counters["converged"] = result.converged() ? 1 : 0;
  state.counters["ssr"] = result.ssr;
}

void BM_FitParser(benchmark::State& state, const DataSet& (*set)()) {
  const DataSet& d = set();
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
void BM_FitHand(benchmark::State& state, const DataSet& (*set)()) {
  const DataSet& d = set();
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
