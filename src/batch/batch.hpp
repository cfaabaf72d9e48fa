// The batch run: every data file named on the command line is imported and fitted with the
// model of its line 1, without prompts or pauses, printing the interactive run's report blocks;
// optionally a JSON document of all results, an SVG plot per file and a model comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/fit_verdict.hpp"
#include "batch/table_input.hpp"
#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "reports/model_ranking.hpp"
#include "reports/profile.hpp"

namespace rivo {

inline constexpr std::string_view batch_program_name = "rivolantrex-batch";

struct BatchOptions {
  std::vector<std::string> files;  // data files and tables, any path
  std::string json;                // empty: no JSON; "-": standard output
  std::string svg;                 // empty: no plot
  bool compare = false;            // rank every model of the file's family
  ModelChoice choice;              // --model or --equation with their lists, checked
  bool table = false;              // --table: every input is a table, whatever its name
  ColumnRequest columns{{"", "", ""}, "", {}};  // --x1, --x2, --x3, --y, --group
  std::string summary_csv;                      // empty: no summary file
  unsigned jobs = 1;                            // files (and curves) fitted at once
  bool profile = false;                         // profile-likelihood limits of every fit
};

// The count of -j/--jobs: a whole number of at least 1 in decimal digits, else nothing.
[[nodiscard]] std::optional<unsigned> job_count(std::string_view text);

// Why the options cannot run ("" when they can): a table without a model to fit, column
// options without a table, --compare with an equation, --sd without --weight sd or without a
// table, --weight sd for a table without --sd. Bad usage, exit status 2.
[[nodiscard]] std::string usage_refusal(const BatchOptions& options);

// Whether any output option is "-", so that the text reports go to standard error.
[[nodiscard]] bool output_to_stdout(const BatchOptions& options);

// Which of many paths names the same file as a given one, without comparing every pair:
// platform::same_file decides, but only between paths that can be one file (an existing file
// and every link to it share their size and modification time; a name that does not exist yet
// can only be a name that resolves to the same path).
class SameFileIndex {
 public:
  // A path as given (UTF-8).
  void add(const std::string& text);
  // The position (in the order added) of the first path that is the same file as `path`.
  [[nodiscard]] std::optional<std::size_t> find(const std::filesystem::path& path) const;

 private:
  struct Key {
    int kind = 0;                          // 0: exists, 1: does not exist, 2: cannot be resolved
    std::uintmax_t size = 0;               // of an existing file (a folder: the largest value)
    std::filesystem::file_time_type time;  // of an existing file
    std::string resolved;                  // of a name that does not exist
    [[nodiscard]] bool operator<(const Key& other) const;
  };
  [[nodiscard]] static Key key_of(const std::filesystem::path& path);
  std::multimap<Key, std::size_t> by_key_;  // equal keys in the order added
  std::vector<std::string> texts_;
};

// Why the outputs cannot be written ("" when they can), checked before any input is read: an
// output that is an input or another output (the same file, however spelt), more than one
// output on standard output, or --svg - with several plots. Bad usage, exit status 2.
[[nodiscard]] std::string output_refusal(const BatchOptions& options);

// One model of a comparison: the header it was fitted from and its fit.
struct ComparedModel {
  int model = 0;
  ImportResult header = ImportResult(0);  // the file's data, start values and bounds for this model
  FitRun run;
  Judgement judgement;
  // 0: the fit from the header's own start values won; else the nested model from whose
  // optimum the kept fit started.
  int start_from = 0;
  double own_start_ssr = 0.0;            // the SSR of the fit from the header's own start values
  std::optional<ProfileLimits> profile;  // with --profile
};

struct Comparison {
  std::vector<ComparedModel> fits;  // in model-number order
  std::vector<RankedModel> ranking;
  std::vector<FTest> tests;  // the nested pairs of the family
};

// Why a file was not fitted.
struct Refusal {
  enum class Kind {
    not_a_file_name,  // the name ends in a separator
    import,           // the import refused the file: `import` says how
    too_many_points,  // more data rows than the import keeps
    fit_stopped,      // the fit's set-up stopped (e.g. a sort of no points)
    table,            // the table was not read: `message` says why; none of it is fitted
    weight,           // a point's weight is not a finite number above 0: `point` names it
  };
  Kind kind = Kind::import;
  ImportOutcome import;
  std::string message;  // one line for a reader
  int point = 0;        // weight: the data file's line, or the table's row, of the point
};

// The machine-readable name of a refusal: the import's kind for an import refusal.
[[nodiscard]] std::string_view refusal_kind_name(const Refusal& refusal);

// Where a fit's points came from when they came from a table.
struct TableSource {
  std::optional<std::string> group_column;  // --group
  std::string group;                        // the group value of this fit
  int rows_skipped = 0;                     // rows with an empty chosen cell
};

// What became of one data file, or of one curve of a table.
struct FileOutcome {
  std::string name;  // as given on the command line
  std::optional<TableSource> table;
  std::vector<std::string> names;  // the parameters' names (--names); empty: P1, P2, ...
  bool fitted = false;
  std::optional<Refusal> refusal;
  ImportResult data = ImportResult(0);  // in a run_batch, emptied of points once fitted
  FitRun run;
  Judgement judgement;
  std::optional<Comparison> comparison;
  std::optional<ProfileLimits> profile;  // with --profile
  std::filesystem::path svg;             // the plot written for it, empty if none
};

// Imports and fits one file, printing the import's lines and the reports on `text` and a
// refusal's reason on `err`. Nothing is shared between calls but the two streams, so files can
// be fitted side by side with a pair of streams each.
[[nodiscard]] FileOutcome fit_file(const std::string& name, bool compare, std::ostream& text,
                                   std::ostream& err);
// The same with the model the options name (a data file's line 1 is then skipped unread).
[[nodiscard]] FileOutcome fit_file(const std::string& name, const ModelChoice& choice, bool compare,
                                   std::ostream& text, std::ostream& err);
// The same with everything the options ask of a fit: the model, the comparison, the profile.
[[nodiscard]] FileOutcome fit_file(const std::string& name, const BatchOptions& options,
                                   std::ostream& text, std::ostream& err);

// A table that could not be read: its lines in the report and one refused outcome; nothing
// of it is fitted.
[[nodiscard]] FileOutcome refused_table(const std::string& name, const TableInput& table,
                                        std::ostream& text, std::ostream& err);
// The note on rows of a table left out for an empty group cell (nothing when there are none).
void write_skipped_rows(std::ostream& text, const std::string& name, const TableInput& table);
// One curve of a table that was read and checked whole, fitted through the same path as a
// data file.
[[nodiscard]] FileOutcome fit_curve(const std::string& name, const TableInput& table,
                                    const TableCurveInput& curve, const BatchOptions& options,
                                    std::ostream& text, std::ostream& err);

// The parameters' names of a fit: the given ones (--names), else those of the problem.
[[nodiscard]] std::vector<std::string> parameter_names(const FileOutcome& outcome);

// The parameters' names of a problem: the catalogue's (Km, Vmax, ...) for a model of the
// catalogue, else P1, P2, ...
[[nodiscard]] std::vector<std::string> parameter_names(const FitProblem& problem);

// The verdict and the flags after a file's reports, in a few lines.
void print_judgement(std::ostream& out, const std::vector<std::string>& names,
                     const Judgement& judgement, FitStop stop);

// The SVG file of a data file when `count` data files are run: the option's path itself for a
// single data file; otherwise the data file's stem inserted before the extension
// (plot.svg -> plot-puromycin.svg), with "-2", "-3", ... added when that name is already taken.
[[nodiscard]] std::filesystem::path svg_path_for(const std::filesystem::path& option,
                                                 const std::string& data_file, std::size_t count,
                                                 std::vector<std::filesystem::path>& taken);

// The SVG plot of a fitted file.
[[nodiscard]] std::string svg_for(const FileOutcome& outcome);

// The whole run. Up to `jobs` files (or curves of a table) are fitted at once, each printing
// into buffers of its own; one writer then writes each one's text, plot and JSON entry in the
// order of the inputs, exactly as one file after the other would, and keeps nothing of it but
// a summary row when a summary is asked for. Text reports go to `out`, or to `err` when an
// output goes to standard output ("-"), so that `out` then holds nothing but that output.
// Returns 0 when every file was fitted and every output written, else 1.
[[nodiscard]] int run_batch(const BatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace rivo
