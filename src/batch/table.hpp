// Spreadsheet tables (CSV, TSV and the semicolon exports of spreadsheets set to a decimal comma)
// as the batch tool reads them: a header row naming the columns, RFC 4180 quoting, a comma,
// semicolon or tab between cells (found from the header line), and numbers with a decimal point,
// or a decimal comma where the cells are not separated by commas. The whole table is read and
// checked before anything is fitted; every refusal is one message naming the row (counted as a
// spreadsheet counts them: the header is row 1) and the column.
//
// This layer knows nothing of models or fits: it turns text into named columns of numbers,
// split into curves by a group column. It reads a table row by row and keeps only the numbers
// of the chosen columns, packed, so that a table costs a small multiple of its size however
// its text is made (one line of commas, millions of short rows, a group per row).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rivo {

enum class TableDelimiter : char { comma = ',', tab = '\t', semicolon = ';' };

// "comma", "semicolon", "tab": the word for a separator in messages and options.
[[nodiscard]] std::string_view delimiter_name(TableDelimiter delimiter);
// The separator of such a word; nothing for any other text.
[[nodiscard]] std::optional<TableDelimiter> delimiter_from_name(std::string_view name);

// ".csv" (comma) or ".tsv" (tab), in any letter case; nothing for any other name.
[[nodiscard]] std::optional<TableDelimiter> delimiter_for_name(const std::filesystem::path& name);

// How a table's cells are written: the separator between them, and whether a decimal comma is
// read as a decimal point (a point is read as one all the same).
struct TableFormat {
  TableDelimiter delimiter = TableDelimiter::comma;
  bool decimal_comma = false;
};

// What the command line says of the format (--separator, --decimal-comma); nothing said: found.
struct FormatRequest {
  std::optional<TableDelimiter> separator;
  bool decimal_comma = false;
};

struct FormatChoice {
  bool ok = false;
  TableFormat format;
  std::string error;  // a mismatch of the options and the header line, naming what was found
};

// The format of a table's text. The separator is the one of comma, semicolon and tab that the
// header line holds outside quotes; of several, the one its name gives (`by_name`), else a
// semicolon, else a comma; of none, the name's, else a comma. With a semicolon a decimal comma
// is read, as spreadsheets write it; --decimal-comma asks for it with a tab too. Refused: a
// separator asked for that the header line does not hold while it holds another, and a decimal
// comma between cells separated by commas.
[[nodiscard]] FormatChoice find_table_format(std::string_view text,
                                             std::optional<TableDelimiter> by_name,
                                             const FormatRequest& request);
// For a table of no known name and no options: the separator find_table_format finds.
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
  TableReader(std::string_view text, TableDelimiter delimiter, bool decimal_comma = false);
  // Whether the table's numbers may have a decimal comma.
  [[nodiscard]] bool decimal_comma() const { return decimal_comma_; }
  // The advice for a number written with a comma that was not read.
  [[nodiscard]] std::string_view comma_hint() const {
    return delimiter_ == '\t' && !decimal_comma_
               ? " (write decimals with a point, or give --decimal-comma)"
               : " (write decimals with a point)";
  }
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
  bool decimal_comma_ = false;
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
// The same where a decimal comma may stand for the point (one comma, and no point).
[[nodiscard]] std::optional<double> decimal_number(std::string_view cell, bool decimal_comma);

// Whether a cell is empty: nothing, or blanks and tabs only.
[[nodiscard]] bool is_missing(std::string_view cell);
// Whether a cell of numbers is a missing value: empty, or NA, N/A, NaN (in any letter case) or
// "-", as spreadsheets and plate readers write a value not measured.
[[nodiscard]] bool is_missing_value(std::string_view cell);

// Which columns hold a number in at least one row after the header: the columns a role left
// unnamed may take. Reads the rows to the end, or to the reader's error.
[[nodiscard]] std::vector<bool> numeric_columns(TableReader& rows, std::size_t width);

// The columns asked for by name. The roles left unnamed (an empty name) are filled only when
// that is unambiguous: the columns of numbers not named for another role are exactly as many
// as those roles, and are taken in order.
struct ColumnRequest {
  std::vector<std::string> x;  // X1, X2, ... (as many as the model has X columns)
  std::string y;
  std::optional<std::string> group;              // one curve per distinct value of this column
  std::optional<std::string> sd = std::nullopt;  // the standard deviation of each Y (by name)
  FormatRequest format = {};                     // --separator, --decimal-comma
  // A wide table (--wide): X1 the first column or the named one, every other column of numbers
  // the Y of one curve named by its header; with x2_from_header (--x2-from-header) one curve of
  // them all, each column's X2 the first number in its header.
  bool wide = false;
  bool x2_from_header = false;
  // A cell of a chosen column that is text, no number and no missing value, refuses the table
  // (--strict); else that row is left out of that curve, and said so.
  bool strict = false;

  // Whether a table gives one fit per group value or per Y column.
  [[nodiscard]] bool many_curves() const { return group.has_value() || (wide && !x2_from_header); }
};

struct ColumnChoice {
  bool ok = false;
  std::vector<std::size_t> x;  // 0-based column indices
  std::size_t y = 0;
  std::optional<std::size_t> group;
  std::optional<std::size_t> sd;
  std::vector<std::size_t> wide_y;  // a wide table: its Y columns, one curve each (y unused)
  std::vector<double> wide_x2;      // with x2_from_header: each Y column's X2
  bool merged = false;              // with x2_from_header: the Y columns are one curve
  std::string error;
};

// The first number in a column header ("0 uM" 0, "I=25 (rep 2)" 25, "1e-3" 0.001): digits with
// an optional decimal point and exponent, a sign before them when nothing but a blank, '=' or
// '(' precedes it. Nothing for a header without one.
[[nodiscard]] std::optional<double> header_number(std::string_view header);

// The columns of a wide table: X1 the named column or the first; the Y columns every other
// column of numbers; each one's X2 from its header when asked.
[[nodiscard]] ColumnChoice choose_wide_columns(const TableRecord& header,
                                               const std::vector<bool>& numeric,
                                               const ColumnRequest& request);

// `numeric` says of each column whether it holds a number (numeric_columns).
// The role and header of a chosen column, as the reports show it ("X1", "S").
struct ColumnRole {
  std::string role;
  std::string name;
};
// The chosen columns in the order X1 ... Xn, Y, SD.
[[nodiscard]] std::vector<ColumnRole> column_roles(const std::vector<std::string>& x,
                                                   const std::string& y,
                                                   const std::optional<std::string>& sd);

[[nodiscard]] ColumnChoice choose_columns(const TableRecord& header,
                                          const std::vector<bool>& numeric,
                                          const ColumnRequest& request);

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
  struct LeftOut {
    int row = 0;
    std::string column;  // its header
    std::string text;    // the cell as written (its first 40 bytes)
  };
  std::vector<LeftOut> left_out;  // rows left out because a chosen cell is no number
};

// The numbers of the chosen columns by curve, in the order of each curve's first row: for each
// curve its group value, its counts and its first `kept` points, packed (a few dozen bytes a
// curve and a point).
class TableData {
 public:
  bool ok = false;
  int skipped_without_group = 0;  // rows whose group cell is empty
  std::string error;              // the first cell that is not a number

  [[nodiscard]] std::size_t curve_count() const {
    return merged_ ? std::min<std::size_t>(curves_.size(), 1) : curves_.size();
  }
  [[nodiscard]] std::string_view group(std::size_t curve) const;
  // The kept points of a curve as columns, with its group value and counts.
  [[nodiscard]] TableCurve curve(std::size_t k) const;

 private:
  friend TableData table_data(TableReader& rows, const TableRecord& header,
                              const ColumnChoice& columns, int kept, bool strict);
  static constexpr std::uint32_t none = 0xFFFFFFFFU;
  struct Curve {
    std::uint32_t group_end = 0;  // where its group value ends in groups_
    std::int32_t points = 0;
    std::int32_t skipped = 0;
    std::uint32_t last = none;  // its last kept point
    std::uint32_t last_left_out = none;
  };
  // In blocks that never move (a vector would briefly hold its old and new copies as it grows).
  std::deque<Curve> curves_;
  std::string groups_;  // the group values one after the other
  std::size_t nx_ = 0;
  bool with_sd_ = false;
  bool merged_ = false;  // the curves are the columns of one curve, one after the other
  std::size_t kept_ = 0;
  [[nodiscard]] TableCurve stored_curve(std::size_t k) const;
  // Per kept point: X1 ... Xnx, Y and the SD in values_; its row; the curve's point before it.
  std::deque<double> values_;
  std::deque<std::int32_t> rows_;
  std::deque<std::uint32_t> previous_;
  // The cells that left a row out of a curve, in row order, their texts one after the other.
  struct LeftOut {
    std::uint32_t curve = 0;
    std::int32_t row = 0;
    std::uint32_t column = 0;
    std::uint32_t text_end = 0;
    std::uint32_t previous = none;  // the curve's left-out cell before it
  };
  std::deque<LeftOut> left_out_;
  std::string left_out_text_;
  std::vector<std::string> header_;  // the names of the columns a left-out cell may be in
};

// The numbers of the chosen columns of the rows after the header, every row checked before
// anything is returned; at most `kept` points of each curve are stored, all are counted. A row
// with a missing value in a chosen cell is skipped and counted; one with any other text that is
// not a number is left out of its curve and recorded, or with `strict` is an error, as a row of
// the wrong width or a broken quote always is.
[[nodiscard]] TableData table_data(TableReader& rows, const TableRecord& header,
                                   const ColumnChoice& columns, int kept, bool strict = true);

// Names for a message: "S", "v", "well" (the first hundred, then how many more there are).
[[nodiscard]] std::string quoted_names(const TableRecord& names);

}  // namespace rivo
