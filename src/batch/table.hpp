// Spreadsheet tables (CSV, TSV) as the batch tool reads them: a header row naming the columns,
// RFC 4180 quoting, comma or tab between cells, and numbers with a decimal point only. The whole
// table is read and checked before anything is fitted; every refusal is one message naming the
// row (counted as a spreadsheet counts them: the header is row 1) and the column.
//
// This layer knows nothing of models or fits: it turns text into named columns of numbers,
// split into curves by a group column. It reads a table row by row and keeps only the numbers
// of the chosen columns, packed, so that a table costs a small multiple of its size however
// its text is made (one line of commas, millions of short rows, a group per row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

// The cells of one record as read (quotes taken off, a doubled quote as one), in one buffer:
// four bytes a cell besides its characters.
class TableRecord {
 public:
  [[nodiscard]] std::size_t size() const { return ends_.size(); }
  [[nodiscard]] std::string_view operator[](std::size_t k) const {
    const std::uint32_t from = k == 0 ? 0 : ends_[k - 1];
    return std::string_view(text_).substr(from, ends_[k] - from);
  }
  // The cells as strings, for a record of a few cells (a test, a message).
  [[nodiscard]] std::vector<std::string> strings() const;
  // The index of the first cell equal to `name`, and how many are.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view name) const;
  [[nodiscard]] std::size_t count(std::string_view name) const;

  void clear() {
    text_.clear();
    ends_.clear();
  }
  void append(std::string_view characters) { text_.append(characters); }
  void end_cell() { ends_.push_back(static_cast<std::uint32_t>(text_.size())); }
  // Each cell without the blanks and tabs around it.
  void trim_cells();
  void reserve(std::size_t cells);

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;  // where each cell ends in text_
};

// The longest text the reader takes: its row numbers, positions and counts are 32-bit numbers,
// which a text of at most this many bytes cannot exceed. (A table file is held to the smaller
// size of a data file.)
inline constexpr std::size_t max_table_text_bytes = 0x7FFFFFFF;

// A table's text read record by record. record = cell {delimiter cell} (LF | CR LF | CR | end);
// cell = quoted | plain; quoted = '"' {any character but '"' | '""'} '"'. A UTF-8 byte-order
// mark is skipped; entirely empty lines are passed over. Every row must have as many cells as
// the header. The text must outlive the reader.
class TableReader {
 public:
  TableReader(std::string_view text, TableDelimiter delimiter);
  // The header row, each name without the blanks around it; false with error() set when the
  // text is no table (UTF-16, no header row, a quote not closed).
  [[nodiscard]] bool read_header(TableRecord& header);
  // The next data row and its row number; false at the end of the text, or with error() set.
  [[nodiscard]] bool next_row(TableRecord& cells, int& row);
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  // The next record that is not an empty line; false at the end or on a broken quote.
  [[nodiscard]] bool next_record(TableRecord& cells);

  std::string_view text_;
  char delimiter_;
  std::size_t pos_ = 0;
  int row_ = 0;  // the row of the record last read
  std::size_t width_ = 0;
  std::string error_;
};

// The whole table at once, every cell a string: for texts of a few rows (a test, a summary read
// back), where the packed form is not worth it.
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

[[nodiscard]] ColumnChoice choose_columns(const TableRecord& header, const ColumnRequest& request);

// One curve: the rows of one group value (or of the whole table without a group column), with
// as many of its points as the table kept.
struct TableCurve {
  std::string group;                   // the group cell as written; empty without a group column
  std::vector<std::vector<double>> x;  // one vector per X column, in row order
  std::vector<double> y;
  std::vector<double> sd;  // with an SD column: the SD of each point
  std::vector<int> rows;   // the table row of each point
  int points = 0;          // all its points, also those not kept
  int skipped = 0;         // rows left out because a chosen cell is empty
};

// The numbers of the chosen columns by curve, in the order of each curve's first row: for each
// curve its group value, its counts and its first `kept` points, packed (a few dozen bytes a
// curve and a point).
class TableData {
 public:
  bool ok = false;
  int skipped_without_group = 0;  // rows whose group cell is empty
  std::string error;              // the first cell that is not a number

  [[nodiscard]] std::size_t curve_count() const { return curves_.size(); }
  [[nodiscard]] std::string_view group(std::size_t curve) const;
  // The kept points of a curve as columns, with its group value and counts.
  [[nodiscard]] TableCurve curve(std::size_t k) const;

 private:
  friend TableData table_data(TableReader& rows, const TableRecord& header,
                              const ColumnChoice& columns, int kept);
  static constexpr std::uint32_t none = 0xFFFFFFFFU;
  struct Curve {
    std::uint32_t group_end = 0;  // where its group value ends in groups_
    std::int32_t points = 0;
    std::int32_t skipped = 0;
    std::uint32_t last = none;  // its last kept point
  };
  // In blocks that never move (a vector would briefly hold its old and new copies as it grows).
  std::deque<Curve> curves_;
  std::string groups_;  // the group values one after the other
  std::size_t nx_ = 0;
  bool with_sd_ = false;
  // Per kept point: X1 ... Xnx, Y and the SD in values_; its row; the curve's point before it.
  std::deque<double> values_;
  std::deque<std::int32_t> rows_;
  std::deque<std::uint32_t> previous_;
};

// The numbers of the chosen columns of the rows after the header, every row checked before
// anything is returned; at most `kept` points of each curve are stored, all are counted. A row
// with an empty chosen cell is skipped and counted; any other cell that is not a number is an
// error, as is a row of the wrong width or a broken quote.
[[nodiscard]] TableData table_data(TableReader& rows, const TableRecord& header,
                                   const ColumnChoice& columns, int kept);

// Names for a message: "S", "v", "well" (the first hundred, then how many more there are).
[[nodiscard]] std::string quoted_names(const TableRecord& names);

}  // namespace rivo
