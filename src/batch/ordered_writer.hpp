// The writer of a batch run. The jobs (files, curves of tables) run side by side, each printing
// into buffers of its own; the writer puts out what each made in the order the jobs were given,
// so that the run's output is byte for byte that of one job after the other.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/options.hpp"
#include "batch/outcome.hpp"
#include "batch/output_files.hpp"
#include "batch/summary.hpp"

namespace rivo {

// What one job hands to the writer: what it printed and, for a fit, whether it was fitted and
// its outcome when the writer needs more of it than that.
struct JobResult {
  std::size_t input = 0;  // the position of its input among the options' files
  std::string text;
  std::string err;             // empty when the reports and the messages share one stream
  std::optional<bool> fitted;  // empty for a job that fitted nothing
  // For a plot's name or a summary row; held apart, so that the results waiting in the queue
  // and the frames that pass them on stay small.
  std::unique_ptr<FileOutcome> outcome;
  std::string svg;            // the plot of a fitted outcome, when plots are asked for
  bool plot_refused = false;  // the plot cannot be drawn as asked: nothing is written
  // The outcome's JSON entry, made ahead unless a plot's name (known only in the writer) goes
  // into it; empty then and without --json.
  std::string json;
  std::string json_line;       // the same for --jsonl
  std::exception_ptr failure;  // what the job threw after printing `text`
};

// Each job's text and messages, then for a fit its JSON entry, its plot and its summary row;
// after the last job the end of the JSON document, the group summary, the summary file and the
// count of what was not fitted. Used from one thread.
class OrderedWriter {
 public:
  // Starts the JSON document. `plots` holds the plots' names planned before the run; a plot not
  // planned there is named as it comes.
  OrderedWriter(const BatchOptions& options, std::ostream& out, std::ostream& err,
                PlotPlan plots = {});
  OrderedWriter(const OrderedWriter&) = delete;
  OrderedWriter& operator=(const OrderedWriter&) = delete;

  // Where the text reports go: `err` when an output goes to standard output, else `out`.
  [[nodiscard]] std::ostream& text() const { return text_; }
  // Whether a fit's outcome is still needed once it is written: for its summary row (--group,
  // --summary-csv).
  [[nodiscard]] bool keeps_rows() const { return keep_rows_; }

  // One job's result, in its turn. A job's failure is thrown on here, after its text.
  void write(JobResult& result);
  // After the last job; `tables` says whether any input was a table (the count then speaks of
  // fits, not files). Returns 0 when every input was fitted and every output written, else 1.
  [[nodiscard]] int finish(bool tables);

 private:
  // A fit's count, JSON entry, plot and summary row (the last two from its kept outcome).
  void finish_fit(const JobResult& r);
  void write_plot(std::size_t input, FileOutcome& o, const std::string& svg);
  // The inputs, made when the first plot is written.
  [[nodiscard]] const SameFileIndex& inputs();

  const BatchOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  std::ostream& text_;
  const bool plot_;
  // Only the group summary and the summary file need anything of a fit after it is written.
  const bool keep_rows_;
  // One plot file per fit: the option's own name only for a single ungrouped input.
  const std::size_t plots_;
  JsonOutput json_;
  JsonLinesOutput jsonl_;
  PlotPlan plan_;
  int status_ = 0;
  std::size_t fits_ = 0;
  std::size_t refused_ = 0;
  std::vector<std::filesystem::path> svg_taken_;
  std::vector<SummaryRow> summary_;
  std::optional<SameFileIndex> input_index_;
};

}  // namespace rivo
