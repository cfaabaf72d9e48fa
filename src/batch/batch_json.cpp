// The JSON document. Keys keep their insertion order so that the document reads in the order of
// the text report: header, iteration, parameters, correlation, statistics, points.
#include "batch/batch_json.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <sstream>

#include "batch/options.hpp"
#include "batch/profile_report.hpp"
#include "driver/fit_setup.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"
#include "util/version.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;

// Every number of the document goes through here: one that is not finite is null, and a
// negative zero is written as 0 (a script would otherwise read "-0.0" as a sign).
[[nodiscard]] json number(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v == 0.0 ? 0.0 : v;
}

[[nodiscard]] json first_values(std::span<const double> values, int n) {
  json a = json::array();
  for (int j = 0; j < n; ++j) a.push_back(number(values[static_cast<std::size_t>(j)]));
  return a;
}

// The correlation matrix as rows; it is stored column-major over the free parameters.
[[nodiscard]] json correlation_rows(const Uncertainty& u) {
  if (u.aborted) return nullptr;
  const auto n = static_cast<std::size_t>(std::llround(std::sqrt(u.correlation.size())));
  json rows = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    json row = json::array();
    for (std::size_t j = 0; j < n; ++j) row.push_back(number(u.correlation[j * n + i]));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A side of a profile interval: its limit, or null for a side that is open.
[[nodiscard]] json profile_side_json(const ProfileSide& side) {
  return side.open() ? json(nullptr) : number(side.value);
}

// The standard errors and limits of the abort path are not defined: null. With a profile, each
// parameter's profile limits and how each side's search ended follow the symmetric limits.
[[nodiscard]] json parameters_json(const FitRun& run, const std::vector<std::string>& names,
                                   const std::optional<ProfileLimits>& profile) {
  const FitProblem& p = run.problem;
  const Uncertainty& u = run.uncertainty;
  json params = json::array();
  for (int j = 0; j < p.layout.np; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double value = p.vars[k];
    // A fixed parameter (--fix) has no standard error and no limits.
    const bool fixed = p.bounds.pmask[k] == 0;
    const bool defined = !fixed && !u.aborted && k < u.se.size() && k < u.ci.size();
    const auto when_defined = [&](double v) { return defined ? number(v) : json(nullptr); };
    json entry{{"index", j + 1}, {"name", parameter_name(names, j + 1)}, {"value", number(value)}};
    if (fixed) entry["fixed"] = true;
    entry["standard_error"] = when_defined(defined ? u.se[k] : 0.0);
    entry["ci95_low"] = when_defined(defined ? value - u.ci[k] : 0.0);
    entry["ci95_high"] = when_defined(defined ? value + u.ci[k] : 0.0);
    params.push_back(std::move(entry));
    if (profile && k < profile->parameters.size()) {
      const ProfileInterval& interval = profile->parameters[k];
      json& param = params.back();
      param["profile_lower"] = profile_side_json(interval.lower);
      param["profile_upper"] = profile_side_json(interval.upper);
      param["profile_lower_end"] = profile_end_name(interval.lower.end);
      param["profile_upper_end"] = profile_end_name(interval.upper.end);
    }
  }
  return params;
}

// The threshold the profile limits are found at; the threshold is not defined without degrees
// of freedom.
[[nodiscard]] json profile_json(const ProfileLimits& p) {
  const bool defined = p.dof > 0;
  const auto when_defined = [&](double v) { return defined ? number(v) : json(nullptr); };
  return json{{"dof", p.dof},
              {"t", when_defined(p.t)},
              {"ssr", when_defined(p.ssr)},
              {"threshold_ssr", when_defined(p.threshold)}};
}

// The residuals are Y_obs - Y_calc also for a weighted fit, whose points carry their weights.
// Each point names where it came from: the table's row or the data file's line.
[[nodiscard]] json points_json(const FitRun& run, const std::vector<int>& rows) {
  const FitProblem& p = run.problem;
  const std::vector<double> residuals = observed_residuals(run);
  json points = json::array();
  for (int i = 0; i < p.ndata; ++i) {
    const auto k = static_cast<std::size_t>(i);
    json point;
    if (k < rows.size()) point["row"] = rows[k];
    point["x1"] = number(p.x1[k]);
    if (p.layout.nx >= 2) point["x2"] = number(p.x2[k]);
    if (p.layout.nx >= 3) point["x3"] = number(p.x3[k]);
    point["y_obs"] = number(p.y1[k]);
    point["y_calc"] = number(p.ycalc[k]);
    point["residual"] = number(residuals[k]);
    if (p.weighted()) point["weight"] = number(p.weights[k]);
    points.push_back(std::move(point));
  }
  return points;
}

[[nodiscard]] json trust_json(const std::vector<std::string>& names,
                              const std::vector<TrustFlag>& flags) {
  json all = json::array();
  for (const TrustFlag& f : flags) {
    json j{{"kind", trust_kind_name(f.kind)}};
    if (!f.parameters.empty()) {
      json names_of = json::array();
      json indices = json::array();
      for (const int k : f.parameters) {
        names_of.push_back(parameter_name(names, k));
        indices.push_back(k);
      }
      j["parameters"] = std::move(names_of);
      j["indices"] = std::move(indices);
    }
    if (!f.bound.empty()) j["bound"] = f.bound;
    const TrustKindFacts& facts = trust_kind_facts(f.kind);
    if (!facts.value_key.empty()) {
      const std::string key(facts.value_key);
      j[key] = facts.value_is_count ? json(static_cast<int>(f.value)) : number(f.value);
    }
    j["message"] = f.message();
    all.push_back(std::move(j));
  }
  return all;
}

[[nodiscard]] json iteration_json(const FitResult& fit) {
  const std::string_view stop = stop_message_text(fit.stop);
  return json{{"iterations", fit.logged_pass},
              {"passes", iterations(fit)},
              {"end_reason", end_reason(fit.stop)},
              {"stop_message", stop.empty() ? json(nullptr) : json(stop)},
              {"end_message", end_message_text(fit.converged())}};
}

[[nodiscard]] json refusal_json(const Refusal& r, bool table) {
  json j{{"kind", refusal_kind_name(r)}};
  const ImportOutcome& i = r.import;
  if (r.kind == Refusal::Kind::import && i.kind == ImportKind::bad_value) {
    j["line"] = i.line;
    j["item"] = i.item;
    j["text"] = i.text;
  }
  if (r.kind == Refusal::Kind::import && i.kind == ImportKind::sd_missing) j["line"] = i.line;
  if (r.kind == Refusal::Kind::import && i.kind == ImportKind::parameter_count_mismatch) {
    j["expected"] = i.expected;
    j["found"] = i.found;
  }
  if (r.kind == Refusal::Kind::weight) j[table ? "row" : "line"] = r.point;
  j["message"] = r.message;
  return j;
}

// The powers of two the fit ran in; every other number of the document is in the file's units.
// An equation of the user's own adds the units inferred for its parameters, or, when they are
// not known, says why it ran in the file's units.
[[nodiscard]] json rescaled_json(const FitRun& run, const std::vector<std::string>& names) {
  const UnitScale& s = run.scale;
  if (!run.problem.equation.empty() && s.units.empty()) {
    return json{{"reason", s.reason.empty() ? "the equation's units are not known" : s.reason}};
  }
  json j{{"x1", s.x1}, {"x2", s.x2}, {"y", s.y}};
  if (!s.units.empty()) {
    json units = json::object();
    for (std::size_t k = 0; k < s.units.size() && k < names.size(); ++k)
      units[names[k]] = s.units[k];
    j["units"] = units;
  }
  return j;
}

// The corrected AIC is not defined with fewer than np + 2 points (its correction divides by
// ndata - np - 1); the statistics then hold a stand-in, written as null.
[[nodiscard]] json aicc_json(double aicc, int ndata, int np) {
  return ndata - np <= 1 ? json(nullptr) : number(aicc);
}

[[nodiscard]] json statistics_json(const Statistics& s, int ndata, int np) {
  return json{{"r_squared", number(s.r2)},
              {"standard_error", number(s.se)},
              {"ssr", number(s.ssr)},
              {"aicc", aicc_json(s.aicc, ndata, np)}};
}

// The lack-of-fit test; f and p are null where it is not defined, and `gap` says why.
[[nodiscard]] json replicates_json(const LackOfFitTest& t) {
  const bool defined = t.gap == LackOfFitGap::none;
  const auto gap_name = [&]() -> json {
    switch (t.gap) {
      case LackOfFitGap::none:
        break;
      case LackOfFitGap::no_lack_of_fit_df:
        return "no_lack_of_fit_df";
      case LackOfFitGap::no_pure_error:
        return "no_pure_error";
    }
    return nullptr;
  };
  return json{{"groups", t.groups},
              {"replicated", t.replicated},
              {"pure_error_ss", number(t.pure_error_ss)},
              {"pure_error_df", t.pure_error_df},
              {"lack_of_fit_ss", number(t.lack_of_fit_ss)},
              {"lack_of_fit_df", t.lack_of_fit_df},
              {"f", defined ? number(t.f) : json(nullptr)},
              {"p", defined ? number(t.p) : json(nullptr)},
              {"gap", gap_name()}};
}

// The optimum test's result beside the iteration's own end.
void add_verdict(json& j, const Verdict& v) {
  j["optimum"] = v.optimum;
  j["optimality"] = number(v.optimality);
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
           {"ssr", number(r.score.ssr)},
           {"aicc", aicc_json(r.score.aicc, r.score.ndata, r.score.np)},
           {"delta_aicc", number(r.delta_aicc)},
           {"weight", number(r.weight)}};
    if (fit != c.fits.end()) {
      const ImportResult& h = fit->header;
      m["start"] = first_values(h.start, h.np);
      m["lower"] = first_values(h.lower, h.np);
      m["upper"] = first_values(h.upper, h.np);
      m["rescaled"] = rescaled_json(fit->run, parameter_names(fit->run.problem));
      m["start_from"] = fit->start_from == 0 ? json("own") : json(fit->start_from);
      m["iteration"] = iteration_json(fit->run.fit);
      add_verdict(m, fit->judgement.verdict);
      const std::vector<std::string> names = parameter_names(fit->run.problem);
      m["parameters"] = parameters_json(fit->run, names, fit->profile);
      if (fit->profile) m["profile"] = profile_json(*fit->profile);
      m["trust_flags"] = trust_json(names, fit->judgement.flags);
    }
    models.push_back(std::move(m));
  }
  json tests = json::array();
  for (const FTest& t : c.tests) {
    json test{{"simpler", t.simpler}, {"general", t.general}, {"df1", t.df1}, {"df2", t.df2}};
    test["comparable"] = t.comparable;
    if (t.comparable) {
      test["f"] = number(t.f);
      test["p"] = number(t.p);
    } else {
      test["f"] = nullptr;
      test["p"] = nullptr;
      test["message"] = std::string(not_comparable_text);
    }
    tests.push_back(std::move(test));
  }
  return json{{"models", std::move(models)}, {"f_tests", std::move(tests)}};
}

// A continued fit: where the solver started and how it ended, and the iteration's own figures
// (its parameters with their standard errors and symmetric limits, sum of squares, verdict).
void add_continuation(json& f, const ContinuationRecord& c, const std::vector<std::string>& names) {
  f["continued"] = c.improved;
  f["continuation"] = json{{"from", continued_from_name(c.from)},
                           {"solver_stop", trust_region_stop_name(c.stop)},
                           {"iterations", c.iterations}};
  const SpecifiedMethod& s = c.specified;
  json params = json::array();
  for (std::size_t k = 0; k < s.parameters.size(); ++k) {
    const bool defined = !s.aborted && k < s.se.size() && k < s.ci.size();
    const auto when_defined = [&](double v) { return defined ? number(v) : json(nullptr); };
    const double value = s.parameters[k];
    params.push_back(json{{"name", parameter_name(names, static_cast<int>(k) + 1)},
                          {"value", number(value)},
                          {"standard_error", when_defined(defined ? s.se[k] : 0.0)},
                          {"ci95_low", when_defined(defined ? value - s.ci[k] : 0.0)},
                          {"ci95_high", when_defined(defined ? value + s.ci[k] : 0.0)}});
  }
  json m{{"parameters", params}, {"ssr", number(s.ssr)}, {"end_reason", end_reason(s.stop)}};
  add_verdict(m, s.verdict);
  f["specified_method"] = m;
}

}  // namespace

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
  json table{{"group_column", t.group_column ? json(*t.group_column) : json(nullptr)},
             {"rows_skipped", t.rows_skipped}};
  // A table that was read: the header of each column by its role, and the rows left out.
  if (!t.x_names.empty()) {
    json columns = json::object();
    if (t.y_columns.empty()) {
      for (const ColumnRole& c : column_roles(t.x_names, t.y_name, t.sd_name)) {
        columns[c.role] = c.name;
      }
    } else {
      columns["X1"] = t.x_names.front();
      columns["X2_from_header"] = true;
      columns["Y"] = t.y_columns;
    }
    if (t.wide) table["wide"] = true;
    table["columns"] = columns;
    json left = json::array();
    for (const TableCurve::LeftOut& cell : t.rows_left_out) {
      left.push_back(json{{"row", cell.row}, {"column", cell.column}, {"text", cell.text}});
    }
    table["rows_left_out"] = left;
  }
  return table;
}

json file_json(const FileOutcome& o) {
  json f;
  f["file"] = o.name;
  if (o.table && o.table->named_curve()) f["group"] = o.table->group;
  if (o.table) f["table"] = table_json(*o.table);
  f["status"] = o.fitted ? "fitted" : "refused";
  if (!o.fitted) {
    if (o.refusal) f["reason"] = refusal_json(*o.refusal, o.table.has_value());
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
  f["dof"] = d.ndata - run.problem.bounds.unmasked;
  f["start"] = first_values(d.start, d.np);
  f["lower"] = first_values(d.lower, d.np);
  f["upper"] = first_values(d.upper, d.np);
  f["rescaled"] = rescaled_json(run, parameter_names(o));
  // Written for a weighted fit only: an unweighted fit's document stays as it always was.
  if (run.problem.weighted()) f["weighting"] = weighting_name(run.problem.weighting);
  f["iteration"] = iteration_json(run.fit);
  add_verdict(f, o.judgement.verdict);
  const std::vector<std::string> names = parameter_names(o);
  f["parameters"] = parameters_json(run, names, o.profile);
  if (o.profile) f["profile"] = profile_json(*o.profile);
  f["correlation"] = correlation_rows(run.uncertainty);
  f["statistics"] = statistics_json(run.statistics, d.ndata, run.problem.bounds.unmasked);
  if (o.replicates) f["replicates"] = replicates_json(*o.replicates);
  f["points"] = points_json(run, d.point_lines);
  f["trust_flags"] = trust_json(names, o.judgement.flags);
  if (o.continuation) add_continuation(f, *o.continuation, names);
  if (!o.svg.empty()) f["svg"] = platform::path_text(o.svg);
  if (o.comparison) f["comparison"] = comparison_json(*o.comparison);
  return f;
}

// The document is written by hand around its entries so that no entry waits for the next: the
// head, each entry indented as the whole document's dump would indent it, and the close.
void begin_document(std::ostream& out) {
  out << "{\n  \"program\": " << json(batch_program_name).dump()
      << ",\n  \"version\": " << json(program_version).dump() << ",\n  \"files\": [";
}

std::string entry_text(const nlohmann::ordered_json& entry) {
  // A name need not be UTF-8: bytes that are not become U+FFFD rather than stopping the dump.
  const std::string text =
      entry.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string indented;
  indented.reserve(text.size() + text.size() / 8);
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    indented += "    ";
    indented.append(text, from, stop - from);
    if (end != std::string::npos) indented += '\n';
    from = stop + 1;
  }
  return indented;
}

std::string entry_line(const nlohmann::ordered_json& entry) {
  return entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

void write_entry_text(std::ostream& out, std::string_view text, bool first) {
  out << (first ? "\n" : ",\n");
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
}

void write_entry(std::ostream& out, const nlohmann::ordered_json& entry, bool first) {
  write_entry_text(out, entry_text(entry), first);
}

void end_document(std::ostream& out) { out << "\n  ]\n}\n"; }

}  // namespace rivo
