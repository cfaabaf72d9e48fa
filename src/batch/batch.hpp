// The batch run: every data file named on the command line is imported and fitted with the
// model of its line 1, without prompts or pauses, printing the interactive run's report blocks;
// optionally a JSON document of all results, an SVG plot per file and a model comparison.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "reports/model_ranking.hpp"

namespace rivo {

inline constexpr std::string_view batch_program_name = "rivolantrex-batch";

// A stream buffer that takes every character and keeps none: the text of fits whose report
// nobody reads (the comparison fits, the plot's model evaluations) goes there.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct BatchOptions {
  std::vector<std::string> files;  // data files, any path
  std::string json;                // empty: no JSON; "-": standard output
  std::string svg;                 // empty: no plot
  bool compare = false;            // rank every model of the file's family
};

// One model of a comparison: the header it was fitted from and its fit.
struct ComparedModel {
  int model = 0;
  ImportResult header;  // the file's data with start values and bounds for this model
  FitRun run;
  int logged_iteration = 0;  // the number of the last "Iter" line of its log
};

struct Comparison {
  std::vector<ComparedModel> fits;  // in model-number order
  std::vector<RankedModel> ranking;
  std::vector<FTest> tests;  // the nested pairs of the family
};

// What became of one data file.
struct FileOutcome {
  std::string name;  // as given on the command line
  bool fitted = false;
  std::string refusal;                    // why it was not fitted
  std::vector<std::string> import_lines;  // the import's messages, path lines excluded
  ImportResult data;
  FitRun run;
  int logged_iteration = 0;  // the number of the last "Iter" line of the log
  std::optional<Comparison> comparison;
  std::filesystem::path svg;  // the plot written for it, empty if none
};

// Imports and fits one file, printing the import's lines and the reports on `text` and a
// refusal's reason on `err`. A fatal stop of the import or the sort refuses the file; it does
// not end the batch.
[[nodiscard]] FileOutcome fit_file(const std::string& name, bool compare, std::ostream& text,
                                   std::ostream& err);

// The number of the last "Iter" line of a report (-1 when there is none): the log numbers
// passes, and a run of rejected steps before a stop prints no line.
[[nodiscard]] int last_logged_iteration(const std::string& report);

// The SVG file of a data file when `count` data files are run: the option's path itself for a
// single data file; otherwise the data file's stem inserted before the extension
// (plot.svg -> plot-puromycin.svg), with "-2", "-3", ... added when that name is already taken.
[[nodiscard]] std::filesystem::path svg_path_for(const std::filesystem::path& option,
                                                 const std::string& data_file, std::size_t count,
                                                 std::vector<std::filesystem::path>& taken);

// The SVG plot of a fitted file.
[[nodiscard]] std::string svg_for(const FileOutcome& outcome);

// The whole run. Text reports go to `out`, or to `err` when the JSON document goes to standard
// output (`json` is "-"), so that `out` then holds nothing but the document. Returns 0 when
// every file was fitted and every output written, else 1.
[[nodiscard]] int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace rivo
