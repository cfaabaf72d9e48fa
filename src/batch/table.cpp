// The table reader. Refusals are values (a message in the result), never exceptions: the batch
// run reports them like an import's refusal and goes on with the next file.
#include "batch/table.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <system_error>

#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// Left at the start of the text, these three bytes would become part of the first column's name,
// so held_separators and TableReader both step over them.
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Spaces and tabs count as blanks, line ends do not. The result is a view into the argument, so it
// lives no longer than the argument's text; a cell of blanks alone gives an empty view. For " 12 "
// first is 1 and the last kept position 2, which makes a length of 2.
[[nodiscard]] std::string_view without_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

[[nodiscard]] std::string lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can have for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

[[nodiscard]] std::string row_text(int row) { return "row " + std::to_string(row); }

// Whether `s` has the form of a decimal number (the grammar of decimal_number).
[[nodiscard]] bool decimal_form(std::string_view s) {
  std::size_t i = 0;
  // Moves i past a run of digits and returns its length, so a caller can tell an absent run (0)
  // from a present one.
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, while "." and "-" fail here.
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // The whole text must be used up, which turns away "12 mg" and "0x10".
  return i == s.size();
}

// One record from `i` on; `i` ends after its line end. False with `error` set on a broken quote.
[[nodiscard]] bool read_record(std::string_view text, std::size_t& i, char delimiter, int row,
                               TableRecord& cells, bool& quoted_any, std::string& error) {
  const std::size_t n = text.size();
  const char stops[] = {delimiter, '\n', '\r', '\0'};
  // The length 3 leaves the closing '\0' of stops out of the set, so a zero byte in a cell is
  // ordinary text.
  const std::string_view plain_end(stops, 3);
  const auto line_end = [&](std::size_t k) { return text[k] == '\n' || text[k] == '\r'; };
  for (;;) {
    // A quote opens a quoted cell only as the cell's first character; further on in a plain cell
    // it is kept as text.
    if (i < n && text[i] == '"') {
      quoted_any = true;
      ++i;
      for (;;) {
        // The search runs straight to the next quote, so delimiters and line ends inside the
        // quotes become part of the cell.
        const std::size_t quote = text.find('"', i);
        if (quote == std::string_view::npos) {
          error = row_text(row) + ": a quoted cell is not closed (a '\"' is missing)";
          return false;
        }
        cells.append(text.substr(i, quote - i));
        i = quote + 1;
        // Two quotes in a row stand for one. The cell "a""b" is built in three appends: a, then a
        // quote, then b.
        if (i < n && text[i] == '"') {
          cells.append("\"");
          ++i;
          continue;
        }
        break;
      }
      if (i < n && text[i] != delimiter && !line_end(i)) {
        // The open cell has not been ended yet, so size() counts the cells before it and the + 1
        // gives its number counted from one.
        error = row_text(row) + ", cell " + std::to_string(cells.size() + 1) +
                ": text after the closing '\"' of a quoted cell (write a '\"' inside a quoted "
                "cell as '\"\"')";
        return false;
      }
    } else {
      const std::size_t end = std::min(text.find_first_of(plain_end, i), n);
      cells.append(text.substr(i, end - i));
      i = end;
    }
    cells.end_cell();
    // After a delimiter the loop goes round once more even at the end of the text, so "a," gives
    // two cells, the second one empty.
    if (i < n && text[i] == delimiter) {
      ++i;
      continue;
    }
    // CR LF is taken as one line end, and a lone CR ends a record too. At the end of the text
    // neither branch applies and the record simply ends.
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n) {
      ++i;  // LF
    }
    return true;
  }
}

// The curve of each group value, found without a copy of the value: open addressing over the
// curves' positions, the values compared where TableData keeps them.
class GroupIndex {
 public:
  // The position of the curve of `group`; `add` makes one (and returns its position) when there
  // is none yet.
  template <class Group, class Add>
  std::size_t find_or_add(std::string_view value, const Group& group_of, const Add& add) {
    // An empty index has no slots, so 4 > 0 makes the first 16. With 16 slots, 12 groups fit (48 >
    // 48 is false) and the 13th doubles them (52 > 48). The check comes before the probing because
    // that loop stops only at a match or an empty slot, so one must be left.
    if (4 * (count_ + 1) > 3 * slots_.size()) grow(group_of);  // at most three in four used
    // The mask works as a remainder because the number of slots is a power of two: 16, then
    // doubled.
    std::size_t at = std::hash<std::string_view>{}(value) & (slots_.size() - 1);
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
      if (group_of(slots_[at] - 1) == value) return slots_[at] - 1;
    }
    // add() must append exactly one curve and leave this index alone: `at` is still the free slot
    // found above and is filled after the call.
    const std::size_t curve = add();
    slots_[at] = static_cast<std::uint32_t>(curve + 1);
    ++count_;
    return curve;
  }

 private:
  template <class Group>
  void grow(const Group& group_of) {
    // `old` is made with the new size and then swapped, so slots_ becomes the larger empty array
    // and `old` holds the entries to move.
    std::vector<std::uint32_t> old(std::max<std::size_t>(16, 2 * slots_.size()), 0);
    old.swap(slots_);
    for (const std::uint32_t entry : old) {
      if (entry == 0) continue;
      // Hashes are not stored, so each one is computed again from the group's text. The entries
      // are known to differ, so a free slot is enough and no values are compared.
      std::size_t at = std::hash<std::string_view>{}(group_of(entry - 1)) & (slots_.size() - 1);
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = entry;
    }
  }

  std::vector<std::uint32_t> slots_;  // a curve's position + 1; 0 for an empty slot
  std::size_t count_ = 0;
};

}  // namespace

std::vector<std::string> TableRecord::strings() const {
  std::vector<std::string> all;
  all.reserve(size());
  for (std::size_t k = 0; k < size(); ++k) all.emplace_back((*this)[k]);
  return all;
}

// The comparison is exact, case included, and the first match wins; named_column asks count first
// so that a repeated name is not resolved silently.
std::optional<std::size_t> TableRecord::find(std::string_view name) const {
  for (std::size_t k = 0; k < size(); ++k) {
    if ((*this)[k] == name) return k;
  }
  return std::nullopt;
}

std::size_t TableRecord::count(std::string_view name) const {
  std::size_t n = 0;
  for (std::size_t k = 0; k < size(); ++k) n += (*this)[k] == name ? 1 : 0;
  return n;
}

void TableRecord::trim_cells() {
  // In place: a trimmed cell never starts after its old place.
  std::uint32_t to = 0;
  // ends_ holds running end offsets into one shared text, so a cell starts where the one before it
  // ended. `from` keeps that old end, since the entry itself is overwritten with the new one. The
  // cells " a" and "b " are stored as " ab " with ends 2 and 4, and become "ab" with ends 1 and 2.
  std::uint32_t from = 0;
  for (std::uint32_t& end : ends_) {
    const std::string_view kept = without_blanks(std::string_view(text_).substr(from, end - from));
    from = end;
    std::copy(kept.begin(), kept.end(), text_.begin() + to);
    to += static_cast<std::uint32_t>(kept.size());
    end = to;
  }
  text_.resize(to);
}

void TableRecord::reserve(std::size_t cells) { ends_.reserve(cells); }

std::optional<TableDelimiter> delimiter_for_name(const std::filesystem::path& name) {
  // The extension is compared in lower case, so "DATA.CSV" counts as .csv. For other extensions
  // there is no answer, and find_table_format goes by the header line alone.
  const std::string ext = lower(platform::path_text(name.extension()));
  if (ext == ".csv") return TableDelimiter::comma;
  if (ext == ".tsv") return TableDelimiter::tab;
  return std::nullopt;
}

std::string_view delimiter_name(TableDelimiter delimiter) {
  switch (delimiter) {
    case TableDelimiter::comma:
      return "comma";
    case TableDelimiter::semicolon:
      return "semicolon";
    case TableDelimiter::tab:
      return "tab";
  }
  return "";
}

// Goes through delimiter_name, so the two functions cannot disagree about the spelling; the match
// is exact, in lower case.
std::optional<TableDelimiter> delimiter_from_name(std::string_view name) {
  for (const TableDelimiter d :
       {TableDelimiter::comma, TableDelimiter::semicolon, TableDelimiter::tab}) {
    if (delimiter_name(d) == name) return d;
  }
  return std::nullopt;
}

namespace {

// The separators the header line holds outside quotes.
struct HeldSeparators {
  bool comma = false, semicolon = false, tab = false;
  [[nodiscard]] bool holds(TableDelimiter d) const {
    return d == TableDelimiter::comma ? comma : d == TableDelimiter::semicolon ? semicolon : tab;
  }
  [[nodiscard]] bool any() const { return comma || semicolon || tab; }
};

[[nodiscard]] HeldSeparators held_separators(std::string_view text) {
  if (text.substr(0, utf8_bom.size()) == utf8_bom) text.remove_prefix(utf8_bom.size());
  HeldSeparators held;
  bool quoted = false;
  for (const char c : text) {
    // A doubled quote inside a quoted name flips the state twice and so leaves it unchanged.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    // This test comes after the one for quotes, so a line end inside a quoted name does not cut
    // the header short.
    if (c == '\n' || c == '\r') break;
    held.comma = held.comma || c == ',';
    held.semicolon = held.semicolon || c == ';';
    held.tab = held.tab || c == '\t';
  }
  return held;
}

}  // namespace

FormatChoice find_table_format(std::string_view text, std::optional<TableDelimiter> by_name,
                               const FormatRequest& request) {
  const HeldSeparators held = held_separators(text);
  FormatChoice choice;
  TableDelimiter found = by_name.value_or(TableDelimiter::comma);
  // The file name's separator stands when the header holds it, or when the header holds none at
  // all. Otherwise the header decides, semicolon before comma before tab: a .csv file that starts
  // with "x;y" is read with semicolons, and without a hint from the name "a;b,c" is too.
  if (held.any() && !(by_name && held.holds(*by_name))) {
    found = held.semicolon ? TableDelimiter::semicolon
            : held.comma   ? TableDelimiter::comma
                           : TableDelimiter::tab;
  }
  // A requested separator is refused only when the header lacks it and holds another one. A header
  // of a single column holds none, so any request is accepted there.
  if (request.separator && *request.separator != found && held.any() &&
      !held.holds(*request.separator)) {
    const std::string asked(delimiter_name(*request.separator));
    choice.error = "--separator " + asked + ": the header line holds no " + asked + " but a " +
                   std::string(delimiter_name(found)) + "; give --separator " +
                   std::string(delimiter_name(found)) + " (or leave --separator out)";
    return choice;
  }
  choice.format.delimiter = request.separator.value_or(found);
  // Tested on the delimiter finally chosen, so it applies whether the comma was asked for or
  // found.
  if (request.decimal_comma && choice.format.delimiter == TableDelimiter::comma) {
    choice.error =
        "--decimal-comma: the cells are separated by commas, so a comma cannot also be the "
        "decimal point; export the table with semicolons or tabs between cells";
    return choice;
  }
  // Semicolons between cells switch the decimal comma on without a request, and "1,5" then reads
  // as 1.5. Cells with a decimal point are still read, because decimal_number uses the comma rule
  // only for cells that hold a comma.
  choice.format.decimal_comma =
      request.decimal_comma || choice.format.delimiter == TableDelimiter::semicolon;
  choice.ok = true;
  return choice;
}

TableDelimiter guess_delimiter(std::string_view text) {
  return find_table_format(text, std::nullopt, {}).format.delimiter;
}

// The enumerators' values are the separator characters themselves, which is why a cast is enough.
// The reader keeps a view, so the text must outlive it.
TableReader::TableReader(std::string_view text, TableDelimiter delimiter, bool decimal_comma)
    : text_(text), delimiter_(static_cast<char>(delimiter)), decimal_comma_(decimal_comma) {
  if (text_.substr(0, utf8_bom.size()) == utf8_bom) pos_ = utf8_bom.size();
}

// False means either the end of the text or a broken record; a caller tells them apart by whether
// error_ is empty. row_ counts records, with empty lines included, so a line end inside quotes
// does not advance it.
bool TableReader::next_record(TableRecord& cells) {
  while (pos_ < text_.size()) {
    ++row_;
    cells.clear();
    bool quoted = false;
    if (!read_record(text_, pos_, delimiter_, row_, cells, quoted, error_)) return false;
    // An empty line reads as one empty, unquoted cell and is skipped. A line holding just "" is a
    // record, and so is a line of blanks.
    if (cells.size() != 1 || !cells[0].empty() || quoted) return true;  // else an empty line
  }
  return false;
}

// Has to run before next_row, which compares every row with the width_ set here.
bool TableReader::read_header(TableRecord& header) {
  if (text_.substr(0, 2) == "\xFF\xFE" || text_.substr(0, 2) == "\xFE\xFF") {
    error_ = "the table is UTF-16 text; save it as UTF-8 or plain text";
    return false;
  }
  // A header of very many names is read without growing through copies of itself: as many
  // cells as the first line has delimiters, and one (more only if quotes hide line ends).
  const std::string_view first_line = text_.substr(pos_, text_.find_first_of("\r\n", pos_) - pos_);
  header.clear();
  header.reserve(
      static_cast<std::size_t>(std::count(first_line.begin(), first_line.end(), delimiter_)) + 1);
  if (!next_record(header)) {
    // An error already set by next_record, such as an unclosed quote, is more exact and is kept.
    if (error_.empty()) error_ = "the table is empty: there is no header row";
    return false;
  }
  // Only the header is trimmed here, so that columns are found by name despite stray blanks; the
  // functions that interpret data cells strip blanks themselves.
  header.trim_cells();
  width_ = header.size();
  return true;
}

bool TableReader::next_row(TableRecord& cells, int& row) {
  if (!next_record(cells)) return false;
  row = row_;
  // A row with too few or too many cells is refused, not padded or cut, so callers may index cells
  // by any header position.
  if (cells.size() != width_) {
    error_ = row_text(row_) + " has " + std::to_string(cells.size()) +
             (cells.size() == 1 ? " cell" : " cells") + ", the header row " +
             std::to_string(width_);
    return false;
  }
  return true;
}

TableParse parse_table(std::string_view text, TableDelimiter delimiter) {
  TableParse out;
  TableReader reader(text, delimiter);
  TableRecord cells;
  if (!reader.read_header(cells)) {
    out.error = reader.error();
    return out;
  }
  // The names are copied out first because the same record is reused for the rows below.
  out.table.header = cells.strings();
  int row = 0;
  while (reader.next_row(cells, row)) out.table.rows.push_back(TableRow{row, cells.strings()});
  // The loop above ends in the same way at the end of the text and at a bad row; the reader's
  // error decides which it was. After a bad row the rows already gathered are dropped.
  out.error = reader.error();
  out.ok = out.error.empty();
  if (!out.ok) out.table = Table{};
  return out;
}

std::optional<double> decimal_number(std::string_view cell) {
  std::string_view s = without_blanks(cell);
  // The form is checked first because std::from_chars would also accept words such as "inf" and
  // "nan". It also ensures that s is not empty for front() below.
  if (!decimal_form(s)) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A well-formed number outside the range of double, such as "1e999", ends here without a value.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> decimal_number(std::string_view cell, bool decimal_comma) {
  const std::size_t comma = cell.find(',');
  // With no comma in the cell the plain reading applies even under decimal_comma, so "1.5" is 1.5
  // either way. Without decimal_comma a cell with a comma fails in the plain reading.
  if (!decimal_comma || comma == std::string_view::npos) return decimal_number(cell);
  if (cell.find(',', comma + 1) != std::string_view::npos ||
      cell.find('.') != std::string_view::npos) {
    return std::nullopt;  // "1.234,5": a thousands separator is not read
  }
  std::string dotted(cell);
  dotted[comma] = '.';
  return decimal_number(dotted);
}

bool is_missing(std::string_view cell) { return without_blanks(cell).empty(); }

bool is_missing_value(std::string_view cell) {
  const std::string_view s = without_blanks(cell);
  // The longest word accepted below has three characters, so a longer cell cannot be one of them.
  if (s.size() > 3) return false;  // most cells: a number, read without a copy
  const std::string word = lower(std::string(s));
  return word.empty() || word == "na" || word == "n/a" || word == "nan" || word == "-";
}

std::string quoted_names(const TableRecord& names) {
  constexpr std::size_t most = 100;
  std::string list;
  for (std::size_t k = 0; k < std::min(names.size(), most); ++k) {
    if (k > 0) list += ", ";
    list += "\"";
    list += printable(names[k]);
    list += "\"";
  }
  // With 130 names the first 100 are listed, followed by " and 30 more".
  if (names.size() > most) list += " and " + std::to_string(names.size() - most) + " more";
  return list;
}

// One number anywhere makes a column numeric, even if its other cells are text. The reader must be
// past its header and width must not exceed the header's, since cells are indexed by it. The rows
// are used up, so reading the data afterwards takes a fresh reader.
std::vector<bool> numeric_columns(TableReader& rows, std::size_t width) {
  std::vector<bool> numeric(width, false);
  std::size_t unknown = width;  // columns not yet seen to hold a number
  TableRecord cells;
  int row = 0;
  // Reading goes on after every column is known to be numeric, so a broken row further down still
  // sets the reader's error.
  while (rows.next_row(cells, row)) {
    for (std::size_t c = 0; unknown > 0 && c < width; ++c) {
      if (numeric[c] || !decimal_number(cells[c], rows.decimal_comma())) continue;
      numeric[c] = true;
      --unknown;
    }
  }
  return numeric;
}

namespace {

// The one column of that name; nothing, with `error` set, when there is none or more than one.
[[nodiscard]] std::optional<std::size_t> named_column(const TableRecord& header,
                                                      std::string_view name, std::string& error) {
  const std::size_t count = header.count(name);
  if (count == 1) return header.find(name);
  error = count == 0 ? "no column \"" + printable(name) + "\" in the table; its columns are " +
                           quoted_names(header)
                     : "the header names more than one column \"" + printable(name) + "\"";
  return std::nullopt;
}

// "X1, X2 and Y"
[[nodiscard]] std::string listed(const std::vector<std::string>& items) {
  std::string list;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) list += k + 1 == items.size() ? " and " : ", ";
    list += items[k];
  }
  return list;
}

// Why the roles left unnamed cannot be filled from the columns of numbers left over.
[[nodiscard]] std::string unclear_roles(const TableRecord& header,
                                        const std::vector<std::string>& roles,
                                        const std::vector<std::size_t>& candidates) {
  std::vector<std::string> options;
  for (const std::string& role : roles) {
    // The option is the role's name in lower case: "X1" gives "--x1 NAME". This fits because
    // choose_columns passes only X and Y roles here.
    std::string option = "--" + role;
    for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    options.push_back(option + " NAME");
  }
  TableRecord found;
  for (const std::size_t c : candidates) {
    found.append(header[c]);
    found.end_cell();
  }
  const std::size_t n = candidates.size();
  const std::string numbers =
      n == 0   ? std::string("no column of numbers")
      : n == 1 ? "1 column of numbers (" + quoted_names(found) + ")"
               : std::to_string(n) + " columns of numbers (" + quoted_names(found) + ")";
  return listed(roles) + (roles.size() == 1 ? " is" : " are") +
         " not named, and besides the named columns the table has " + numbers +
         (n == 0
              ? " for " + std::string(roles.size() == 1 ? "it" : "them")
              : " for " + std::to_string(roles.size()) + (roles.size() == 1 ? " role" : " roles")) +
         ": name the columns with " + listed(options) + "; the table's columns are " +
         quoted_names(header);
}

}  // namespace

std::vector<ColumnRole> column_roles(const std::vector<std::string>& x, const std::string& y,
                                     const std::optional<std::string>& sd) {
  std::vector<ColumnRole> roles;
  // Roles count from one, so x[0] is "X1".
  for (std::size_t k = 0; k < x.size(); ++k) roles.push_back({"X" + std::to_string(k + 1), x[k]});
  roles.push_back({"Y", y});
  if (sd) roles.push_back({"SD", *sd});
  return roles;
}

ColumnChoice choose_columns(const TableRecord& header, const std::vector<bool>& numeric,
                            const ColumnRequest& request) {
  ColumnChoice choice;
  const std::size_t nx = request.x.size();
  // Roles X1..Xnx, Y, group, SD; an empty name of X or Y is filled in afterwards.
  std::vector<std::string> names = request.x;
  std::vector<std::string> roles;
  for (std::size_t k = 0; k < nx; ++k) roles.push_back("X" + std::to_string(k + 1));
  // The order of pushing fixes the positions used further down: the X names at 0 to nx - 1, Y at
  // nx, the group (if asked for) at nx + 1 and SD last. names and roles must grow together.
  names.push_back(request.y);
  roles.emplace_back("Y");
  if (request.group) {
    names.push_back(*request.group);
    roles.emplace_back("the group");
  }
  if (request.sd) {
    names.push_back(*request.sd);
    roles.emplace_back("the SD");
  }
  std::vector<std::optional<std::size_t>> picked(names.size());
  // Only X and Y may be left unnamed; an empty group or SD name is looked up like any other.
  const auto fillable = [&](std::size_t role) { return role <= nx && names[role].empty(); };

  // Named roles are settled first, so that the filling below sees which columns are already taken.
  for (std::size_t role = 0; role < names.size(); ++role) {
    if (fillable(role)) continue;
    const std::optional<std::size_t> found = named_column(header, names[role], choice.error);
    if (!found) return choice;
    const std::size_t column = *found;
    for (std::size_t other = 0; other < role; ++other) {
      // A role still waiting to be filled has an empty optional here, which equals no column.
      if (picked[other] == column) {
        choice.error = "column \"" + printable(names[role]) + "\" is chosen both as " +
                       roles[other] + " and as " + roles[role];
        return choice;
      }
    }
    picked[role] = column;
  }
  std::vector<std::size_t> unnamed;
  for (std::size_t role = 0; role <= nx; ++role) {
    if (fillable(role)) unnamed.push_back(role);
  }
  if (!unnamed.empty()) {
    const auto taken = [&](std::size_t c) {
      return std::find(picked.begin(), picked.end(), c) != picked.end();
    };
    std::size_t unpicked = 0;
    std::vector<std::size_t> candidates;
    for (std::size_t c = 0; c < header.size(); ++c) {
      if (taken(c)) continue;
      ++unpicked;
      if (c < numeric.size() && numeric[c]) candidates.push_back(c);
    }
    // Tested before the count of numeric columns, so a table that is simply too narrow gets the
    // plainer message.
    if (unpicked < unnamed.size()) {
      choice.error = "the table has " + std::to_string(header.size()) +
                     (header.size() == 1 ? " column" : " columns") + ", too few for X1" +
                     (nx >= 2 ? " to X" + std::to_string(nx) : std::string()) + " and Y";
      return choice;
    }
    // The counts must match exactly; nothing is guessed. If Id, Dose and Resp are all numeric and
    // only X1 is named, as Dose, then Id and Resp compete for Y and the request is refused. If Id
    // holds no number, Resp is taken.
    if (candidates.size() != unnamed.size()) {
      std::vector<std::string> unnamed_roles;
      for (const std::size_t role : unnamed) unnamed_roles.push_back(roles[role]);
      choice.error = unclear_roles(header, unnamed_roles, candidates);
      return choice;
    }
    // Both lists run upwards, so the leftover columns go from left to right to the unnamed X roles
    // in order, and to Y last.
    for (std::size_t k = 0; k < unnamed.size(); ++k) picked[unnamed[k]] = candidates[k];
  }
  // By now each X and Y role has a column, named or filled in, so the optionals can be read
  // without a test.
  for (std::size_t role = 0; role < nx; ++role) choice.x.push_back(*picked[role]);
  choice.y = *picked[nx];
  if (request.group) choice.group = picked[nx + 1];
  if (request.sd) choice.sd = picked.back();
  choice.ok = true;
  return choice;
}

std::optional<double> header_number(std::string_view header) {
  const auto digit = [&](std::size_t k) {
    return k < header.size() && std::isdigit(static_cast<unsigned char>(header[k])) != 0;
  };
  std::size_t from = 0;
  while (from < header.size() && !digit(from) && !(header[from] == '.' && digit(from + 1))) ++from;
  if (from == header.size()) return std::nullopt;
  // A sign counts only at the very start or after a space, '=' or '('. So "I = -5" gives -5, while
  // the hyphen in "A-5" is taken as part of the name and gives 5.
  const bool signed_start =
      from > 0 && (header[from - 1] == '-' || header[from - 1] == '+') &&
      (from == 1 || header[from - 2] == ' ' || header[from - 2] == '=' || header[from - 2] == '(');
  if (signed_start) --from;
  std::size_t end = from + (signed_start ? 1 : 0);
  while (digit(end)) ++end;
  if (end < header.size() && header[end] == '.') {
    ++end;
    while (digit(end)) ++end;
  }
  if (end < header.size() && (header[end] == 'e' || header[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < header.size() && (header[e] == '+' || header[e] == '-')) ++e;
    // An e belongs to the number only if digits follow it: "2e3" gives 2000, but "5 eq" and "5eq"
    // give 5.
    if (digit(e)) {
      end = e;
      while (digit(end)) ++end;
    }
  }
  return decimal_number(header.substr(from, end - from));
}

ColumnChoice choose_wide_columns(const TableRecord& header, const std::vector<bool>& numeric,
                                 const ColumnRequest& request) {
  ColumnChoice choice;
  std::size_t x = 0;
  // Only the first X name is used; without one, X1 is the leftmost column. That column is not
  // checked for numbers here.
  if (!request.x.empty() && !request.x[0].empty()) {
    const std::optional<std::size_t> found = named_column(header, request.x[0], choice.error);
    if (!found) return choice;
    x = *found;
  }
  choice.x.push_back(x);
  for (std::size_t c = 0; c < header.size(); ++c) {
    // Columns without a single number are passed over silently, so a column of notes does not
    // become a curve.
    if (c == x || c >= numeric.size() || !numeric[c]) continue;
    choice.wide_y.push_back(c);
    if (!request.x2_from_header) continue;
    const std::optional<double> x2 = header_number(header[c]);
    if (!x2) {
      choice.error = "column \"" + printable(header[c]) +
                     "\" has no number in its header for its X2 (--x2-from-header reads the "
                     "first number of each Y column's header, as in \"I = 25 uM\")";
      return choice;
    }
    // Pushed in step with wide_y, so wide_x2[k] belongs to the column wide_y[k].
    choice.wide_x2.push_back(*x2);
  }
  if (choice.wide_y.empty()) {
    choice.error = "a wide table needs a column of numbers besides X1 (\"" + printable(header[x]) +
                   "\"); the table's columns are " + quoted_names(header);
    return choice;
  }
  // This holds a place for Y: table_data overwrites it with each column of wide_y in turn.
  choice.y = choice.wide_y.front();
  choice.merged = request.x2_from_header;
  choice.ok = true;
  return choice;
}

std::string_view TableData::group(std::size_t curve) const {
  if (merged_) return {};
  // The names lie end to end in groups_, and each curve stores just its end. With "ab" and "c" the
  // ends are 2 and 3, and curve 1 is the text from 2 to 3.
  const std::uint32_t from = curve == 0 ? 0 : curves_[curve - 1].group_end;
  return std::string_view(groups_).substr(from, curves_[curve].group_end - from);
}

TableCurve TableData::curve(std::size_t k) const {
  if (!merged_) return stored_curve(k);
  // The columns one after the other, as a long table of the same points lists them.
  TableCurve all;
  all.x.resize(nx_);
  for (std::size_t c = 0; c < curves_.size(); ++c) {
    const TableCurve part = stored_curve(c);
    all.points += part.points;
    all.skipped += part.skipped;
    for (std::size_t j = 0; j < nx_; ++j) {
      all.x[j].insert(all.x[j].end(), part.x[j].begin(), part.x[j].end());
    }
    all.y.insert(all.y.end(), part.y.begin(), part.y.end());
    all.rows.insert(all.rows.end(), part.rows.begin(), part.rows.end());
    all.left_out.insert(all.left_out.end(), part.left_out.begin(), part.left_out.end());
  }
  // Each column's left-out cells are already in row order. Sorting by row interleaves the columns,
  // and the stable sort keeps cells of the same row in column order.
  std::stable_sort(
      all.left_out.begin(), all.left_out.end(),
      [](const TableCurve::LeftOut& a, const TableCurve::LeftOut& b) { return a.row < b.row; });
  // The limit was applied to each column while reading and is applied here to the joined curve.
  // With 100 kept and three columns of 80 points, 240 are joined and the first 100 stay: all 80 of
  // the first column and 20 of the second. points still says 240.
  if (all.y.size() > kept_) {
    for (std::vector<double>& column : all.x) column.resize(kept_);
    all.y.resize(kept_);
    all.rows.resize(kept_);
  }
  return all;
}

TableCurve TableData::stored_curve(std::size_t k) const {
  const Curve& c = curves_[k];
  TableCurve out;
  out.group = std::string(group(k));
  out.points = c.points;
  out.skipped = c.skipped;
  out.x.resize(nx_);
  // Must match the layout that table_data writes for a point: the X values, then Y, then SD if
  // there is one.
  const std::size_t width = nx_ + 1 + (with_sd_ ? 1 : 0);
  // The chain runs from the last point back.
  for (std::uint32_t p = c.last; p != none; p = previous_[p]) {
    const std::size_t v = p * width;
    for (std::size_t j = 0; j < nx_; ++j) out.x[j].push_back(values_[v + j]);
    out.y.push_back(values_[v + nx_]);
    if (with_sd_) out.sd.push_back(values_[v + nx_ + 1]);
    out.rows.push_back(rows_[p]);
  }
  for (std::uint32_t p = c.last_left_out; p != none; p = left_out_[p].previous) {
    const LeftOut& cell = left_out_[p];
    // The texts of all curves share one string in the order they were met, so a text begins where
    // entry p - 1 ends, whichever curve that entry belongs to.
    const std::uint32_t from = p == 0 ? 0 : left_out_[p - 1].text_end;
    out.left_out.push_back(
        {cell.row, header_[cell.column], left_out_text_.substr(from, cell.text_end - from)});
  }
  // Both chains were followed from newest to oldest; reversing every list alike restores the
  // table's order and keeps the points' values and rows aligned.
  std::reverse(out.left_out.begin(), out.left_out.end());
  for (std::vector<double>& column : out.x) std::reverse(column.begin(), column.end());
  std::reverse(out.y.begin(), out.y.end());
  std::reverse(out.sd.begin(), out.sd.end());
  std::reverse(out.rows.begin(), out.rows.end());
  return out;
}

namespace {

// Why a cell of a chosen column is not a number.
[[nodiscard]] std::string not_a_number(int row, std::string_view column, std::string_view cell,
                                       std::string_view comma_hint) {
  std::string why = " is not a number";
  std::string dotted(cell);
  std::replace(dotted.begin(), dotted.end(), ',', '.');
  // If swapping commas for points gives a number, as with "1,5", the decimal comma is the likely
  // cause and the reader's hint is added. "1,2,3" becomes "1.2.3", which is no number, and gets
  // the plain message.
  if (dotted != cell && decimal_number(dotted)) {
    why += comma_hint;
  } else if (decimal_form(without_blanks(cell))) {
    why = " is beyond the range of numbers";
  }
  return row_text(row) + ", column \"" + printable(column) + "\": \"" + printable(cell) + "\"" +
         why;
}

}  // namespace

TableData table_data(TableReader& rows, const TableRecord& header, const ColumnChoice& columns,
                     int kept, bool strict) {
  TableData data;
  const bool wide = !columns.wide_y.empty();
  data.merged_ = columns.merged;
  data.kept_ = static_cast<std::size_t>(std::max(kept, 0));
  // A merged table has one X more than it has X columns: the X2 taken from the headers.
  data.nx_ = columns.x.size() + (columns.merged ? 1 : 0);
  data.with_sd_ = columns.sd.has_value();
  data.header_ = header.strings();
  // The columns of each curve's points: X1 ... Xnx, Y, SD (a wide table's Y is its curve's).
  std::vector<std::size_t> numeric = columns.x;
  numeric.push_back(columns.y);
  if (columns.sd) numeric.push_back(*columns.sd);
  const std::size_t y_at = columns.x.size();
  GroupIndex index;
  const auto group_of = [&](std::size_t curve) { return data.group(curve); };
  const auto add_curve = [&](std::string_view group) {
    data.groups_.append(group);
    data.curves_.push_back(TableData::Curve{static_cast<std::uint32_t>(data.groups_.size()), 0, 0,
                                            TableData::none, TableData::none});
    return data.curves_.size() - 1;
  };
  if (wide) {
    // All curves are made up front and in order, so curve k is column wide_y[k], and a column
    // without any usable point still has its curve.
    for (const std::size_t c : columns.wide_y) add_curve(header[c]);
  }
  std::vector<double> values(data.nx_ + 1 + (data.with_sd_ ? 1 : 0));
  TableRecord cells;
  int row = 0;
  std::string error;
  // The row's point of curve k from the cells of `cols` (and a merged wide table's X2);
  // false, the error set, for a cell that is no number with `strict`.
  const auto add_point = [&](std::size_t k, const std::vector<std::size_t>& cols, double x2) {
    // The reference stays valid because no curve is added while a point is being stored.
    TableData::Curve& curve = data.curves_[k];
    // Missing cells are looked for before any is parsed. A row with "NA" in one chosen column and
    // a bad text in another therefore counts as skipped, and does not fail even with strict.
    if (std::any_of(cols.begin(), cols.end(),
                    [&](std::size_t c) { return is_missing_value(cells[c]); })) {
      ++curve.skipped;
      return true;
    }
    std::size_t at = 0;
    for (std::size_t j = 0; j < cols.size(); ++j) {
      // Puts X2 just before Y, giving X1, X2, Y; from here on `at` runs one ahead of j.
      if (data.merged_ && j == y_at) values[at++] = x2;
      const std::string_view cell = cells[cols[j]];
      const std::optional<double> v = decimal_number(cell, rows.decimal_comma());
      if (!v) {
        if (strict) {
          error = not_a_number(row, header[cols[j]], cell, rows.comma_hint());
          return false;
        }
        // Its first 40 bytes, not cutting a UTF-8 character.
        std::size_t cut = std::min<std::size_t>(cell.size(), 40);
        while (cut > 0 && cut < cell.size() &&
               (static_cast<unsigned char>(cell[cut]) & 0xC0U) == 0x80U) {
          --cut;
        }
        const std::string_view shown = cell.substr(0, cut);
        data.left_out_text_.append(shown);
        data.left_out_.push_back(TableData::LeftOut{
            static_cast<std::uint32_t>(k), row, static_cast<std::uint32_t>(cols[j]),
            static_cast<std::uint32_t>(data.left_out_text_.size()), curve.last_left_out});
        // Links the cell to the curve's previous one, which stored_curve follows back. The row
        // adds to neither points nor skipped, and whatever is already in values is overwritten by
        // the next point.
        curve.last_left_out = static_cast<std::uint32_t>(data.left_out_.size() - 1);
        return true;
      }
      values[at++] = *v;
    }
    // The old count is compared: with kept at 2 the third point sees 2 >= 2 and is counted without
    // being stored. A negative kept stores nothing.
    if (curve.points++ >= kept) return true;  // counted, not kept
    data.values_.insert(data.values_.end(), values.begin(), values.end());
    data.rows_.push_back(row);
    // rows_ and previous_ grow together, one entry per stored point, so the points of many curves
    // can lie mixed in shared arrays and still be read back curve by curve.
    data.previous_.push_back(curve.last);
    curve.last = static_cast<std::uint32_t>(data.rows_.size() - 1);
    return true;
  };
  const auto fail = [](std::string why) {
    TableData failed;
    failed.error = std::move(why);
    return failed;
  };
  while (rows.next_row(cells, row)) {
    if (wide) {
      std::vector<std::size_t>& cols = numeric;
      for (std::size_t k = 0; k < columns.wide_y.size(); ++k) {
        // cols is the same vector as numeric; only its Y place changes, so each wide column is
        // read with the same X1 cell.
        cols[y_at] = columns.wide_y[k];
        if (!add_point(k, cols, columns.merged ? columns.wide_x2[k] : 0.0)) return fail(error);
      }
      continue;
    }
    std::string_view group;
    if (columns.group) {
      const std::string_view cell = cells[*columns.group];
      // Only a blank cell counts as having no group; "NA" is a group name like any other.
      if (is_missing(cell)) {
        ++data.skipped_without_group;
        continue;
      }
      group = without_blanks(cell);
    }
    // Without a group column the name is empty for every row, so all rows fall into one curve. The
    // view into cells stays good until the next row is read, and add_curve copies the text.
    const std::size_t k = index.find_or_add(group, group_of, [&] { return add_curve(group); });
    if (!add_point(k, numeric, 0.0)) return fail(error);
  }
  // next_row also returns false on a malformed row, so the error is checked before the data is
  // passed on; everything gathered until then is dropped.
  if (!rows.error().empty()) return fail(rows.error());
  data.groups_.shrink_to_fit();
  data.ok = true;
  return data;
}

}  // namespace rivo
