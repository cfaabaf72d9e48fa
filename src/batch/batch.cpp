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

// The import's own messages: every line but the two path lines and the empty ones.
[[nodiscard]] std::vector<std::string> message_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (line.compare(first, 14, "DATA FILE PATH") == 0) continue;
    lines.push_back(line.substr(first));
  }
  return lines;
}

void refuse(FileOutcome& o, std::ostream& err, const std::string& reason) {
  o.fitted = false;
  o.refusal = reason;
  err << batch_program_name << ": " << o.name << ": " << reason << '\n';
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

FileOutcome fit_file(const std::string& name, bool compare, std::ostream& text, std::ostream& err) {
  FileOutcome o;
  o.name = name;
  const std::filesystem::path path(name);
  const std::string bare = path.filename().string();
  if (bare.empty()) {
    refuse(o, err, "not a file name");
    return o;
  }
  // The import prints its path lines relative to a working directory: the file's own.
  std::error_code ec;
  std::filesystem::path workdir = path.has_parent_path()
                                      ? std::filesystem::absolute(path.parent_path(), ec)
                                      : std::filesystem::current_path(ec);
  if (ec) workdir = path.parent_path();

  std::ostringstream import_text;
  try {
    o.data = data_import(import_text, bare, workdir);
  } catch (const FatalStop& stop) {
    text << import_text.str();
    o.import_lines = message_lines(import_text.str());
    refuse(o, err,
           file_name_exists(bare, workdir)
               ? std::string(stop.what())
               : "No data file was found (" + std::string(stop.what()) + ")");
    return o;
  }
  text << import_text.str();
  o.import_lines = message_lines(import_text.str());

  if (o.data.model < 1 || o.data.model > highest_model) {
    write_free(text, {"Data file model number error! Enter [1...6] in line 1 of data file"});
    refuse(o, err, "model number " + std::to_string(o.data.model) + " is not one of 1 to 6");
    return o;
  }
  if (o.data.status == ImportStatus::refused) {
    refuse(o, err,
           o.import_lines.empty() ? std::string("refused by the import (the file cannot be read "
                                                "or ends before all its values)")
                                  : "refused by the import: " + o.import_lines.back());
    return o;
  }
  // The report is kept whole to read the log's last line number from it.
  std::ostringstream report;
  std::istringstream no_keyboard;
  Console con{no_keyboard, report, err, [](int) {}};
  try {
    o.run = fit_and_report(con, o.data);
  } catch (const FatalStop& stop) {
    text << report.str();
    refuse(o, err, stop.what());
    return o;
  }
  text << report.str();
  o.logged_iteration = last_logged_iteration(report.str());
  o.fitted = o.run.fitted;
  if (!o.fitted) {
    // The fit's one refusal: the import keeps only the first max_data_points rows.
    refuse(o, err,
           "more than " + std::to_string(max_data_points) + " data points (" +
               std::to_string(o.data.ndata) + "); the file is not fitted");
    return o;
  }
  if (compare) {
    o.comparison = compare_models(o.data, o.run, o.logged_iteration);
    print_ranking(text, comparison_title(o, *o.comparison), o.comparison->ranking,
                  o.comparison->tests);
  }
  return o;
}

int last_logged_iteration(const std::string& report) {
  int last = -1;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Iter ", 0) != 0 || line.size() < 9) continue;
    try {
      last = std::stoi(line.substr(5, 4));
    } catch (const std::exception&) {
      // A line that merely starts like a log line.
    }
  }
  return last;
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

int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
  const bool json_to_stdout = options.json == "-";
  std::ostream& text = json_to_stdout ? err : out;
  int status = 0;
  std::vector<FileOutcome> outcomes;
  std::vector<std::filesystem::path> svg_taken;
  for (const std::string& name : options.files) {
    FileOutcome o = fit_file(name, options.compare, text, err);
    text.flush();
    if (!o.fitted) status = 1;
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
    outcomes.push_back(std::move(o));
  }

  if (!options.json.empty()) {
    const std::string doc = batch_json(outcomes).dump(2) + "\n";
    if (json_to_stdout) {
      out << doc;
      out.flush();
    } else if (!write_text_file(options.json, doc)) {
      err << batch_program_name << ": cannot write the JSON document " << options.json << '\n';
      status = 1;
    }
  }

  std::size_t refused = 0;
  for (const FileOutcome& o : outcomes) refused += o.fitted ? 0 : 1;
  if (refused > 0) {
    err << batch_program_name << ": " << refused << " of " << outcomes.size()
        << (outcomes.size() == 1 ? " file" : " files") << " not fitted\n";
  }
  return status;
}

}  // namespace rivo
