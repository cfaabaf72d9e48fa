// The scheduling of a batch run: each data file, and each curve of a table, is a job that prints
// into buffers of its own; the ordered writer puts the jobs' results out in the order of the
// inputs.
#include "batch/batch.hpp"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "batch/batch_json.hpp"
#include "batch/fit_plot.hpp"
#include "batch/input_fit.hpp"
#include "batch/ordered_work.hpp"
#include "batch/ordered_writer.hpp"
#include "batch/texts.hpp"
#include "util/platform.hpp"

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
void add_table(Work& work, std::size_t input, const BatchOptions& options, JobOutputs outputs) {
  const std::string& name = options.files[input];
  auto table = std::make_shared<const TableInput>(
      read_table_input(platform::path_from_text(name), options.columns, options.choice));
  if (!table->ok) {
    work.add([&name, input, table, outputs] {
      return run_job(input, outputs, [&](std::ostream& text, std::ostream& err) {
        return std::optional<FileOutcome>(refused_table(name, *table, text, err));
      });
    });
    return;
  }
  if (table->skipped_without_group() > 0) {
    work.add([&name, input, table, outputs] {
      return run_job(input, outputs, [&](std::ostream& text, std::ostream&) {
        write_skipped_rows(text, name, *table);
        return std::optional<FileOutcome>();
      });
    });
  }
  for (std::size_t i = 0; i < table->curve_count(); ++i) {
    work.add([&name, &options, input, table, i, outputs] {
      return run_job(input, outputs, [&](std::ostream& text, std::ostream& err) {
        return std::optional<FileOutcome>(fit_curve(name, *table, i, options, text, err));
      });
    });
  }
}

// A data file is one job.
void add_file(Work& work, std::size_t input, const BatchOptions& options, JobOutputs outputs) {
  const std::string& name = options.files[input];
  work.add([&name, &options, input, outputs] {
    return run_job(input, outputs, [&](std::ostream& text, std::ostream& err) {
      return std::optional<FileOutcome>(fit_file(name, options, text, err));
    });
  });
}

}  // namespace

int run_batch(const BatchOptions& options, PlotPlan plots, std::ostream& out, std::ostream& err) {
  OrderedWriter writer(options, out, err, std::move(plots));
  const JobOutputs outputs{&writer.text() == &err, options.svg.empty() ? nullptr : &options.plot,
                           !options.json.empty(), writer.keeps_rows(), options.report};
  // A few results more than threads may wait, so that a slow fit holds up no thread for long.
  Work work(options.jobs, 2 * static_cast<std::size_t>(options.jobs),
            [&writer](JobResult& r) { writer.write(r); });
  bool any_table = false;
  for (std::size_t input = 0; input < options.files.size(); ++input) {
    if (is_table_name(platform::path_from_text(options.files[input]), options.table)) {
      any_table = true;
      add_table(work, input, options, outputs);
    } else {
      add_file(work, input, options, outputs);
    }
  }
  work.finish();
  return writer.finish(any_table);
}

}  // namespace rivo
