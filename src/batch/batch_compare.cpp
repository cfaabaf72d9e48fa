// The comparison fits run through the same fit and reports as every other fit; only their text
// is not printed.
#include "batch/batch_compare.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "batch/table_input.hpp"
#include "reports/profile.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// Every model of a comparison is fitted with the weights of the file's own fit.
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

// Whether fit `a` (with verdict `va`) is to be kept before fit `b`: a sum of squares that is a
// number beats one that is not, a lower one beats a higher one, and of two at the same optimum
// (within same_optimum) the one the verdict finds at it is kept (the incumbent `b`, when both
// are or neither is).
[[nodiscard]] bool better(const FitRun& a, const Verdict& va, const FitRun& b, const Verdict& vb) {
  const double x = a.statistics.ssr;
  const double y = b.statistics.ssr;
  if (std::isnan(x)) return false;
  if (std::isnan(y)) return true;
  if (x < y - same_optimum * std::abs(y)) return true;
  return x <= y + same_optimum * std::abs(y) && va.optimum() && !vb.optimum();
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

std::array<double, parameter_slots> general_start(NestedPair pair, std::span<const double> optimum,
                                                  const ImportResult& simpler) {
  std::array<double, parameter_slots> s{};
  s[0] = optimum[0];
  s[1] = optimum[1];
  switch (pair.simpler) {
    case 3:
      s[2] = optimum[2];
      break;
    case 4:
      s[2] = 2.0 / (1.0 / optimum[2] + 1.0 / optimum[3]);
      break;
    case 5:
      s[2] = optimum[3];
      break;
    default:
      break;
  }
  for (std::size_t j = 0; j < static_cast<std::size_t>(simpler.np); ++j) {
    if (simpler.lower[j] <= simpler.upper[j]) {
      s[j] = std::clamp(s[j], simpler.lower[j], simpler.upper[j]);
    }
  }
  return s;
}

std::string not_comparable_reason(int model, const Verdict& verdict) {
  const std::string name = "model " + std::to_string(model);
  switch (verdict.kind) {
    case VerdictKind::at_optimum:
      return "";
    case VerdictKind::not_at_optimum:
      return "not comparable: " + name + " did not reach its optimum";
    case VerdictKind::undetermined:
      return "not comparable: " + name + " did not reach its optimum (undetermined)";
    case VerdictKind::not_tested:
      return verdict.no_degrees_of_freedom
                 ? "not comparable: " + name + " has no degrees of freedom"
                 : "not comparable: " + name + " did not reach its optimum (not tested)";
  }
  return "";
}

ModelScore model_score(const FitRun& run, const Verdict& verdict) {
  return ModelScore{run.problem.model,
                    std::string(trimmed(run.problem.modelname)),
                    run.problem.ndata,
                    run.problem.bounds.unmasked,
                    run.statistics.ssr,
                    run.statistics.aicc,
                    not_comparable_reason(run.problem.model, verdict)};
}

namespace {

// The fit of `target`'s model from `start` (within `header`'s bounds), kept in its place with
// start_from = `from` when it is better; true when it was kept.
bool try_start(ComparedModel& target, ImportResult header,
               const std::array<double, parameter_slots>& start, int from,
               const ModelChoice& choice) {
  header.start = start;
  FitRun run = silent_fit(header, choice);
  Judgement judgement = judge_fit(run, header);
  if (!better(run, judgement.verdict, target.run, target.judgement.verdict)) return false;
  target.run = std::move(run);
  target.judgement = std::move(judgement);
  target.header = std::move(header);
  target.start_from = from;
  target.held_at_bounds.clear();
  return true;
}

// A fit not at its optimum whose parameters press against bounds they are on: the others refitted
// with those held exactly there, and the result the start of one more fit, kept when it is
// better. This finishes a fit that crept along a bound, its steps cut short by it.
void finish_at_bounds(ComparedModel& m, const ModelChoice& choice) {
  const Verdict& v = m.judgement.verdict;
  if (v.kind != VerdictKind::not_at_optimum) return;
  FitProblem p = m.run.problem;
  std::vector<std::size_t> held;
  for (std::size_t j = 0; j < v.on_bounds.size(); ++j) {
    if (v.on_bounds[j] == BoundHit::none || v.tested[j] || p.bounds.pmask[j] == 0) continue;
    held.push_back(j);
    p.vars[j] = v.on_bounds[j] == BoundHit::lower ? p.bounds.pboundlo[j] : p.bounds.pboundhi[j];
  }
  if (held.empty()) return;
  const std::vector<double> refitted = refit_holding(p, m.run.scale, held);
  if (refitted.empty()) return;
  std::array<double, parameter_slots> start{};
  std::copy_n(refitted.begin(), std::min(refitted.size(), start.size()), start.begin());
  if (!try_start(m, m.header, start, m.start_from, choice)) return;
  for (const std::size_t j : held) m.held_at_bounds.push_back(static_cast<int>(j) + 1);
}

}  // namespace

Comparison compare_models(const ImportResult& file, const FitRun& own) {
  Comparison c;
  const ModelChoice choice = shared_choice(own);
  for (const int model : model_family(file.nx)) {
    ComparedModel m;
    m.model = model;
    m.header = header_for_model(file, model);
    m.run = model == file.model ? own : silent_fit(m.header, choice);
    m.judgement = judge_fit(m.run, m.header);
    m.own_start_ssr = m.run.statistics.ssr;
    c.fits.push_back(std::move(m));
  }
  const auto find = [&](int model) {
    return std::find_if(c.fits.begin(), c.fits.end(),
                        [model](const ComparedModel& m) { return m.model == model; });
  };
  const auto general_from_simpler = [&](NestedPair pair, ComparedModel& simpler,
                                        ComparedModel& general) {
    const ImportResult header = header_for_model(file, pair.general);
    static_cast<void>(try_start(general, header,
                                nested_start(pair, simpler.run.problem.vars, header), pair.simpler,
                                choice));
  };
  for (const NestedPair pair : nested_pairs) {
    const auto simpler = find(pair.simpler);
    const auto general = find(pair.general);
    if (simpler == c.fits.end() || general == c.fits.end()) continue;
    general_from_simpler(pair, *simpler, *general);
  }
  for (const NestedPair pair : nested_pairs) {
    const auto simpler = find(pair.simpler);
    const auto general = find(pair.general);
    if (simpler == c.fits.end() || general == c.fits.end()) continue;
    const ImportResult header = header_for_model(file, pair.simpler);
    if (try_start(*simpler, header, general_start(pair, general->run.problem.vars, header),
                  pair.general, choice)) {
      general_from_simpler(pair, *simpler, *general);
    }
  }
  for (ComparedModel& m : c.fits) finish_at_bounds(m, choice);
  std::vector<ModelScore> scores;
  for (const ComparedModel& m : c.fits) scores.push_back(model_score(m.run, m.judgement.verdict));
  c.ranking = rank_models(scores);
  for (const NestedPair pair : nested_pairs) {
    const auto simpler = find(pair.simpler);
    const auto general = find(pair.general);
    if (simpler == c.fits.end() || general == c.fits.end()) continue;
    c.tests.push_back(
        extra_sum_of_squares_test(model_score(simpler->run, simpler->judgement.verdict),
                                  model_score(general->run, general->judgement.verdict)));
  }
  return c;
}

void print_start_choices(std::ostream& out, const Comparison& c) {
  bool any = false;
  for (const ComparedModel& m : c.fits) {
    const bool paired = std::any_of(nested_pairs.begin(), nested_pairs.end(), [&](NestedPair p) {
      return p.general == m.model || p.simpler == m.model;
    });
    if (!paired) continue;
    if (!any) out << '\n';
    any = true;
    out << " Model " << m.model << ": ";
    if (m.file_fit()) {
      out << "the fit from its own start values is kept\n";
      continue;
    }
    out << "the fit started at "
        << (m.start_from == 0 ? std::string("its own start values")
                              : "the optimum of model " + std::to_string(m.start_from));
    if (!m.held_at_bounds.empty()) {
      const std::vector<std::string> names = parameter_names(m.run.problem);
      out << ", then refitted with ";
      for (std::size_t k = 0; k < m.held_at_bounds.size(); ++k) {
        if (k > 0) out << (k + 1 == m.held_at_bounds.size() ? " and " : ", ");
        out << printable(parameter_name(names, m.held_at_bounds[k]));
      }
      out << " held at " << (m.held_at_bounds.size() == 1 ? "its bound" : "their bounds") << ",";
    }
    out << " is kept (SSR " << e_text(m.run.statistics.ssr, 12, 4) << "; from its own start values "
        << e_text(m.own_start_ssr, 12, 4) << ")\n";
  }
}

}  // namespace rivo
