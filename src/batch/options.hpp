// The options of a batch run as the command line gives them, and the checks of them together
// that make bad usage (exit status 2) before any file is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/table.hpp"
#include "batch/table_input.hpp"

namespace rivo {

inline constexpr std::string_view batch_program_name = "rivolantrex-batch";

// How the --svg plots are drawn.
struct PlotOptions {
  std::optional<std::string> x_label, y_label;  // --x-label, --y-label: the axes' titles
  bool log_x = false;                           // --log-x: a logarithmic X axis
  bool band = false;                            // --band: the 95% confidence band of the curve
  bool replicate_means = false;                 // --replicates mean: each X once, mean ± SD
  bool lineweaver_burk = false;                 // --plot lineweaver-burk: a 1/v, 1/[S] panel

  [[nodiscard]] bool any() const {
    return x_label || y_label || log_x || band || replicate_means || lineweaver_burk;
  }
};

// The text on standard output (--report): the interactive run's reports with the batch tool's
// blocks, one line per fit, or nothing. The messages on standard error, the JSON document, the
// plots and the summary file are the same with each.
enum class Report { full, summary, none };

struct BatchOptions {
  std::vector<std::string> files;  // data files and tables, any path
  std::string json;                // empty: no JSON; "-": standard output
  std::string jsonl;       // JSON Lines, one entry per fit; empty: none; "-": standard output
  std::string files_from;  // more input names, one per line; empty: none; "-": standard input
  std::string svg;         // empty: no plot
  bool compare = false;    // rank every model of the file's family
  ModelChoice choice;      // --model or --equation with their lists, checked
  bool table = false;      // --table: every input is a table, whatever its name
  ColumnRequest columns{{"", "", ""}, "", {}};  // --x1, --x2, --x3, --y, --group
  std::string summary_csv;                      // empty: no summary file
  unsigned jobs = 1;                            // files (and curves) fitted at once
  bool profile = false;                         // profile-likelihood limits of every fit
  PlotOptions plot;                             // how the plots are drawn (--svg)
  Report report = Report::full;                 // --report
  bool exact_method = false;                    // --exact-method: no continuation to the optimum
};

// The count of -j/--jobs: a whole number of at least 1 in decimal digits, else nothing.
[[nodiscard]] std::optional<unsigned> job_count(std::string_view text);

// The number of fits worth running at once: no more than the inputs when each input is one fit
// (a table read with --group may hold any number of curves), nor more than 4 times the cores
// (more threads only cost memory). `note` says what was lowered ("" when nothing was).
struct JobLimit {
  unsigned jobs = 1;
  std::string note;
};
[[nodiscard]] JobLimit limit_jobs(unsigned asked, const BatchOptions& options, unsigned cores);
// The same when `tables` says whether any input is a table (an input that is no file).
[[nodiscard]] JobLimit limit_jobs(unsigned asked, const BatchOptions& options, unsigned cores,
                                  bool tables);

// Why the options cannot run ("" when they can): a table without a model to fit, column
// options without a table, --compare with an equation, --sd without --weight sd or without a
// table, --weight sd for a table without --sd, a plot option without --svg. Bad usage, exit
// status 2.
[[nodiscard]] std::string usage_refusal(const BatchOptions& options);
// The same when `has_table` says whether any input is a table (an input that is no file).
[[nodiscard]] std::string usage_refusal(const BatchOptions& options, bool has_table);

// Whether any output option is "-", so that the text reports go to standard error.
[[nodiscard]] bool output_to_stdout(const BatchOptions& options);

}  // namespace rivo
