// The summary of a run's fits: one row per fit (a data file, or one group of a table) with its
// parameters, standard errors, R-squared, the verdict on the optimum and the trust flags; as a
// text table after the reports, and as a CSV file for a spreadsheet (numbers in full precision).
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "batch/outcome.hpp"

namespace rivo {

struct SummaryRow {
  std::string file;
  std::string group;  // the group value; empty for a data file or an ungrouped table
  bool fitted = false;
  std::string refusal;  // why not
  std::vector<std::string> names;
  std::vector<double> value, se;
  std::vector<bool> fixed;  // per parameter: held by --fix, with no standard error

  [[nodiscard]] bool is_fixed(std::size_t j) const { return j < fixed.size() && fixed[j]; }
  std::vector<std::optional<double>> ci_low, ci_high;  // the symmetric 95% limits, if defined
  bool profiled = false;                               // with --profile:
  std::vector<std::optional<double>> profile_low, profile_high;  // a side not found: none
  double r2 = 0.0;
  // The replicates test's F and p (NaN where it is not defined); empty without replicates.
  std::optional<std::pair<double, double>> lack_of_fit;
  double ssr = 0.0;                // weighted for a weighted fit
  std::string weighting;           // "none", "relative", ...
  std::string verdict;             // "at_optimum" or "not_at_optimum"
  std::string optimum;             // the verdict's name
  std::vector<std::string> flags;  // short texts ("P1 at lower bound")
};

// The row of one fit.
[[nodiscard]] SummaryRow summary_row(const FileOutcome& outcome);

// The text table: a heading, then one line per row, the numbers in the final lines' E12.6 (and
// R-squared in their F10.6), so a figure reads the same as in the fit's own report.
void print_summary(std::ostream& out, const std::string& title, std::span<const SummaryRow> rows);

// A cell of the summary's columns: empty, a text or a number.
using SummaryCell = std::variant<std::monostate, std::string, double>;

// The summary as columns: file, group, status, then for each parameter position its name, value
// and standard error, then r_squared, lack_of_fit_f and lack_of_fit_p (only when a row has the
// replicates test), optimum, flags, refusal; after them each parameter's 95% limits (and, when
// any row has them, its profile limits), then ssr, weighting and verdict. Rows of fewer
// parameters leave their cells empty. The CSV document writes these; a caller that wants the
// numbers themselves (a data frame) reads them here.
struct SummaryColumn {
  std::string name;
  bool numbers = false;  // its cells are numbers or empty; else texts or empty
};
struct SummaryTable {
  std::vector<SummaryColumn> columns;
  std::vector<std::vector<SummaryCell>> rows;  // one cell per column
};
[[nodiscard]] SummaryTable summary_table(std::span<const SummaryRow> rows);

// The CSV document of summary_table. Numbers are written in the shortest form that reads back to
// the same double (a number that is not finite as an empty cell).
[[nodiscard]] std::string summary_csv(std::span<const SummaryRow> rows);

// A cell quoted as RFC 4180 asks when it holds a comma, a quote or a line end; a text that a
// spreadsheet would take for a formula (it begins with =, +, -, @, a tab or a carriage return and
// is not a number) is quoted with an apostrophe first.
[[nodiscard]] std::string csv_cell(const std::string& text);

}  // namespace rivo
