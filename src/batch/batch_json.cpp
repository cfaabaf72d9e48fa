// The JSON document. Keys keep their insertion order so that the document reads in the order of
// the text report: header, iteration, parameters, correlation, statistics, points.
#include "batch/batch_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <sstream>

#include "driver/fit_setup.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "util/text.hpp"
#include "util/version.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;

[[nodiscard]] json first_values(std::span<const double> values, int n) {
  json a = json::array();
  for (int j = 0; j < n; ++j) a.push_back(values[static_cast<std::size_t>(j)]);
  return a;
}

[[nodiscard]] std::string parameter_name(int j) { return "P" + std::to_string(j); }

[[nodiscard]] std::string kind_name(TrustFlag::Kind kind) {
  switch (kind) {
    case TrustFlag::Kind::at_bound:
      return "at_bound";
    case TrustFlag::Kind::ill_determined:
      return "ill_determined";
    case TrustFlag::Kind::inversion_abort:
      return "matrix_inversion_abort";
  }
  return "";
}

// The correlation matrix as rows; it is stored column-major over the free parameters.
[[nodiscard]] json correlation_rows(const Uncertainty& u) {
  if (u.aborted) return nullptr;
  const auto n = static_cast<std::size_t>(std::llround(std::sqrt(u.correlation.size())));
  json rows = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    json row = json::array();
    for (std::size_t j = 0; j < n; ++j) row.push_back(u.correlation[j * n + i]);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The name of parameter j (1-based): the given one, else Pj.
[[nodiscard]] std::string parameter_name(int j, const std::vector<std::string>& names) {
  const auto k = static_cast<std::size_t>(j - 1);
  return k < names.size() ? names[k] : parameter_name(j);
}

[[nodiscard]] json parameters_json(const FitRun& run, const std::vector<std::string>& names = {}) {
  const FitProblem& p = run.problem;
  json params = json::array();
  for (int j = 0; j < p.layout.np; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double value = p.vars[k];
    const double ci = run.uncertainty.ci[k];
    params.push_back(json{{"name", parameter_name(j + 1, names)},
                          {"value", value},
                          {"standard_error", run.uncertainty.se[k]},
                          {"ci95_low", value - ci},
                          {"ci95_high", value + ci}});
  }
  return params;
}

[[nodiscard]] json points_json(const FitRun& run) {
  const FitProblem& p = run.problem;
  json points = json::array();
  for (int i = 0; i < p.ndata; ++i) {
    const auto k = static_cast<std::size_t>(i);
    json point;
    point["x1"] = p.x1[k];
    if (p.layout.nx >= 2) point["x2"] = p.x2[k];
    if (p.layout.nx >= 3) point["x3"] = p.x3[k];
    point["y_obs"] = p.y1[k];
    point["y_calc"] = p.ycalc[k];
    point["residual"] = run.fit.r[k];
    points.push_back(std::move(point));
  }
  return points;
}

[[nodiscard]] json trust_json(const FitRun& run, const std::vector<std::string>& given = {}) {
  json flags = json::array();
  for (const TrustFlag& f : trust_flags(run)) {
    json j{{"kind", kind_name(f.kind)}};
    json names = json::array();
    for (const int p : f.parameters) names.push_back(parameter_name(p, given));
    if (!f.parameters.empty()) j["parameters"] = std::move(names);
    if (f.kind == TrustFlag::Kind::at_bound) {
      j["bound"] = f.bound;
      j["value"] = f.value;
    }
    if (f.kind == TrustFlag::Kind::ill_determined) j["correlation"] = f.value;
    j["message"] = f.message();
    flags.push_back(std::move(j));
  }
  return flags;
}

[[nodiscard]] json iteration_json(const FitResult& fit) {
  const std::string_view stop = stop_message_text(fit.stop);
  return json{{"iterations", fit.logged_pass},
              {"passes", iterations(fit)},
              {"end_reason", end_reason(fit.stop)},
              {"stop_message", stop.empty() ? json(nullptr) : json(stop)},
              {"end_message", end_message_text(fit.converged())}};
}

[[nodiscard]] json refusal_json(const Refusal& r) {
  json j{{"kind", refusal_kind_name(r)}};
  const ImportOutcome& i = r.import;
  if (r.kind == Refusal::Kind::import && i.kind == ImportKind::bad_value) {
    j["line"] = i.line;
    j["item"] = i.item;
    j["text"] = i.text;
  }
  if (r.kind == Refusal::Kind::import && i.kind == ImportKind::parameter_count_mismatch) {
    j["expected"] = i.expected;
    j["found"] = i.found;
  }
  j["message"] = r.message;
  return j;
}

// The powers of two the fit ran in; every other number of the document is in the file's units.
// The parameters of an equation of the user's own have no known units, so it is never rescaled.
[[nodiscard]] json rescaled_json(const FitRun& run) {
  if (!run.problem.equation.empty()) return nullptr;
  return json{{"x1", run.scale.x1}, {"x2", run.scale.x2}, {"y", run.scale.y}};
}

[[nodiscard]] json statistics_json(const Statistics& s) {
  return json{{"r_squared", s.r2}, {"standard_error", s.se}, {"ssr", s.ssr}, {"aicc", s.aicc}};
}

[[nodiscard]] json comparison_json(const Comparison& c) {
  json models = json::array();
  for (const RankedModel& r : c.ranking) {
    const auto fit = std::find_if(c.fits.begin(), c.fits.end(),
                                  [&](const ComparedModel& m) { return m.model == r.score.model; });
    json m{{"rank", r.rank},
           {"model", r.score.model},
           {"model_name", r.score.name},
           {"np", r.score.np},
           {"ssr", r.score.ssr},
           {"aicc", r.score.aicc},
           {"delta_aicc", r.delta_aicc},
           {"weight", r.weight}};
    if (fit != c.fits.end()) {
      const ImportResult& h = fit->header;
      m["start"] = first_values(h.start, h.np);
      m["lower"] = first_values(h.lower, h.np);
      m["upper"] = first_values(h.upper, h.np);
      m["rescaled"] = rescaled_json(fit->run);
      m["iteration"] = iteration_json(fit->run.fit);
      m["parameters"] = parameters_json(fit->run);
      m["trust_flags"] = trust_json(fit->run);
    }
    models.push_back(std::move(m));
  }
  json tests = json::array();
  for (const FTest& t : c.tests) {
    tests.push_back(json{{"simpler", t.simpler},
                         {"general", t.general},
                         {"df1", t.df1},
                         {"df2", t.df2},
                         {"f", t.f},
                         {"p", t.p}});
  }
  return json{{"models", std::move(models)}, {"f_tests", std::move(tests)}};
}

}  // namespace

std::string TrustFlag::message() const {
  switch (kind) {
    case Kind::at_bound:
      return "at bound: standard error not meaningful";
    case Kind::ill_determined:
      return "ill-determined";
    case Kind::inversion_abort:
      return "matrix inversion aborted: standard errors and limits are not available";
  }
  return "";
}

std::vector<TrustFlag> trust_flags(const FitRun& run) {
  std::vector<TrustFlag> flags;
  const FitProblem& p = run.problem;
  for (int j = 0; j < p.layout.np; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double lo = p.bounds.pboundlo[k];
    const double hi = p.bounds.pboundhi[k];
    const double value = p.vars[k];
    const double reach = bound_fraction * std::abs(hi - lo);
    const double to_lo = std::abs(value - lo);
    const double to_hi = std::abs(hi - value);
    if (to_lo <= reach || to_hi <= reach) {
      flags.push_back(
          TrustFlag{TrustFlag::Kind::at_bound, {j + 1}, to_lo <= to_hi ? "lower" : "upper", value});
    }
  }
  if (run.uncertainty.aborted) {
    flags.push_back(TrustFlag{TrustFlag::Kind::inversion_abort, {}, "", 0.0});
    return flags;
  }
  // The matrix covers the free parameters in order; map them back to parameter numbers.
  std::vector<int> free;
  for (int j = 0; j < p.layout.np; ++j) {
    if (p.bounds.pmask[static_cast<std::size_t>(j)] != 0) free.push_back(j + 1);
  }
  const std::size_t n = free.size();
  if (run.uncertainty.correlation.size() != n * n) return flags;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double r = run.uncertainty.correlation[i * n + j];
      if (std::abs(r) > correlation_limit) {
        flags.push_back(TrustFlag{TrustFlag::Kind::ill_determined, {free[i], free[j]}, "", r});
      }
    }
  }
  return flags;
}

std::string end_reason(FitStop stop) {
  switch (stop) {
    case FitStop::converged:
      return "converged";
    case FitStop::no_sensitive:
      return "no_sensitive_parameters";
    case FitStop::singular_at_limit:
      return "singular_at_lambda_limit";
    case FitStop::lambda_too_large:
      return "lambda_too_large";
    case FitStop::max_iterations:
      return "max_iterations";
  }
  return "";
}

int iterations(const FitResult& fit) { return std::min(fit.iter, lm::last_pass); }

// Where the points of a table's fit came from.
[[nodiscard]] json table_json(const TableSource& t) {
  return json{{"group_column", t.group_column ? json(*t.group_column) : json(nullptr)},
              {"rows_skipped", t.rows_skipped}};
}

json file_json(const FileOutcome& o) {
  json f;
  f["file"] = o.name;
  if (o.table && o.table->group_column) f["group"] = o.table->group;
  if (o.table) f["table"] = table_json(*o.table);
  f["status"] = o.fitted ? "fitted" : "refused";
  if (!o.fitted) {
    if (o.refusal) f["reason"] = refusal_json(*o.refusal);
    if (o.data.model >= 1 && o.data.model <= highest_model) f["model"] = o.data.model;
    return f;
  }
  const ImportResult& d = o.data;
  const FitRun& run = o.run;
  // An equation of the user's own is no catalogue model.
  const bool own_equation = !run.problem.equation.empty();
  f["model"] = own_equation ? json(nullptr) : json(d.model);
  f["model_name"] = std::string(trimmed(d.modelname));
  f["equation"] = own_equation ? std::string(trimmed(prepared_equation(run.problem.equation)))
                               : std::string(trimmed(run.problem.eqn));
  f["ndata"] = d.ndata;
  f["np"] = d.np;
  f["nx"] = d.nx;
  f["start"] = first_values(d.start, d.np);
  f["lower"] = first_values(d.lower, d.np);
  f["upper"] = first_values(d.upper, d.np);
  f["rescaled"] = rescaled_json(run);
  f["iteration"] = iteration_json(run.fit);
  f["parameters"] = parameters_json(run, o.names);
  f["correlation"] = correlation_rows(run.uncertainty);
  f["statistics"] = statistics_json(run.statistics);
  f["points"] = points_json(run);
  f["trust_flags"] = trust_json(run, o.names);
  if (!o.svg.empty()) f["svg"] = o.svg.string();
  if (o.comparison) f["comparison"] = comparison_json(*o.comparison);
  return f;
}

// The document is written by hand around its entries so that no entry waits for the next: the
// head, each entry indented as the whole document's dump would indent it, and the close.
void begin_document(std::ostream& out) {
  out << "{\n  \"program\": " << json(batch_program_name).dump()
      << ",\n  \"version\": " << json(program_version).dump() << ",\n  \"files\": [";
}

void write_entry(std::ostream& out, const nlohmann::ordered_json& entry, bool first) {
  out << (first ? "\n" : ",\n");
  const std::string text = entry.dump(2);
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    out << "    ";
    out.write(text.data() + from, static_cast<std::streamsize>(stop - from));
    if (end != std::string::npos) out << '\n';
    from = stop + 1;
  }
  out.flush();
}

void end_document(std::ostream& out) { out << "\n  ]\n}\n"; }

}  // namespace rivo
