// A refusal is a value in the outcome and one line on the error stream; the reports of a fit
// that ran go to the text stream as the interactive run prints them.
#include "batch/input_fit.hpp"

#include <cmath>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>

#include "batch/batch_compare.hpp"
#include "batch/profile_report.hpp"
#include "batch/texts.hpp"
#include "util/console.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/number_text.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

void refuse(FileOutcome& o, std::ostream& err, Refusal refusal) {
  o.fitted = false;
  err << batch_program_name << ": " << input_label(o) << ": " << printable(refusal.message) << '\n';
  o.refusal = std::move(refusal);
}

// An input whose import or fit needs more memory than there is; the run goes on with the next.
void out_of_memory(FileOutcome& o, std::ostream& err) {
  o.run = FitRun{};
  o.comparison.reset();
  o.profile.reset();
  refuse(o, err,
         Refusal{Refusal::Kind::out_of_memory, o.data.outcome,
                 std::string("the memory ran out, so the ") + (o.table ? "curve" : "file") +
                     " is not fitted"});
}

[[nodiscard]] Refusal import_refusal(const ImportResult& data) {
  return Refusal{Refusal::Kind::import, data.outcome, import_message(data.outcome, data.model)};
}

// The profile of every model of a comparison; the file's own fit, when the comparison kept it,
// has its profile already. With the reports the models other than the file's own fit get their
// blocks.
void profile_comparison(const FileOutcome& o, Comparison& c, bool reports, std::ostream& text) {
  for (ComparedModel& m : c.fits) {
    const bool own_fit = m.model == o.run.problem.model && m.start_from == 0;
    m.profile = own_fit && o.profile ? *o.profile : profile_of(m.run);
    if (own_fit || !reports) continue;
    print_profile(text,
                  "Profile-likelihood 95% limits of model " + std::to_string(m.model) + ", " +
                      std::string(trimmed(m.run.problem.modelname)),
                  parameter_names(m.run.problem), m.run, *m.profile);
  }
}

// The first point whose weight the fit cannot use, as a refusal naming its line (or row).
[[nodiscard]] std::optional<Refusal> weight_refusal(const FileOutcome& o, Weighting weighting) {
  if (weighting == Weighting::none) return std::nullopt;
  const std::vector<double> w = data_weights(o.data, weighting);
  const bool sd = weighting == Weighting::sd;
  const auto sd_of = [&](std::size_t i) { return i < o.data.sd.size() ? o.data.sd[i] : 0.0; };
  // A negative SD would square to a usable weight, but it is no standard deviation.
  std::optional<std::size_t> bad_sd;
  for (std::size_t i = 0; sd && i < w.size() && !bad_sd; ++i) {
    if (sd_of(i) < 0.0) bad_sd = i;
  }
  const std::optional<std::size_t> bad = bad_sd ? bad_sd : first_unusable_weight(w);
  if (!bad) return std::nullopt;
  const std::size_t i = *bad;
  const int point = i < o.data.point_lines.size() ? o.data.point_lines[i] : 0;
  const double from = sd ? sd_of(i) : o.data.y[i];
  std::string message = (o.table ? "row " : "line ") + std::to_string(point) + ": " +
                        (sd ? "SD = " : "Y = ") + shortest_text(from);
  message += bad_sd ? " is not a standard deviation: every SD must be a finite number above 0"
                    : " gives the weight " + std::string(weight_formula(weighting)) + " = " +
                          shortest_text(w[i]) + "; every weight must be a finite number above 0";
  message += std::string(", so the ") + (o.table ? "curve" : "file") + " is not fitted";
  return Refusal{Refusal::Kind::weight, o.data.outcome, std::move(message), point};
}

// The continuation of a fit short of the optimum: the optimum, when reached, replaces the run
// and its judgement, so everything after it (profile, comparison, JSON, plot) uses it.
void continue_fit(FileOutcome& o, bool reports, std::ostream& text) {
  Continuation c = continue_to_optimum(o.run, o.data);
  o.continuation =
      ContinuationRecord{c.reached,     c.improved,          c.from,
                         c.solver.stop, c.solver.iterations, specified_method(o.run, o.judgement)};
  if (c.improved) {
    o.run = std::move(c.run);
    o.judgement = std::move(c.judgement);
  }
  if (reports) print_continuation(text, parameter_names(o), *o.continuation, o.run, o.judgement);
}

// The first fixed value outside the input's own bounds of its parameter (those of the data
// file's header or the automatic rule, where --lower or --upper do not give them).
[[nodiscard]] std::optional<Refusal> fixed_refusal(const FileOutcome& o,
                                                   const ModelChoice& choice) {
  for (const FixedParameter& f : choice.fixed) {
    if (f.index >= o.data.np) continue;
    const auto k = static_cast<std::size_t>(f.index);
    const double lower = o.data.lower[k];
    const double upper = o.data.upper[k];
    if (f.value >= lower && f.value <= upper) continue;
    return Refusal{Refusal::Kind::fixed_outside_bounds, o.data.outcome,
                   "--fix " + f.given + " lies outside the bounds " + shortest_text(lower) +
                       " ... " + shortest_text(upper) + " of P" + std::to_string(f.index + 1) +
                       ", so the " + (o.table ? "curve" : "file") + " is not fitted"};
  }
  return std::nullopt;
}

// Everything after the data are in, the same for a data file and a curve of a table: the
// point-count, weight and fixed-value refusals, the fit with its reports, the profile and the
// comparison.
void fit_imported(FileOutcome& o, const BatchOptions& options, std::ostream& text,
                  std::ostream& err) {
  const ModelChoice& choice = options.choice;
  if (too_many_points(o.data.ndata)) {
    // The import keeps only the first max_data_points rows.
    refuse(o, err,
           Refusal{Refusal::Kind::too_many_points, o.data.outcome,
                   "more than " + std::to_string(max_data_points) + " data points (" +
                       std::to_string(o.data.ndata) + "); the file is not fitted"});
    return;
  }
  if (std::optional<Refusal> bad = weight_refusal(o, choice.weighting)) {
    refuse(o, err, std::move(*bad));
    return;
  }
  if (std::optional<Refusal> bad = fixed_refusal(o, choice)) {
    refuse(o, err, std::move(*bad));
    return;
  }
  const bool reports = options.report == Report::full;
  if (reports) {
    write_weighting_line(text, choice.weighting);
    std::istringstream no_keyboard;
    Console con{no_keyboard, text, err, [](int) {}};
    try {
      o.run = fit_with_choice(con, o.data, choice);
    } catch (const FatalStop& stop) {
      refuse(o, err, Refusal{Refusal::Kind::fit_stopped, o.data.outcome, stop.what()});
      return;
    }
  } else {
    FitRun run = run_with_choice(o.data, choice);
    if (run.setup.stop) {
      refuse(o, err, Refusal{Refusal::Kind::fit_stopped, o.data.outcome, run.setup.stop->what()});
      return;
    }
    o.run = std::move(run);
  }
  o.fitted = o.run.fitted;
  // Every figure of a fit that starts where the model is no number is no number either.
  if (o.fitted && !std::isfinite(o.run.fit.start_ssr)) {
    refuse(
        o, err,
        Refusal{Refusal::Kind::not_finite, o.data.outcome,
                "the sum of squares at the start values is " + shortest_text(o.run.fit.start_ssr) +
                    " (the model is not a finite number at some point), so the " +
                    (o.table ? "curve" : "file") + " is not fitted"});
    return;
  }
  o.judgement = judge_fit(o.run, o.data);
  if (reports) print_judgement(text, parameter_names(o), o.judgement, o.run.fit.stop);
  if (!options.exact_method && needs_continuation(o.judgement)) continue_fit(o, reports, text);
  o.replicates = lack_of_fit_test(o.run.problem, o.run.statistics.ssr);
  if (o.replicates && reports) print_lack_of_fit(text, *o.replicates);
  if (options.profile) {
    o.profile = profile_of(o.run);
    if (reports) {
      print_profile(text, "Profile-likelihood 95% limits", parameter_names(o), o.run, *o.profile);
    }
  }
  if (options.compare) {
    o.comparison = compare_models(o.data, o.run);
    if (reports) {
      print_ranking(text, comparison_title(o, *o.comparison), o.comparison->ranking,
                    o.comparison->tests);
      print_start_choices(text, *o.comparison);
    }
    if (options.profile) profile_comparison(o, *o.comparison, reports, text);
  }
}

// The import of a data file and, when it is imported, the fit.
void import_and_fit(FileOutcome& o, const std::string& bare, const std::filesystem::path& workdir,
                    const BatchOptions& options, std::ostream& text, std::ostream& err) {
  const ModelChoice& choice = options.choice;
  const std::optional<GivenModel> given =
      choice.named() ? std::optional<GivenModel>(GivenModel{choice.model, choice.info()})
                     : std::nullopt;
  o.data = import_data_file(
      text, bare, workdir, highest_model, given ? &*given : nullptr, NameForm::exact,
      choice.weighting == Weighting::sd ? DataColumns::with_sd : DataColumns::standard,
      PointColumns::stored);
  const ImportKind kind = o.data.outcome.kind;
  // The line the interactive dialogue prints after an import that names no model.
  if (!given && kind != ImportKind::no_such_file && kind != ImportKind::bad_value &&
      (o.data.model < 1 || o.data.model > highest_model)) {
    write_model_number_reminder(text);
  }
  if (!o.data.outcome.ok()) {
    refuse(o, err, import_refusal(o.data));
    return;
  }
  use_given_lists(o.data, choice);
  fit_imported(o, options, text, err);
}

}  // namespace

FileOutcome fit_file(const std::string& name, bool compare, std::ostream& text, std::ostream& err) {
  return fit_file(name, ModelChoice{}, compare, text, err);
}

FileOutcome fit_file(const std::string& name, const ModelChoice& choice, bool compare,
                     std::ostream& text, std::ostream& err) {
  BatchOptions options;
  options.choice = choice;
  options.compare = compare;
  return fit_file(name, options, text, err);
}

FileOutcome fit_file(const std::string& name, const BatchOptions& options, std::ostream& text,
                     std::ostream& err) {
  FileOutcome o;
  o.name = name;
  o.names = options.choice.names;
  const std::filesystem::path path = platform::path_from_text(name);
  const std::string bare = platform::path_text(path.filename());
  if (bare.empty()) {
    refuse(o, err, Refusal{Refusal::Kind::not_a_file_name, {}, "not a file name"});
    return o;
  }
  // The import prints its path lines relative to a working directory: the file's own.
  std::error_code ec;
  std::filesystem::path workdir = path.has_parent_path()
                                      ? platform::absolute_path(path.parent_path(), ec)
                                      : std::filesystem::current_path(ec);
  if (ec) workdir = path.parent_path();

  try {
    import_and_fit(o, bare, workdir, options, text, err);
  } catch (const std::bad_alloc&) {
    out_of_memory(o, err);
  }
  return o;
}

FileOutcome refused_table(const std::string& name, const TableInput& table, std::ostream& text,
                          std::ostream& err) {
  FileOutcome o;
  o.name = name;
  o.table = TableSource{};
  write_free(text);
  write_free(text, {"DATA TABLE: " + printable(name)});
  write_free(text, {printable(table.error)});
  switch (table.refusal) {
    case TableRefusal::table:
      refuse(o, err, Refusal{Refusal::Kind::table, {}, table.error});
      break;
    case TableRefusal::too_large: {
      // The same refusal as a data file's of that size.
      ImportOutcome too_large;
      too_large.kind = ImportKind::too_large;
      refuse(o, err, Refusal{Refusal::Kind::import, too_large, table.error});
      break;
    }
    case TableRefusal::out_of_memory:
      refuse(o, err, Refusal{Refusal::Kind::out_of_memory, {}, table.error});
      break;
  }
  return o;
}

FileOutcome fit_curve(const std::string& name, const TableInput& table, std::size_t curve,
                      const BatchOptions& options, std::ostream& text, std::ostream& err) {
  FileOutcome o;
  o.name = name;
  o.names = options.choice.names;
  o.table = TableSource{
      table.group_column, std::string(table.data.group(curve)), 0, table.x_names, table.y_name,
      table.sd_name};
  o.table->wide = table.wide;
  if (table.wide) o.table->y_name = o.table->group;
  o.table->y_columns = table.y_columns;
  try {
    const TableCurveInput in = curve_input(table, curve, options.choice);
    o.table->rows_skipped = in.skipped;
    o.table->rows_left_out = in.left_out;
    o.data = in.data;
    write_table_lines(text, table, in);
    fit_imported(o, options, text, err);
  } catch (const std::bad_alloc&) {
    out_of_memory(o, err);
  }
  return o;
}

}  // namespace rivo
