// Data held in memory rather than in a file (a notebook's arrays or data frame), fitted as the
// batch tool fits a table. The columns are written as the CSV text a file of them would hold and
// read by the table reader, so every rule of a table (the columns chosen, empty cells, groups,
// the automatic start) and every report, verdict, JSON entry and summary row of its curves are
// the batch tool's own. Nothing here prints; the reports come back as text.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/options.hpp"
#include "batch/outcome.hpp"
#include "batch/summary.hpp"
#include "batch/table_input.hpp"

namespace rivo {

// The name the reports and messages give data held in memory.
inline constexpr std::string_view memory_input_name = "the data";

// One named column: numbers (NaN is a missing cell), or texts as a table's cells hold them.
struct MemoryColumn {
  std::string name;
  std::variant<std::vector<double>, std::vector<std::string>> cells;
};

struct MemoryTableText {
  bool ok = false;
  std::string text;
  std::string error;       // why the columns make no table
  bool too_large = false;  // the text would be longer than the limit
};

// The CSV text of the columns: a header row of their names, then one row per position. A number
// is written in the shortest form that reads back to the same double, NaN as an empty cell and
// an infinity as "inf" (which no cell of numbers takes); a text is quoted where RFC 4180 asks.
// Refused: no columns, columns of different lengths, or a text longer than `limit` bytes (the
// writing stops there).
[[nodiscard]] MemoryTableText memory_table_text(std::span<const MemoryColumn> columns,
                                                std::size_t limit = max_table_text_bytes);

// What a caller holding its data in memory asks of the fits, in the batch tool's terms: each
// field is the option of the same name (empty when not given), the weighting by its name.
struct MemoryRequest {
  std::optional<int> model;
  std::optional<std::string> equation;
  std::optional<std::vector<double>> start, lower, upper;
  std::optional<std::vector<std::string>> names;
  std::string weighting = "none";
  ColumnRequest columns{{"", "", ""}, "", {}};
  bool compare = false;
  bool profile = false;
  unsigned jobs = 0;  // fits at once (-j); 0: as many as the machine has cores
};

struct MemoryOptions {
  bool ok = false;
  BatchOptions options;
  std::string error;  // the batch tool's message for the same options on its command line
  // The batch tool's note when it lowers the count of fits at once the caller gave ("" when
  // none): the count is lowered as -j is (limit_jobs).
  std::string jobs_note;
};

// The options of the request, checked as the batch tool checks its command line for a table.
[[nodiscard]] MemoryOptions memory_options(const MemoryRequest& request);

// The columns read and checked as a table file of their CSV text is read (not ok, with the
// error and the kind of refusal, when they cannot be). Their text is held to `limit` bytes, not
// to a data file's size: the data are in memory already.
[[nodiscard]] TableInput memory_table_input(std::span<const MemoryColumn> columns,
                                            const BatchOptions& options,
                                            std::size_t limit = max_table_text_bytes);

// One curve's fit and the reports the batch tool prints for it (a refusal is in the outcome).
struct MemoryFit {
  FileOutcome outcome;
  std::string report;
};

// Curve `curve` of the table fitted as the batch tool fits a table's curve, with the options'
// model, weighting, comparison and profile.
[[nodiscard]] MemoryFit fit_memory_curve(const TableInput& table, std::size_t curve,
                                         const BatchOptions& options);

// Every curve of the table, up to options.jobs at once, each fitted as fit_memory_curve fits
// it: their summary rows, in the table's order.
[[nodiscard]] std::vector<SummaryRow> fit_memory_curves(const TableInput& table,
                                                        const BatchOptions& options);

}  // namespace rivo
