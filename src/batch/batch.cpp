// The scheduling of a batch run: each data file, and each curve of a table, is a job that prints
// into buffers of its own; the ordered writer puts the jobs' results out in the order of the
// inputs.
#include "batch/batch.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_json.hpp"
#include "batch/fit_plot.hpp"
#include "batch/input_fit.hpp"
#include "batch/model_options.hpp"
#include "batch/ordered_work.hpp"
#include "batch/ordered_writer.hpp"
#include "batch/texts.hpp"
#include "fitting/evaluator.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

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
  bool shared = false;                // the text reports go to the error stream: one buffer
  const PlotOptions* plot = nullptr;  // --svg, and how its plots are drawn
  bool json = false;                  // --json
  bool jsonl = false;                 // --jsonl
  bool rows = false;                  // a summary row of each fit (--group, --summary-csv)
  Report report = Report::full;       // --report: the text the jobs leave for standard output
};

// A fit's plot into the result; what keeps it from being written, or what it leaves out, is a
// line on the error stream.
void make_plot(JobResult& r, const FileOutcome& o, const PlotOptions& options, std::ostream& err) {
  PlotOutcome plot = svg_for(o, options);
  for (const std::string* why : {&plot.refusal, &plot.notice}) {
    if (!why->empty()) err << batch_program_name << ": " << input_label(o) << ": " << *why << '\n';
  }
  r.plot_refused = !plot.refusal.empty();
  r.svg = std::move(plot.svg);
}

// One job's printing into buffers of its own (one for both streams when they are one, so that
// reports and messages keep their order there), its plot and its JSON entry where it can.
template <class Fit>
[[nodiscard]] JobResult run_job(std::size_t input, JobOutputs outputs, const Fit& fit) {
  JobResult r;
  r.input = input;
  std::ostringstream text;
  std::ostringstream err;
  // Without the full reports the messages keep a buffer of their own, and what the import
  // still prints is dropped.
  const bool full = outputs.report == Report::full;
  const bool shared = outputs.shared && full;
  try {
    std::optional<FileOutcome> o = fit(text, shared ? text : err);
    if (!full) text.str(std::string());
    if (o && outputs.report == Report::summary) text << summary_line(*o);
    const bool plotted = o && outputs.plot != nullptr && o->fitted;
    if (plotted) make_plot(r, *o, *outputs.plot, shared ? text : err);
    if (o && !plotted && (outputs.json || outputs.jsonl)) {
      const auto entry = file_json(*o);
      if (outputs.json) r.json = entry_text(entry);
      if (outputs.jsonl) r.json_line = entry_line(entry);
    }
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

// A job fits one input, or several data files one after the other (FileBatch).
using Work = OrderedWork<std::vector<JobResult>>;

template <class Job>
void add_one(Work& work, Job job) {
  work.add([job = std::move(job)] {
    std::vector<JobResult> results;
    results.push_back(job());
    return results;
  });
}

// A table is read and checked whole before any of its curves is fitted; each curve is a job
// of its own, and the table stays in memory until the last of them has run.
void add_table(Work& work, std::size_t input, const std::string& name, const BatchOptions& options,
               JobOutputs outputs) {
  auto table = std::make_shared<const TableInput>(
      read_table_input(platform::path_from_text(name), options.columns, options.choice));
  if (!table->ok) {
    add_one(work, [name, input, table, outputs] {
      return run_job(input, outputs, [&](std::ostream& text, std::ostream& err) {
        return std::optional<FileOutcome>(refused_table(name, *table, text, err));
      });
    });
    return;
  }
  if (table->skipped_without_group() > 0) {
    add_one(work, [name, input, table, outputs] {
      return run_job(input, outputs, [&](std::ostream& text, std::ostream&) {
        write_skipped_rows(text, name, *table);
        return std::optional<FileOutcome>();
      });
    });
  }
  for (std::size_t i = 0; i < table->curve_count(); ++i) {
    add_one(work, [name, &options, input, table, i, outputs] {
      return run_job(input, outputs, [&](std::ostream& text, std::ostream& err) {
        return std::optional<FileOutcome>(fit_curve(name, *table, i, options, text, err));
      });
    });
  }
}

// Data files in a row are handed to the threads a few at a time, so that small files cost fewer
// hand-overs between threads (each a lock and often a wake-up). The batches start at one file and
// grow with the inputs given (one file more for each 2N given), up to 16 files when a fit leaves
// the writer little (no full reports, no JSON) and 2 otherwise: larger batches keep more threads
// building texts and JSON entries at once, and each thread's allocation arena grows with them
// (20,000 files with --jsonl at -j 15 peaked at about 5.6 MB in batches of 1, 6.3 MB in batches
// of 2 and 8.5 MB in batches of 16).
// -j 1 hands over nothing.
class FileBatch {
 public:
  FileBatch(const BatchOptions& options, JobOutputs outputs)
      : options_(options),
        outputs_(outputs),
        most_(options.jobs <= 1        ? 1
              : leaves_little(options) ? 16
                                       : 2) {}

  [[nodiscard]] static bool leaves_little(const BatchOptions& options) {
    return options.report != Report::full && options.json.empty() && options.jsonl.empty();
  }

  void add(Work& work, std::size_t input, std::string name) {
    files_.emplace_back(input, std::move(name));
    ++given_;
    const std::size_t size = std::clamp<std::size_t>(given_ / (2 * options_.jobs), 1, most_);
    if (files_.size() >= size) flush(work);
  }

  // The files so far as one job; before any other job, so that the inputs keep their order.
  void flush(Work& work) {
    if (files_.empty()) return;
    work.add([files = std::move(files_), &options = options_, outputs = outputs_] {
      std::vector<JobResult> results;
      results.reserve(files.size());
      for (const auto& file : files) {
        const std::string& name = file.second;
        results.push_back(run_job(file.first, outputs, [&](std::ostream& text, std::ostream& err) {
          return std::optional<FileOutcome>(fit_file(name, options, text, err));
        }));
      }
      return results;
    });
    files_.clear();
  }

 private:
  const BatchOptions& options_;
  JobOutputs outputs_;
  std::size_t most_;
  std::size_t given_ = 0;
  std::vector<std::pair<std::size_t, std::string>> files_;
};

// The next name of a list: a line without its end (LF or CR LF); empty lines are skipped.
[[nodiscard]] bool next_name(std::istream& list, std::string& name) {
  while (std::getline(list, name)) {
    if (!name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) return true;
  }
  return false;
}

// The run's output files, against which each name of a list is checked as it is read.
class NamedOutputs {
 public:
  explicit NamedOutputs(const BatchOptions& options) {
    for (const auto& [option, path] :
         {std::pair{"--json", &options.json}, std::pair{"--jsonl", &options.jsonl},
          std::pair{"--summary-csv", &options.summary_csv}}) {
      if (path->empty() || *path == "-") continue;
      index_.add(*path);
      names_.push_back(std::string(option) + " " + *path);
    }
  }
  // Why a listed input is not read: it is one of the outputs, or a table the model options do
  // not fit (the command line's inputs were checked before the run); empty when it is read.
  [[nodiscard]] std::string refusal(const std::string& name, const BatchOptions& options,
                                    bool table) const {
    if (!names_.empty()) {
      if (const std::optional<std::size_t> k = index_.find(platform::path_from_text(name))) {
        return "it is the output " + names_[*k] + ", so it is not read";
      }
    }
    return table ? table_refusal(options.choice) : std::string();
  }

 private:
  SameFileIndex index_;
  std::vector<std::string> names_;
};

// A listed input that is not read: its message, and a fit not done.
void add_unread(Work& work, std::size_t input, const std::string& name, const std::string& why) {
  add_one(work, [message = std::string(batch_program_name) + ": " + printable(name) + ": " +
                           printable(why) + "\n",
                 input] {
    JobResult r;
    r.input = input;
    r.err = message;
    r.fitted = false;
    return r;
  });
}

}  // namespace

int run_batch(const BatchOptions& options, PlotPlan plots, std::ostream& out, std::ostream& err) {
  std::istringstream no_list;
  return run_batch(options, std::move(plots), no_list, out, err);
}

int run_batch(const BatchOptions& options, PlotPlan plots, std::istream& list, std::ostream& out,
              std::ostream& err) {
  // The jobs this thread runs itself (all of them with -j 1) reuse its parsers too.
  const ParserReuse reuse;
  OrderedWriter writer(options, out, err, std::move(plots));
  const JobOutputs outputs{&writer.text() == &err, options.svg.empty() ? nullptr : &options.plot,
                           !options.json.empty(),  !options.jsonl.empty(),
                           writer.keeps_rows(),    options.report};
  // Two jobs more than threads may wait, so that a slow fit holds up no thread for long.
  Work work(options.jobs, static_cast<std::size_t>(options.jobs) + 2,
            [&writer](std::vector<JobResult>& results) {
              for (JobResult& r : results) writer.write(r);
            });
  bool any_table = false;
  const NamedOutputs named_outputs(options);
  FileBatch files(options, outputs);
  const auto add = [&](std::size_t input, const std::string& name, bool listed) {
    const bool table = is_table_name(platform::path_from_text(name), options.table);
    any_table = any_table || table;
    const std::string why = listed ? named_outputs.refusal(name, options, table) : "";
    if (!table && why.empty()) {
      files.add(work, input, name);
      return;
    }
    files.flush(work);
    if (!why.empty()) {
      add_unread(work, input, name, why);
    } else {
      add_table(work, input, name, options, outputs);
    }
  };
  std::size_t input = 0;
  for (; input < options.files.size(); ++input) add(input, options.files[input], false);
  // The listed names are read as the work takes them, so only a window of them is held.
  for (std::string name; next_name(list, name); ++input) add(input, name, true);
  files.flush(work);
  work.finish();
  int status = writer.finish(any_table);
  if (list.bad()) {
    err << batch_program_name << ": the list of --files-from " << printable(options.files_from)
        << " could not be read to its end\n";
    status = 1;
  }
  return status;
}

}  // namespace rivo
