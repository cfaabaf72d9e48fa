// The comparison fits run through the same fit and reports as every other fit; only their text
// goes to a stream that discards it.
#include "batch/batch_compare.hpp"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

#include "util/console.hpp"
#include "util/null_stream.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

void silent_fit(ComparedModel& m) {
  NullStream quiet;
  std::istringstream no_keyboard;
  Console con{no_keyboard, quiet, quiet, [](int) {}};
  m.run = fit_and_report(con, m.header);
}

}  // namespace

std::vector<int> model_family(int nx) {
  if (nx == 1) return {1, 2};
  if (nx == 2) return {3, 4, 5, 6};
  return {};
}

ImportResult header_for_model(const ImportResult& file, int model) {
  ImportResult r = file;
  const ModelInfo info = npar(model);
  r.model = model;
  r.take_model(info);
  r.status = ImportStatus::imported;
  // P1 and P2 always carry over; so does P3 between the inhibition models.
  for (int j = std::min(file.np, info.np); j < parameter_slots; ++j) {
    const auto k = static_cast<std::size_t>(j);
    r.start[k] = 0.0;
    r.lower[k] = 0.0;
    r.upper[k] = 0.0;
  }
  if (model == 2 && file.np < 3) {
    r.start[2] = hill_start;
    r.lower[2] = hill_lower;
    r.upper[2] = hill_upper;
  }
  if (model == 6 && file.np < 4) {
    r.start[3] = file.start[2];
    r.lower[3] = file.lower[2];
    r.upper[3] = file.upper[2];
  }
  return r;
}

ModelScore model_score(const FitRun& run) {
  return ModelScore{run.problem.model,  std::string(trimmed(run.problem.modelname)),
                    run.problem.ndata,  run.problem.layout.np,
                    run.statistics.ssr, run.statistics.aicc};
}

Comparison compare_models(const ImportResult& file, const FitRun& own) {
  Comparison c;
  std::vector<ModelScore> scores;
  for (const int model : model_family(file.nx)) {
    ComparedModel m;
    m.model = model;
    m.header = header_for_model(file, model);
    if (model == file.model) {
      m.run = own;
    } else {
      silent_fit(m);
    }
    scores.push_back(model_score(m.run));
    c.fits.push_back(std::move(m));
  }
  c.ranking = rank_models(scores);
  for (const NestedPair pair : nested_pairs) {
    const auto find = [&](int model) {
      return std::find_if(scores.begin(), scores.end(),
                          [model](const ModelScore& s) { return s.model == model; });
    };
    const auto simpler = find(pair.simpler);
    const auto general = find(pair.general);
    if (simpler == scores.end() || general == scores.end()) continue;
    c.tests.push_back(extra_sum_of_squares_test(*simpler, *general));
  }
  return c;
}

}  // namespace rivo
