// A table file turned into fit problems: the model the command line names, the columns it picks,
// one problem per group value, with start values and bounds from the options or the automatic
// rule. The whole table is read and checked here, before any of its curves is fitted.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/equation.hpp"
#include "batch/named_equation.hpp"
#include "batch/table.hpp"
#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "fitting/weights.hpp"
#include "util/console.hpp"

namespace rivo {

// A parameter held at a value for the fit (--fix NAME=VALUE): left out of the fitted parameters.
struct FixedParameter {
  int index = 0;  // 0-based
  double value = 0.0;
  std::string given;  // as the command line gives it, "Vmax=3.4"
};

// How the command line has every input fitted: a catalogue model (--model), or an equation
// (--equation), with the start values, bounds and parameter names the options give, and the
// weighting of the points (--weight).
struct ModelChoice {
  int model = 0;  // 1 ... 6, or 0: the data file's own (line 1), or the equation
  std::optional<EquationModel> equation;
  std::vector<double> start, lower, upper;  // each empty when not given
  std::vector<std::string> names;           // empty when not given
  // An equation's parameter units the user gave (--units), one entry per parameter; empty
  // when not given.
  std::vector<std::optional<UnitPowers>> units;
  Weighting weighting = Weighting::none;
  std::vector<FixedParameter> fixed;  // --fix, in the order given

  [[nodiscard]] bool named() const { return model != 0 || equation.has_value(); }
  // The name and counts of the chosen model (named() must hold).
  [[nodiscard]] ModelInfo info() const;
};

// The options' start values and bounds in the place of the header's (or the automatic ones),
// each list as far as it goes; a fixed parameter starts at its value.
void use_given_lists(ImportResult& data, const ModelChoice& choice);

// Whether a file is read as a table: --table, or a ".csv" or ".tsv" name.
[[nodiscard]] bool is_table_name(const std::filesystem::path& name, bool forced);

// One curve of a table, ready for the fit as if imported from a data file.
struct TableCurveInput {
  std::string group;  // the group value; empty without --group
  ImportResult data = ImportResult(0);
  int skipped = 0;                            // rows left out because a chosen cell is empty
  std::vector<TableCurve::LeftOut> left_out;  // rows left out because a cell is no number
};

// Why a table was not read.
enum class TableRefusal {
  table,          // it is no table that can be fitted: `error` says why
  too_large,      // larger than a data file (or a text in memory) may be; not read
  out_of_memory,  // the memory ran out while it was read
};

struct TableInput {
  bool ok = false;
  std::string error;  // why the table was not read (nothing of it is fitted)
  TableRefusal refusal = TableRefusal::table;
  std::filesystem::path path;          // empty for a table that is no file (data held in memory)
  std::vector<std::string> x_names;    // the headers of the chosen X columns, X1 first
  std::string y_name;                  // the header of the chosen Y column
  std::optional<std::string> sd_name;  // the header of the SD column (--sd)
  bool wide = false;                   // --wide: one curve per Y column, named by its header
  std::vector<std::string> y_columns;  // --x2-from-header: the Y columns of the one curve
  std::optional<std::string> group_column;
  TableData data;  // the curves' points, in the order of their first row

  [[nodiscard]] std::size_t curve_count() const { return data.curve_count(); }
  [[nodiscard]] int skipped_without_group() const { return data.skipped_without_group; }
};

// Reads and checks the whole table, a file of at most the size a data file may have. A curve
// the automatic rule finds no start for refuses the whole table, so that no fit starts on a
// table that cannot be fitted as a whole.
[[nodiscard]] TableInput read_table_input(const std::filesystem::path& path,
                                          const ColumnRequest& request, const ModelChoice& choice);
// The same for a table's text that is no file's (its path stays empty), of at most `limit`
// bytes: the data a caller holds in memory are not bound to a data file's size, only to what the
// table reader counts (max_table_text_bytes). The text is let go once its numbers are read.
[[nodiscard]] TableInput read_table_text(std::string text, TableFormat format,
                                         const ColumnRequest& request, const ModelChoice& choice,
                                         std::size_t limit = max_table_text_bytes);

// The refusal of a table's text longer than `limit` bytes.
[[nodiscard]] std::string table_text_too_large(std::size_t limit);

// The columns a named equation takes by name from the tables among `files` (every file with
// `forced`), when the options name no X column: see equation_columns. A table that cannot be
// read is passed over here; it is refused when it is read for its fit.
[[nodiscard]] EquationColumns equation_table_columns(std::string_view equation,
                                                     const std::vector<std::string>& files,
                                                     bool forced, const FormatRequest& format);

// Curve k of a table that was read, as an import of its points with its start values and
// bounds: made when it is fitted, so that a table of many curves holds only their numbers.
[[nodiscard]] TableCurveInput curve_input(const TableInput& table, std::size_t k,
                                          const ModelChoice& choice);

// The fit and reports of imported data (a data file, or a curve of a table) with the chosen
// model, the catalogue's equation or the user's, and the chosen weighting.
[[nodiscard]] FitRun fit_with_choice(Console& con, const ImportResult& data,
                                     const ModelChoice& choice);
// The same fit, its reports not printed (see run_fit).
[[nodiscard]] FitRun run_with_choice(const ImportResult& data, const ModelChoice& choice);

// The weights of imported data's stored points in their file order (empty for
// Weighting::none); an SD that the data do not hold counts as 0, which no weight can use.
[[nodiscard]] std::vector<double> data_weights(const ImportResult& data, Weighting weighting);

// The lines printed before a curve's fit, in the place of a data file's path lines:
// " DATA TABLE: <path>" (none for a table that is no file), the group, and the rows used and
// skipped.
void write_table_lines(std::ostream& out, const TableInput& table, const TableCurveInput& curve);

// The role and header of each column of a curve's fit: of a wide table its own Y column, of one
// read with --x2-from-header all Y columns and X2 from their headers.
[[nodiscard]] std::vector<ColumnRole> curve_columns(const TableInput& table,
                                                    const TableCurveInput& curve);

// "2 rows left out of curve B3: row 7 "OVRFLW" in column B3, ..." (the first ten).
[[nodiscard]] std::string left_out_line(const std::vector<TableCurve::LeftOut>& left_out,
                                        std::string_view curve);

}  // namespace rivo
