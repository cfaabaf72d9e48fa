// The batch run. Each file goes through the same import, fit and reports as in the interactive
// run; only the dialogue around them (listing, prompts, confirmation, pauses) is left out.
#include "batch/batch.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "batch/batch_compare.hpp"
#include "batch/batch_json.hpp"
#include "fitting/model_function.hpp"
#include "reports/svg_plot.hpp"
#include "util/console.hpp"
#include "util/layout.hpp"
#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

void refuse(FileOutcome& o, std::ostream& err, Refusal refusal) {
  o.fitted = false;
  err << batch_program_name << ": " << o.name << ": " << refusal.message << '\n';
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
      : model_(quiet_), vars_(p.vars), eqn_(p.eqn), np_(p.np), nx_(p.nx), nc_(p.nc) {}

  double operator()(double x1, double x2) {
    const auto base = static_cast<std::size_t>(np_);
    vars_[base] = x1;
    if (nx_ >= 2) vars_[base + 1] = x2;
    const int iflag = built_ ? 2 : 1;
    built_ = true;
    return model_.func(iflag, nc_, np_, nx_, eqn_, vars_);
  }

 private:
  DiscardBuffer discard_;
  std::ostream quiet_{&discard_};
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

[[nodiscard]] bool write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  return static_cast<bool>(f);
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
  }
  return "";
}

FileOutcome fit_file(const std::string& name, bool compare, std::ostream& text, std::ostream& err) {
  FileOutcome o;
  o.name = name;
  const std::filesystem::path path(name);
  const std::string bare = path.filename().string();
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

  o.data = import_data_file(text, bare, workdir);
  const ImportKind kind = o.data.outcome.kind;
  // The line the interactive dialogue prints after an import that names no model.
  if (kind != ImportKind::no_such_file && kind != ImportKind::bad_value &&
      (o.data.model < 1 || o.data.model > highest_model)) {
    write_free(text, {"Data file model number error! Enter [1...6] in line 1 of data file"});
  }
  if (!o.data.outcome.ok()) {
    refuse(o, err, import_refusal(o.data));
    return o;
  }
  if (o.data.ndata > max_data_points) {
    // The import keeps only the first max_data_points rows.
    refuse(o, err,
           Refusal{Refusal::Kind::too_many_points, o.data.outcome,
                   "more than " + std::to_string(max_data_points) + " data points (" +
                       std::to_string(o.data.ndata) + "); the file is not fitted"});
    return o;
  }
  std::istringstream no_keyboard;
  Console con{no_keyboard, text, err, [](int) {}};
  try {
    o.run = fit_and_report(con, o.data);
  } catch (const FatalStop& stop) {
    refuse(o, err, Refusal{Refusal::Kind::fit_stopped, o.data.outcome, stop.what()});
    return o;
  }
  o.fitted = o.run.fitted;
  if (compare) {
    o.comparison = compare_models(o.data, o.run);
    print_ranking(text, comparison_title(o, *o.comparison), o.comparison->ranking,
                  o.comparison->tests);
  }
  return o;
}

std::filesystem::path svg_path_for(const std::filesystem::path& option,
                                   const std::string& data_file, std::size_t count,
                                   std::vector<std::filesystem::path>& taken) {
  std::filesystem::path chosen = option;
  if (count > 1) {
    const std::string ext = option.has_extension() ? option.extension().string() : ".svg";
    const std::string base =
        option.stem().string() + "-" + std::filesystem::path(data_file).stem().string();
    chosen = option.parent_path() / (base + ext);
    for (int k = 2; std::find(taken.begin(), taken.end(), chosen) != taken.end(); ++k) {
      chosen = option.parent_path() / (base + "-" + std::to_string(k) + ext);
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
  in.nx = p.nx;
  in.x1 = p.x1;
  in.x2 = p.x2;
  in.y = p.y1;
  in.ycalc = p.ycalc;
  in.residual = o.run.fit.r;
  in.model = [curve](double x1, double x2) { return (*curve)(x1, x2); };
  return svg_plot(in);
}

namespace {

// The JSON document, written entry by entry to a file or to standard output.
class JsonOutput {
 public:
  JsonOutput(const std::string& option, std::ostream& out, std::ostream& err, int& status)
      : err_(err), status_(status), option_(option) {
    if (option.empty()) return;
    if (option == "-") {
      stream_ = &out;
    } else {
      file_.open(option, std::ios::binary);
      stream_ = &file_;
    }
    begin_document(*stream_);
  }
  [[nodiscard]] bool wanted() const { return stream_ != nullptr; }
  void add(const FileOutcome& o) {
    if (stream_ == nullptr) return;
    write_entry(*stream_, file_json(o), first_);
    first_ = false;
  }
  void finish() {
    if (stream_ == nullptr) return;
    end_document(*stream_);
    stream_->flush();
    if (stream_ == &file_) file_.close();
    if (!*stream_ && stream_ == &file_) {
      err_ << batch_program_name << ": cannot write the JSON document " << option_ << '\n';
      status_ = 1;
    }
  }

 private:
  std::ostream& err_;
  int& status_;
  std::string option_;
  std::ofstream file_;
  std::ostream* stream_ = nullptr;
  bool first_ = true;
};

}  // namespace

int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
  const bool json_to_stdout = options.json == "-";
  std::ostream& text = json_to_stdout ? err : out;
  int status = 0;
  JsonOutput json(options.json, out, err, status);
  std::vector<std::filesystem::path> svg_taken;
  std::size_t refused = 0;
  for (const std::string& name : options.files) {
    FileOutcome o = fit_file(name, options.compare, text, err);
    text.flush();
    if (!o.fitted) {
      status = 1;
      ++refused;
    }
    if (o.fitted && !options.svg.empty()) {
      const std::filesystem::path target =
          svg_path_for(options.svg, name, options.files.size(), svg_taken);
      if (write_text_file(target, svg_for(o))) {
        o.svg = target;
      } else {
        err << batch_program_name << ": cannot write the plot " << target.string() << '\n';
        status = 1;
      }
    }
    json.add(o);
  }
  json.finish();

  if (refused > 0) {
    err << batch_program_name << ": " << refused << " of " << options.files.size()
        << (options.files.size() == 1 ? " file" : " files") << " not fitted\n";
  }
  return status;
}

}  // namespace rivo
