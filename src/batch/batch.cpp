// The batch run. Each file goes through the same import, fit and reports as in the interactive
// run; only the dialogue around them (listing, prompts, confirmation, pauses) is left out.
#include "batch/batch.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <tuple>

#include "batch/batch_compare.hpp"
#include "batch/batch_json.hpp"
#include "batch/model_options.hpp"
#include "batch/ordered_work.hpp"
#include "batch/profile_report.hpp"
#include "batch/summary.hpp"
#include "fitting/model_function.hpp"
#include "reports/svg_plot.hpp"
#include "util/console.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/null_stream.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

void refuse(FileOutcome& o, std::ostream& err, Refusal refusal) {
  o.fitted = false;
  std::string label = o.name;
  if (o.table && o.table->group_column) {
    label += " (" + *o.table->group_column + " = " + o.table->group + ")";
  }
  err << batch_program_name << ": " << label << ": " << refusal.message << '\n';
  o.refusal = std::move(refusal);
}

[[nodiscard]] Refusal import_refusal(const ImportResult& data) {
  return Refusal{Refusal::Kind::import, data.outcome, import_message(data.outcome, data.model)};
}

// The fitted model along one inhibitor level, evaluated by its own parser so that the fit's
// numbers are not touched.
class CurveModel {
 public:
  explicit CurveModel(const FitProblem& p)
      : model_(quiet_),
        vars_(p.vars),
        eqn_(p.eqn),
        np_(p.layout.np),
        nx_(p.layout.nx),
        nc_(p.layout.nc) {}

  double operator()(double x1, double x2) {
    const auto base = static_cast<std::size_t>(np_);
    vars_[base] = x1;
    if (nx_ >= 2) vars_[base + 1] = x2;
    const int iflag = built_ ? 2 : 1;
    built_ = true;
    return model_.func(iflag, nc_, np_, nx_, eqn_, vars_);
  }

 private:
  NullStream quiet_;
  ModelFunction model_;
  std::vector<double> vars_;
  std::string eqn_;
  int np_, nx_, nc_;
  bool built_ = false;
};

[[nodiscard]] std::string comparison_title(const FileOutcome& o, const Comparison& c) {
  std::string models;
  for (std::size_t i = 0; i < c.fits.size(); ++i) {
    if (i > 0) models += i + 1 == c.fits.size() ? " and " : ", ";
    models += std::to_string(c.fits[i].model);
  }
  return "Model comparison of " + o.name + " (models " + models + ", ranked by corrected AIC):";
}

// One output document: to standard output for "-", else replaced whole through a temporary file
// so that a failed or concurrent write never leaves a part of it. Reports a failure on `err`.
[[nodiscard]] bool write_output(const std::string& option, const std::filesystem::path& path,
                                const std::string& what, const std::string& text, std::ostream& out,
                                std::ostream& err) {
  if (option == "-") {
    out << text;
    out.flush();
    return static_cast<bool>(out);
  }
  const platform::WriteOutcome written = platform::replace_file(path, text);
  if (!written.written) {
    err << batch_program_name << ": cannot write the " << what << " " << platform::path_text(path)
        << " (" << written.reason << ")\n";
  }
  return written.written;
}

// The profile of every model of a comparison; the file's own fit, when the comparison kept it,
// has its profile already. The models other than the file's own fit get their blocks.
void profile_comparison(const FileOutcome& o, Comparison& c, std::ostream& text) {
  for (ComparedModel& m : c.fits) {
    const bool own_fit = m.model == o.run.problem.model && m.start_from == 0;
    m.profile = own_fit && o.profile ? *o.profile : profile_of(m.run);
    if (own_fit) continue;
    print_profile(text,
                  "Profile-likelihood 95% limits of model " + std::to_string(m.model) + ", " +
                      std::string(trimmed(m.run.problem.modelname)),
                  parameter_names(m.run.problem), m.run, *m.profile);
  }
}

// A number for a message: the shortest digits that read back to it, or infinity or NaN.
[[nodiscard]] std::string shortest_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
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

// Everything after the data are in, the same for a data file and a curve of a table: the
// point-count and weight refusals, the fit with its reports, the profile and the comparison.
void fit_imported(FileOutcome& o, const BatchOptions& options, std::ostream& text,
                  std::ostream& err) {
  const ModelChoice& choice = options.choice;
  if (o.data.ndata > max_data_points) {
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
  if (choice.weighting != Weighting::none) {
    write_free(text, {"WEIGHTING: " + std::string(weighting_name(choice.weighting)) +
                      ", w = " + std::string(weight_formula(choice.weighting)) +
                      "; the sums of squares, R-squared, standard errors and AIC below are "
                      "weighted"});
  }
  std::istringstream no_keyboard;
  Console con{no_keyboard, text, err, [](int) {}};
  try {
    o.run = fit_with_choice(con, o.data, choice);
  } catch (const FatalStop& stop) {
    refuse(o, err, Refusal{Refusal::Kind::fit_stopped, o.data.outcome, stop.what()});
    return;
  }
  o.fitted = o.run.fitted;
  o.judgement = judge_fit(o.run, o.data);
  print_judgement(text, parameter_names(o), o.judgement, o.run.fit.stop);
  if (options.profile) {
    o.profile = profile_of(o.run);
    print_profile(text, "Profile-likelihood 95% limits", parameter_names(o), o.run, *o.profile);
  }
  if (options.compare) {
    o.comparison = compare_models(o.data, o.run);
    print_ranking(text, comparison_title(o, *o.comparison), o.comparison->ranking,
                  o.comparison->tests);
    print_start_choices(text, *o.comparison);
    if (options.profile) profile_comparison(o, *o.comparison, text);
  }
}

// The options' lists in the place of the file's header lines.
void use_given_lists(ImportResult& data, const ModelChoice& choice) {
  const auto put = [](const std::vector<double>& from, std::array<double, parameter_slots>& to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
  };
  put(choice.start, data.start);
  put(choice.lower, data.lower);
  put(choice.upper, data.upper);
}

// The name a fit's plot is made from: the file's, and for a group its value, in characters
// that are safe in a file name.
[[nodiscard]] std::string plot_source_name(const FileOutcome& o) {
  if (!o.table || !o.table->group_column) return o.name;
  std::string group = o.table->group;
  for (char& c : group) {
    const bool safe = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    if (!safe) c = '_';
  }
  return platform::path_text(platform::path_from_text(o.name).stem()) + "-" + group + ".table";
}

[[nodiscard]] std::vector<std::string> flag_texts(const FileOutcome& o) {
  const std::vector<std::string> names = parameter_names(o);
  const auto name = [&](int p) {
    return p >= 1 && static_cast<std::size_t>(p) <= names.size()
               ? names[static_cast<std::size_t>(p - 1)]
               : "P" + std::to_string(p);
  };
  std::vector<std::string> texts;
  for (const TrustFlag& f : o.judgement.flags) {
    switch (f.kind) {
      case TrustFlag::Kind::at_bound:
        texts.push_back(name(f.parameters.front()) + " at " + f.bound + " bound");
        break;
      case TrustFlag::Kind::bound_in_interval:
        texts.push_back(name(f.parameters.front()) + " " + f.bound + " bound in 95% interval");
        break;
      case TrustFlag::Kind::ill_determined:
        texts.push_back(name(f.parameters[0]) + ", " + name(f.parameters[1]) + " ill-determined");
        break;
      case TrustFlag::Kind::inverted_bounds:
        texts.push_back(name(f.parameters.front()) + " bounds swapped");
        break;
      case TrustFlag::Kind::start_outside_bounds:
        texts.push_back(name(f.parameters.front()) + " start outside bounds");
        break;
      case TrustFlag::Kind::not_at_optimum:
        texts.push_back("not at optimum");
        break;
      case TrustFlag::Kind::inversion_abort:
        texts.push_back("matrix inversion aborted");
        break;
      case TrustFlag::Kind::no_degrees_of_freedom:
        texts.push_back("no degrees of freedom");
        break;
    }
  }
  return texts;
}

[[nodiscard]] SummaryRow summary_row(const FileOutcome& o) {
  SummaryRow r;
  r.file = o.name;
  if (o.table) r.group = o.table->group;
  r.fitted = o.fitted;
  if (o.refusal) r.refusal = o.refusal->message;
  if (!o.fitted) return r;
  const FitProblem& p = o.run.problem;
  r.names = parameter_names(o);
  r.value.assign(p.vars.begin(), p.vars.begin() + p.layout.np);
  r.se.assign(o.run.uncertainty.se.begin(), o.run.uncertainty.se.begin() + p.layout.np);
  r.r2 = o.run.statistics.r2;
  r.optimum = o.judgement.verdict.optimum ? "yes" : "no";
  r.flags = flag_texts(o);
  return r;
}

}  // namespace

std::string_view refusal_kind_name(const Refusal& r) {
  switch (r.kind) {
    case Refusal::Kind::not_a_file_name:
      return "not_a_file_name";
    case Refusal::Kind::import:
      return import_kind_name(r.import.kind);
    case Refusal::Kind::too_many_points:
      return "too_many_points";
    case Refusal::Kind::fit_stopped:
      return "fit_stopped";
    case Refusal::Kind::table:
      return "table";
    case Refusal::Kind::weight:
      return "weight";
  }
  return "";
}

std::optional<unsigned> job_count(std::string_view text) {
  unsigned n = 0;
  const char* end = text.data() + text.size();
  const bool digits_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!digits_only) return std::nullopt;
  const auto [stop, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || stop != end || n == 0) return std::nullopt;
  return n;
}

bool output_to_stdout(const BatchOptions& options) {
  return options.json == "-" || options.svg == "-" || options.summary_csv == "-";
}

bool SameFileIndex::Key::operator<(const Key& other) const {
  return std::tie(kind, size, time, resolved) <
         std::tie(other.kind, other.size, other.time, other.resolved);
}

SameFileIndex::Key SameFileIndex::key_of(const std::filesystem::path& path) {
  // As platform::same_file tells them apart: a name it cannot check (an error) counts as one
  // that does not exist.
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    Key k;
    k.size = std::filesystem::file_size(path, ec);
    if (ec) k.size = std::numeric_limits<std::uintmax_t>::max();
    k.time = std::filesystem::last_write_time(path, ec);
    if (ec) k.time = std::filesystem::file_time_type::min();
    return k;
  }
  Key k;
  k.kind = 1;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  if (ec) {
    k.kind = 2;
  } else {
    k.resolved = platform::path_text(resolved);
  }
  return k;
}

void SameFileIndex::add(const std::string& text) {
  by_key_.emplace(key_of(platform::path_from_text(text)), texts_.size());
  texts_.push_back(text);
}

std::optional<std::size_t> SameFileIndex::find(const std::filesystem::path& path) const {
  const auto [from, to] = by_key_.equal_range(key_of(path));
  for (auto it = from; it != to; ++it) {
    if (platform::same_file(path, platform::path_from_text(texts_[it->second]))) return it->second;
  }
  return std::nullopt;
}

std::string output_refusal(const BatchOptions& options) {
  struct Output {
    std::string option;
    std::string path;
  };
  std::vector<Output> named;
  int to_stdout = 0;
  for (const Output& o : {Output{"--json", options.json}, Output{"--svg", options.svg},
                          Output{"--summary-csv", options.summary_csv}}) {
    if (o.path == "-") {
      ++to_stdout;
    } else if (!o.path.empty()) {
      named.push_back(o);
    }
  }
  if (to_stdout > 1)
    return "only one of --json, --svg and --summary-csv can be - (standard output)";
  const bool several_plots = options.columns.group.has_value() || options.files.size() > 1;
  if (options.svg == "-" && several_plots) {
    return "--svg - writes one plot: give a single data file, without --group";
  }
  // Each plot's own name, where it is known before the inputs are read.
  if (!options.svg.empty() && options.svg != "-" && options.files.size() > 1) {
    std::vector<std::filesystem::path> taken;
    for (const std::string& input : options.files) {
      const std::filesystem::path plot =
          svg_path_for(platform::path_from_text(options.svg), input, options.files.size(), taken);
      named.push_back(Output{"--svg", platform::path_text(plot)});
    }
  }
  if (named.empty()) return "";
  SameFileIndex inputs;
  for (const std::string& input : options.files) inputs.add(input);
  SameFileIndex earlier;  // the outputs before the one checked
  for (std::size_t i = 0; i < named.size(); ++i) {
    // A device, pipe or folder of that name is never replaced by a file (think of /dev/null).
    std::error_code ec;
    const auto type = std::filesystem::status(platform::path_from_text(named[i].path), ec).type();
    if (type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::regular && type != std::filesystem::file_type::none) {
      return named[i].option + " " + named[i].path +
             " is not a regular file (- writes to standard output)";
    }
    const std::filesystem::path path = platform::path_from_text(named[i].path);
    if (const std::optional<std::size_t> input = inputs.find(path)) {
      return named[i].option + " " + named[i].path + " is the input " + options.files[*input] +
             "; it would be overwritten";
    }
    if (const std::optional<std::size_t> j = earlier.find(path)) {
      return named[*j].option + " " + named[*j].path + " and " + named[i].option + " " +
             named[i].path + " name the same file";
    }
    earlier.add(named[i].path);
  }
  return "";
}

std::string usage_refusal(const BatchOptions& options) {
  const bool any_table =
      std::any_of(options.files.begin(), options.files.end(), [&](const std::string& f) {
        return is_table_name(platform::path_from_text(f), options.table);
      });
  if (any_table) {
    const std::string why = table_refusal(options.choice);
    if (!why.empty()) return why;
  }
  const ColumnRequest& c = options.columns;
  const bool column_options =
      c.group.has_value() || !c.y.empty() ||
      std::any_of(c.x.begin(), c.x.end(), [](const std::string& n) { return !n.empty(); });
  if (column_options && !any_table) {
    return "--x1, --x2, --x3, --y and --group apply to tables (.csv and .tsv files, or any "
           "file with --table)";
  }
  const bool sd_weights = options.choice.weighting == Weighting::sd;
  if (c.sd && !sd_weights) return "--sd names a table's SD column for --weight sd";
  if (c.sd && !any_table) {
    return "--sd applies to tables; a data file gives each point's SD after its Y value";
  }
  if (sd_weights && any_table && !c.sd) {
    return "--weight sd needs --sd NAME, the table column that holds the standard deviations";
  }
  if (options.compare && options.choice.equation) {
    return "--compare ranks the catalogue models of a file's family; it does not apply to "
           "--equation";
  }
  return "";
}

std::vector<std::string> parameter_names(const FileOutcome& o) {
  if (!o.names.empty()) return o.names;
  if (o.fitted) return parameter_names(o.run.problem);
  std::vector<std::string> names;
  for (int j = 1; j <= o.data.np; ++j) names.push_back("P" + std::to_string(j));
  return names;
}

std::vector<std::string> parameter_names(const FitProblem& p) {
  const bool catalogue = p.equation.empty() && p.model >= 1 && p.model <= highest_model;
  std::vector<std::string> names;
  for (int j = 1; j <= p.layout.np; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    const bool named = catalogue && j <= model_entry(p.model).np;
    names.push_back(named ? std::string(model_entry(p.model).parameter_names[k])
                          : "P" + std::to_string(j));
  }
  return names;
}

std::string e_text(double v) {
  std::string t = format_e(v, 12, 4);
  s_adjustl(t);
  return std::string(trimmed(t));
}

void print_judgement(std::ostream& out, const std::vector<std::string>& names, const Judgement& j,
                     FitStop stop) {
  const std::string_view stop_text = stop_message_text(stop);
  const std::string_view ending =
      stop_text.empty() ? end_message_text(stop == FitStop::converged) : stop_text;
  const double c = j.verdict.optimality;
  const std::string cosine = std::isnan(c) ? std::string("not a number") : e_text(c);
  out << '\n'
      << " Verdict: " << (j.verdict.optimum ? "at the optimum" : "not at the optimum")
      << " (largest gradient cosine " << cosine << "); the iteration ended with \"" << ending
      << "\"\n";
  if (j.flags.empty()) {
    out << " Trust flags: none\n";
    return;
  }
  out << " Trust flags:\n";
  for (const TrustFlag& f : j.flags) {
    out << "   " << trust_kind_name(f.kind);
    for (std::size_t k = 0; k < f.parameters.size(); ++k) {
      const auto index = static_cast<std::size_t>(f.parameters[k] - 1);
      out << (k == 0 ? " " : ", ")
          << (index < names.size() ? names[index] : "P" + std::to_string(f.parameters[k])) << " (P"
          << f.parameters[k] << ")";
    }
    if (!f.bound.empty()) out << ", " << f.bound << " bound";
    out << ": " << f.message() << '\n';
  }
}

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
  const ModelChoice& choice = options.choice;
  FileOutcome o;
  o.name = name;
  o.names = choice.names;
  const std::filesystem::path path = platform::path_from_text(name);
  const std::string bare = platform::path_text(path.filename());
  if (bare.empty()) {
    refuse(o, err, Refusal{Refusal::Kind::not_a_file_name, {}, "not a file name"});
    return o;
  }
  // The import prints its path lines relative to a working directory: the file's own.
  std::error_code ec;
  std::filesystem::path workdir = path.has_parent_path()
                                      ? std::filesystem::absolute(path.parent_path(), ec)
                                      : std::filesystem::current_path(ec);
  if (ec) workdir = path.parent_path();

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
    write_free(text, {"Data file model number error! Enter [1...6] in line 1 of data file"});
  }
  if (!o.data.outcome.ok()) {
    refuse(o, err, import_refusal(o.data));
    return o;
  }
  use_given_lists(o.data, choice);
  fit_imported(o, options, text, err);
  return o;
}

FileOutcome refused_table(const std::string& name, const TableInput& table, std::ostream& text,
                          std::ostream& err) {
  FileOutcome o;
  o.name = name;
  o.table = TableSource{};
  write_free(text);
  write_free(text, {"DATA TABLE: " + name});
  write_free(text, {table.error});
  refuse(o, err, Refusal{Refusal::Kind::table, {}, table.error});
  return o;
}

void write_skipped_rows(std::ostream& text, const std::string& name, const TableInput& table) {
  if (table.skipped_without_group == 0) return;
  write_free(text);
  write_free(text, {"DATA TABLE: " + name + ": " + std::to_string(table.skipped_without_group) +
                    (table.skipped_without_group == 1 ? " row" : " rows") +
                    " without a group value skipped"});
}

FileOutcome fit_curve(const std::string& name, const TableInput& table,
                      const TableCurveInput& curve, const BatchOptions& options, std::ostream& text,
                      std::ostream& err) {
  FileOutcome o;
  o.name = name;
  o.table = TableSource{table.group_column, curve.group, curve.skipped};
  o.names = options.choice.names;
  o.data = curve.data;
  write_table_lines(text, table, curve);
  fit_imported(o, options, text, err);
  return o;
}

std::filesystem::path svg_path_for(const std::filesystem::path& option,
                                   const std::string& data_file, std::size_t count,
                                   std::vector<std::filesystem::path>& taken) {
  std::filesystem::path chosen = option;
  if (count > 1) {
    const std::string ext =
        option.has_extension() ? platform::path_text(option.extension()) : ".svg";
    const std::string base = platform::path_text(option.stem()) + "-" +
                             platform::path_text(platform::path_from_text(data_file).stem());
    // The folder keeps the separators it was given with.
    chosen.replace_filename(platform::path_from_text(base + ext));
    for (int k = 2; std::find(taken.begin(), taken.end(), chosen) != taken.end(); ++k) {
      chosen.replace_filename(platform::path_from_text(base + "-" + std::to_string(k) + ext));
    }
  }
  taken.push_back(chosen);
  return chosen;
}

std::string svg_for(const FileOutcome& o) {
  const FitProblem& p = o.run.problem;
  auto curve = std::make_shared<CurveModel>(p);
  SvgPlotInput in;
  in.title = std::string(trimmed(p.modelname));
  in.subtitle = o.name;
  in.nx = p.layout.nx;
  in.x1 = p.x1;
  in.x2 = p.x2;
  in.y = p.y1;
  in.ycalc = p.ycalc;
  const std::vector<double> residuals = observed_residuals(o.run);
  in.residual = residuals;
  if (p.weighted()) {
    in.fit_note = "weighted fit, w = " + std::string(weight_formula(p.weighting));
  }
  in.model = [curve](double x1, double x2) { return (*curve)(x1, x2); };
  return svg_plot(in);
}

namespace {

// The JSON document, written entry by entry to standard output or to a temporary file that
// replaces the named one only when the whole document is written.
class JsonOutput {
 public:
  JsonOutput(const std::string& option, std::ostream& out, std::ostream& err, int& status)
      : err_(err), status_(status), option_(option) {
    if (option.empty()) return;
    if (option == "-") {
      stream_ = &out;
    } else {
      file_.emplace(platform::path_from_text(option));
      stream_ = &file_->stream();
    }
    begin_document(*stream_);
  }
  [[nodiscard]] bool wanted() const { return stream_ != nullptr; }
  void add(const FileOutcome& o) {
    if (stream_ == nullptr) return;
    write_entry(*stream_, file_json(o), first_);
    first_ = false;
  }
  // An entry made ahead by entry_text.
  void add_text(std::string_view entry) {
    if (stream_ == nullptr) return;
    write_entry_text(*stream_, entry, first_);
    first_ = false;
  }
  void finish() {
    if (stream_ == nullptr) return;
    end_document(*stream_);
    stream_->flush();
    if (!file_) return;  // standard output is checked after the run's last write
    const platform::WriteOutcome written = file_->commit();
    if (!written.written) {
      err_ << batch_program_name << ": cannot write the JSON document " << option_ << " ("
           << written.reason << ")\n";
      status_ = 1;
    }
  }

 private:
  std::ostream& err_;
  int& status_;
  std::string option_;
  std::optional<platform::ReplacingFile> file_;
  std::ostream* stream_ = nullptr;
  bool first_ = true;
};

}  // namespace

namespace {

// What one job hands to the writer: what it printed and, for a fit, whether it was fitted and
// its outcome when the writer needs more of it than that.
struct JobResult {
  std::string text;
  std::string err;             // empty when the reports and the messages share one stream
  std::optional<bool> fitted;  // empty for a job that fitted nothing
  // For a plot's name or a summary row; held apart, so that the results waiting in the queue
  // and the frames that pass them on stay small.
  std::unique_ptr<FileOutcome> outcome;
  std::string svg;  // the plot of a fitted outcome, when plots are asked for
  // The outcome's JSON entry, made ahead unless a plot's name (known only in the writer) goes
  // into it; empty then and without --json.
  std::string json;
  std::exception_ptr failure;  // what the job threw after printing `text`
};

// The writer reads a fit's points from its problem, so the import's copies of them do not wait
// with the outcome.
void drop_import_columns(FileOutcome& o) {
  const auto drop = [](ImportResult& d) {
    for (std::vector<double>* column : {&d.x1, &d.x2, &d.x3, &d.y}) {
      std::vector<double>().swap(*column);
    }
  };
  drop(o.data);
  if (o.comparison) {
    for (ComparedModel& m : o.comparison->fits) drop(m.header);
  }
}

// What the jobs make besides their text.
struct JobOutputs {
  bool shared = false;  // the text reports go to the error stream: one buffer for both
  bool plot = false;    // --svg
  bool json = false;    // --json
  bool rows = false;    // a summary row of each fit (--group, --summary-csv)
};

// One job's printing into buffers of its own (one for both streams when they are one, so that
// reports and messages keep their order there), its plot and its JSON entry where it can.

template <class Fit>
[[nodiscard]] JobResult run_job(JobOutputs outputs, const Fit& fit) {
  JobResult r;
  std::ostringstream text;
  std::ostringstream err;
  try {
    std::optional<FileOutcome> o = fit(text, outputs.shared ? text : err);
    const bool plotted = o && outputs.plot && o->fitted;
    if (plotted) r.svg = svg_for(*o);
    if (o && outputs.json && !plotted) r.json = entry_text(file_json(*o));
    if (o) r.fitted = o->fitted;
    if (o && (plotted || outputs.rows)) {
      drop_import_columns(*o);
      r.outcome = std::make_unique<FileOutcome>(std::move(*o));
    }
  } catch (...) {
    r.failure = std::current_exception();
  }
  // A result may wait for the ones before it: it holds its text without the stream's slack.
  r.text = std::move(text).str();
  r.text.shrink_to_fit();
  r.err = std::move(err).str();
  r.err.shrink_to_fit();
  return r;
}

using Work = OrderedWork<JobResult>;

// A table is read and checked whole before any of its curves is fitted; each curve is a job
// of its own, and the table stays in memory until the last of them has run.
void add_table(Work& work, const std::string& name, const BatchOptions& options,
               JobOutputs outputs) {
  auto table = std::make_shared<const TableInput>(
      read_table_input(platform::path_from_text(name), options.columns, options.choice));
  if (!table->ok) {
    work.add([&name, table, outputs] {
      return run_job(outputs, [&](std::ostream& text, std::ostream& err) {
        return std::optional<FileOutcome>(refused_table(name, *table, text, err));
      });
    });
    return;
  }
  if (table->skipped_without_group > 0) {
    work.add([&name, table, outputs] {
      return run_job(outputs, [&](std::ostream& text, std::ostream&) {
        write_skipped_rows(text, name, *table);
        return std::optional<FileOutcome>();
      });
    });
  }
  for (std::size_t i = 0; i < table->curves.size(); ++i) {
    work.add([&name, &options, table, i, outputs] {
      return run_job(outputs, [&](std::ostream& text, std::ostream& err) {
        return std::optional<FileOutcome>(
            fit_curve(name, *table, table->curves[i], options, text, err));
      });
    });
  }
}

}  // namespace

int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
  std::ostream& text = output_to_stdout(options) ? err : out;
  const bool plot = !options.svg.empty();
  // Only the group summary and the summary file need anything of a fit after it is written.
  const bool keep_rows = options.columns.group.has_value() || !options.summary_csv.empty();
  const JobOutputs outputs{&text == &err, plot, !options.json.empty(), keep_rows};
  int status = 0;
  JsonOutput json(options.json, out, err, status);
  std::vector<std::filesystem::path> svg_taken;
  // One plot file per fit: the option's own name only for a single ungrouped input.
  const std::size_t plots = options.columns.group ? 2 : options.files.size();
  std::size_t fits = 0;
  std::size_t refused = 0;
  bool any_table = false;
  std::vector<SummaryRow> summary;
  std::optional<SameFileIndex> input_index;  // made when the first plot is written
  const auto inputs = [&]() -> const SameFileIndex& {
    if (!input_index) {
      input_index.emplace();
      for (const std::string& f : options.files) input_index->add(f);
    }
    return *input_index;
  };
  // A fit's count, JSON entry, plot and summary row (the last two from its outcome, `kept`).
  const auto finish = [&](bool fitted, FileOutcome* kept, const std::string& svg,
                          const std::string& entry) {
    ++fits;
    if (!fitted) {
      status = 1;
      ++refused;
    }
    if (!entry.empty()) json.add_text(entry);
    if (kept == nullptr) return;
    FileOutcome& o = *kept;
    if (o.fitted && plot) {
      const std::filesystem::path target =
          options.svg == "-" ? std::filesystem::path("-")
                             : svg_path_for(platform::path_from_text(options.svg),
                                            plot_source_name(o), plots, svg_taken);
      // A plot named after a group value is known only now; it must not replace an input.
      const std::optional<std::size_t> input =
          options.svg == "-" ? std::nullopt : inputs().find(target);
      if (input) {
        err << batch_program_name << ": the plot " << platform::path_text(target)
            << " is the input " << options.files[*input] << "; not written\n";
        status = 1;
      } else if (write_output(options.svg, target, "plot", svg, out, err)) {
        o.svg = target;
      } else {
        status = 1;
      }
    }
    if (entry.empty()) json.add(o);
    if (keep_rows) summary.push_back(summary_row(o));
  };
  // The writer: every job's text, plot, JSON entry and summary row in the order of the inputs.
  const auto hand_on = [&](JobResult& r) {
    text << r.text;
    err << r.err;
    text.flush();
    if (r.failure) std::rethrow_exception(r.failure);
    if (r.fitted) finish(*r.fitted, r.outcome.get(), r.svg, r.json);
  };
  // A few results more than threads may wait, so that a slow fit holds up no thread for long.
  Work work(options.jobs, 2 * static_cast<std::size_t>(options.jobs), hand_on);
  for (const std::string& name : options.files) {
    if (is_table_name(platform::path_from_text(name), options.table)) {
      any_table = true;
      add_table(work, name, options, outputs);
    } else {
      work.add([&name, &options, outputs] {
        return run_job(outputs, [&](std::ostream& job_text, std::ostream& job_err) {
          return std::optional<FileOutcome>(fit_file(name, options, job_text, job_err));
        });
      });
    }
  }
  work.finish();
  json.finish();

  if (options.columns.group) {
    print_summary(
        text, "Summary of the fits, one per value of \"" + *options.columns.group + "\":", summary);
    text.flush();
  }
  if (!options.summary_csv.empty() &&
      !write_output(options.summary_csv, platform::path_from_text(options.summary_csv), "summary",
                    summary_csv(summary), out, err)) {
    status = 1;
  }

  if (refused > 0) {
    err << batch_program_name << ": " << refused << " of " << fits;
    if (any_table) {
      err << (fits == 1 ? " fit" : " fits") << " not done\n";
    } else {
      err << (fits == 1 ? " file" : " files") << " not fitted\n";
    }
  }
  return status;
}

}  // namespace rivo
