// What became of one input of a batch run: the fit of a data file or of a table's curve with its
// verdict, profile and comparison, or the reason it was not fitted. The writer, the JSON
// document and the summary read it; nothing in it is printed text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/continuation.hpp"
#include "batch/fit_verdict.hpp"
#include "batch/table.hpp"
#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "reports/model_ranking.hpp"
#include "reports/profile.hpp"
#include "reports/replicates.hpp"

namespace rivo {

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
    not_a_file_name,       // the name ends in a separator
    import,                // the import refused the file: `import` says how
    too_many_points,       // more data rows than the import keeps
    fit_stopped,           // the fit's set-up stopped (e.g. a sort of no points)
    table,                 // the table was not read: `message` says why; none of it is fitted
    weight,                // a point's weight is not a finite number above 0: `point` names it
    not_finite,            // the sum of squares at the start values is not a finite number
    out_of_memory,         // the input needs more memory than there is
    fixed_outside_bounds,  // a --fix value lies outside the input's bounds of that parameter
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
  std::optional<std::string> group_column;            // --group
  std::string group;                                  // the group value of this fit
  int rows_skipped = 0;                               // rows with an empty chosen cell
  std::vector<std::string> x_names;                   // the headers of the X columns, X1 first
  std::string y_name;                                 // the header of the Y column
  std::optional<std::string> sd_name = std::nullopt;  // the header of the SD column (--sd)
  bool wide = false;                        // --wide: the fit of one Y column, `group` its header
  std::vector<std::string> y_columns = {};  // --x2-from-header: the Y columns
  std::vector<TableCurve::LeftOut> rows_left_out = {};  // cells that are no number

  // Whether the fit is one of many curves of its table, named by `group`.
  [[nodiscard]] bool named_curve() const { return group_column.has_value() || wide; }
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
  std::optional<ProfileLimits> profile;     // with --profile
  std::optional<LackOfFitTest> replicates;  // where X values are replicated
  std::filesystem::path svg;                // the plot written for it, empty if none
  // A fit the iteration left short of the optimum, continued by the solver (run and judgement
  // are then those of the optimum when it was reached).
  std::optional<ContinuationRecord> continuation;
};

// The input in a message: its name, and for a curve of a table its group ("plate.csv (well =
// A1)"), with control characters shown escaped.
[[nodiscard]] std::string input_label(const FileOutcome& outcome);

// Parameter `number` (1-based) by `names`; P<number> beyond them.
[[nodiscard]] std::string parameter_name(const std::vector<std::string>& names, int number);

// The parameters' names of a fit: the given ones (--names), else those of the problem.
[[nodiscard]] std::vector<std::string> parameter_names(const FileOutcome& outcome);

// The parameters' names of a problem: the catalogue's (Km, Vmax, ...) for a model of the
// catalogue, else P1, P2, ...
[[nodiscard]] std::vector<std::string> parameter_names(const FitProblem& problem);

}  // namespace rivo
