// Spreadsheet tables (CSV, TSV) as the batch tool reads them: a header row naming the columns,
// RFC 4180 quoting, comma or tab between cells, and numbers with a decimal point only. The whole
// table is read and checked before anything is fitted; every refusal is one message naming the
// row (counted as a spreadsheet counts them: the header is row 1) and the column.
//
// This layer knows nothing of models or fits: it turns text into named columns of numbers,
// split into curves by a group column.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivo {

enum class TableDelimiter : char { comma = ',', tab = '\t' };

// ".csv" (comma) or ".tsv" (tab), in any letter case; nothing for any other name.
[[nodiscard]] std::optional<TableDelimiter> delimiter_for_name(const std::filesystem::path& name);
// For a table of another name: a tab when the first line holds a tab and no comma, else a comma.
[[nodiscard]] TableDelimiter guess_delimiter(std::string_view text);

struct TableRow {
  int row = 0;  // 1-based, the header being row 1; empty lines count, as in a spreadsheet
  std::vector<std::string> cells;
};

struct Table {
  std::vector<std::string> header;
  std::vector<TableRow> rows;  // empty lines are left out
};

struct TableParse {
  bool ok = false;
  Table table;
  std::string error;  // why the text is no table
};

// record = cell {delimiter cell} (LF | CR LF | CR | end); cell = quoted | plain;
// quoted = '"' {any character but '"' | '""'} '"'. A UTF-8 byte-order mark is skipped. Every
// row must have as many cells as the header.
[[nodiscard]] TableParse parse_table(std::string_view text, TableDelimiter delimiter);

// A cell as a number: blanks and tabs around it are ignored; [+|-] digits [. digits] or
// [+|-] . digits, then optionally e|E [+|-] digits. Nothing for any other text or a value
// beyond the range of a double.
[[nodiscard]] std::optional<double> decimal_number(std::string_view cell);

// Whether a cell is a missing value: empty, or blanks and tabs only.
[[nodiscard]] bool is_missing(std::string_view cell);

// The columns asked for by name; an empty name takes the first column in order that is not
// otherwise chosen.
struct ColumnRequest {
  std::vector<std::string> x;  // X1, X2, ... (as many as the model has X columns)
  std::string y;
  std::optional<std::string> group;              // one curve per distinct value of this column
  std::optional<std::string> sd = std::nullopt;  // the standard deviation of each Y (by name)
};

struct ColumnChoice {
  bool ok = false;
  std::vector<std::size_t> x;  // 0-based column indices
  std::size_t y = 0;
  std::optional<std::size_t> group;
  std::optional<std::size_t> sd;
  std::string error;
};

[[nodiscard]] ColumnChoice choose_columns(const Table& table, const ColumnRequest& request);

// One curve: the rows of one group value (or of the whole table without a group column).
struct TableCurve {
  std::string group;                   // the group cell as written; empty without a group column
  std::vector<std::vector<double>> x;  // one vector per X column, in row order
  std::vector<double> y;
  std::vector<double> sd;  // with an SD column: the SD of each point
  std::vector<int> rows;   // the table row of each point
  int skipped = 0;         // rows left out because a chosen cell is empty
};

struct TableData {
  bool ok = false;
  std::vector<TableCurve> curves;  // in the order of their first row
  int skipped_without_group = 0;   // rows whose group cell is empty
  std::string error;               // the first cell that is not a number
};

// The numbers of the chosen columns, every row checked before anything is returned. A row with
// an empty chosen cell is skipped and counted; any other cell that is not a number is an error.
[[nodiscard]] TableData table_data(const Table& table, const ColumnChoice& columns);

// The header's names for a message: "S", "v", "well".
[[nodiscard]] std::string quoted_names(const std::vector<std::string>& names);

}  // namespace rivo
