// The comparison fits run through the same fit and reports as every other fit; only their text
// is not printed.
#include "batch/batch_compare.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "batch/table_input.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// What every model of a comparison is fitted with from the file's own fit: its weights, and its
// fixed parameters (--fix) at the same P-numbers, where a model has them.
[[nodiscard]] ModelChoice shared_choice(const FitRun& own) {
  ModelChoice choice;
  choice.weighting = own.problem.weighting;
  const MaskBounds& b = own.problem.bounds;
  for (std::size_t j = 0; j < b.pmask.size(); ++j) {
    if (b.pmask[j] == 0) choice.fixed.push_back({static_cast<int>(j), own.problem.vars[j], ""});
  }
  return choice;
}

[[nodiscard]] FitRun silent_fit(const ImportResult& header, const ModelChoice& choice) {
  FitRun run = run_with_choice(header, choice);
  if (run.setup.stop) throw FatalStop(*run.setup.stop);
  return run;
}

// A fit with a sum of squares that is a number beats one whose sum is not.
[[nodiscard]] bool better(const FitRun& a, const FitRun& b) {
  const double x = a.statistics.ssr;
  const double y = b.statistics.ssr;
  return !std::isnan(x) && (std::isnan(y) || x < y);
}

}  // namespace

std::vector<int> model_family(int nx) {
  std::vector<int> family;
  for (const ModelEntry& e : model_catalogue()) {
    if (e.nx == nx) family.push_back(e.number);
  }
  return family;
}

std::array<double, parameter_slots> nested_start(NestedPair pair, std::span<const double> optimum,
                                                 const ImportResult& general) {
  std::array<double, parameter_slots> s{};
  s[0] = optimum[0];
  s[1] = optimum[1];
  switch (pair.simpler) {
    case 1:  // Hill with n = 1
      s[2] = 1.0;
      break;
    case 3:  // Ki1 = Ki, Ki2 at its upper bound
      s[2] = optimum[2];
      s[3] = general.upper[3];
      break;
    case 4:  // Ki1 = Ki2 = Ki
      s[2] = optimum[2];
      s[3] = optimum[2];
      break;
    case 5:  // Ki1 at its upper bound, Ki2 = Ki
      s[2] = general.upper[2];
      s[3] = optimum[2];
      break;
    default:
      break;
  }
  return s;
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
                    run.problem.ndata,  run.problem.bounds.unmasked,
                    run.statistics.ssr, run.statistics.aicc};
}

Comparison compare_models(const ImportResult& file, const FitRun& own) {
  Comparison c;
  const ModelChoice choice = shared_choice(own);
  for (const int model : model_family(file.nx)) {
    ComparedModel m;
    m.model = model;
    m.header = header_for_model(file, model);
    m.run = model == file.model ? own : silent_fit(m.header, choice);
    m.own_start_ssr = m.run.statistics.ssr;
    c.fits.push_back(std::move(m));
  }
  const auto find = [&](int model) {
    return std::find_if(c.fits.begin(), c.fits.end(),
                        [model](const ComparedModel& m) { return m.model == model; });
  };
  for (const NestedPair pair : nested_pairs) {
    const auto simpler = find(pair.simpler);
    const auto general = find(pair.general);
    if (simpler == c.fits.end() || general == c.fits.end()) continue;
    ImportResult header = header_for_model(file, pair.general);
    header.start = nested_start(pair, simpler->run.problem.vars, header);
    FitRun run = silent_fit(header, choice);
    if (better(run, general->run)) {
      general->run = std::move(run);
      general->header = std::move(header);
      general->start_from = pair.simpler;
    }
  }
  std::vector<ModelScore> scores;
  for (ComparedModel& m : c.fits) {
    m.judgement = judge_fit(m.run, m.header);
    scores.push_back(model_score(m.run));
  }
  c.ranking = rank_models(scores);
  for (const NestedPair pair : nested_pairs) {
    const auto simpler = find(pair.simpler);
    const auto general = find(pair.general);
    if (simpler == c.fits.end() || general == c.fits.end()) continue;
    c.tests.push_back(
        extra_sum_of_squares_test(model_score(simpler->run), model_score(general->run)));
  }
  return c;
}

void print_start_choices(std::ostream& out, const Comparison& c) {
  bool any = false;
  for (const ComparedModel& m : c.fits) {
    const bool general = std::any_of(nested_pairs.begin(), nested_pairs.end(),
                                     [&](NestedPair p) { return p.general == m.model; });
    if (!general) continue;
    if (!any) out << '\n';
    any = true;
    out << " Model " << m.model << ": ";
    if (m.start_from == 0) {
      out << "the fit from its own start values is kept\n";
    } else {
      out << "the fit started at the optimum of model " << m.start_from << " is kept (SSR "
          << e_text(m.run.statistics.ssr, 12, 4) << "; from its own start values "
          << e_text(m.own_start_ssr, 12, 4) << ")\n";
    }
  }
}

}  // namespace rivo
