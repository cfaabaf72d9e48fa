// The table reader. Refusals are values (a message in the result), never exceptions: the batch
// run reports them like an import's refusal and goes on with the next file.
#include "batch/table.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <system_error>

#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

[[nodiscard]] std::string_view without_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

[[nodiscard]] std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

[[nodiscard]] std::string row_text(int row) { return "row " + std::to_string(row); }

// Whether `s` has the form of a decimal number (the grammar of decimal_number).
[[nodiscard]] bool decimal_form(std::string_view s) {
  std::size_t i = 0;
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
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// One record from `i` on; `i` ends after its line end. False with `error` set on a broken quote.
[[nodiscard]] bool read_record(std::string_view text, std::size_t& i, char delimiter, int row,
                               std::vector<std::string>& cells, bool& quoted_any,
                               std::string& error) {
  const std::size_t n = text.size();
  const auto line_end = [&](std::size_t k) { return text[k] == '\n' || text[k] == '\r'; };
  for (;;) {
    std::string cell;
    if (i < n && text[i] == '"') {
      quoted_any = true;
      ++i;
      for (;;) {
        if (i >= n) {
          error = row_text(row) + ": a quoted cell is not closed (a '\"' is missing)";
          return false;
        }
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += text[i++];
      }
      if (i < n && text[i] != delimiter && !line_end(i)) {
        error = row_text(row) + ", cell " + std::to_string(cells.size() + 1) +
                ": text after the closing '\"' of a quoted cell (write a '\"' inside a quoted "
                "cell as '\"\"')";
        return false;
      }
    } else {
      while (i < n && text[i] != delimiter && !line_end(i)) cell += text[i++];
    }
    cells.push_back(std::move(cell));
    if (i < n && text[i] == delimiter) {
      ++i;
      continue;
    }
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n) {
      ++i;  // LF
    }
    return true;
  }
}

}  // namespace

std::optional<TableDelimiter> delimiter_for_name(const std::filesystem::path& name) {
  const std::string ext = lower(platform::path_text(name.extension()));
  if (ext == ".csv") return TableDelimiter::comma;
  if (ext == ".tsv") return TableDelimiter::tab;
  return std::nullopt;
}

TableDelimiter guess_delimiter(std::string_view text) {
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  const bool tab = first.find('\t') != std::string_view::npos;
  const bool comma = first.find(',') != std::string_view::npos;
  return tab && !comma ? TableDelimiter::tab : TableDelimiter::comma;
}

TableParse parse_table(std::string_view text, TableDelimiter delimiter) {
  TableParse out;
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    out.error = "the table is UTF-16 text; save it as UTF-8 or plain text";
    return out;
  }
  if (text.substr(0, utf8_bom.size()) == utf8_bom) text.remove_prefix(utf8_bom.size());

  const char d = static_cast<char>(delimiter);
  bool have_header = false;
  std::size_t i = 0;
  for (int row = 1; i < text.size(); ++row) {
    std::vector<std::string> cells;
    bool quoted = false;
    if (!read_record(text, i, d, row, cells, quoted, out.error)) return out;
    if (cells.size() == 1 && cells.front().empty() && !quoted) continue;  // an empty line
    if (!have_header) {
      for (std::string& name : cells) name = std::string(without_blanks(name));
      out.table.header = std::move(cells);
      have_header = true;
      continue;
    }
    if (cells.size() != out.table.header.size()) {
      out.error = row_text(row) + " has " + std::to_string(cells.size()) +
                  (cells.size() == 1 ? " cell" : " cells") + ", the header row " +
                  std::to_string(out.table.header.size());
      return out;
    }
    out.table.rows.push_back(TableRow{row, std::move(cells)});
  }
  if (!have_header) {
    out.error = "the table is empty: there is no header row";
    return out;
  }
  out.ok = true;
  return out;
}

std::optional<double> decimal_number(std::string_view cell) {
  std::string_view s = without_blanks(cell);
  if (!decimal_form(s)) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool is_missing(std::string_view cell) { return without_blanks(cell).empty(); }

std::string quoted_names(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k > 0) list += ", ";
    list += "\"" + printable(names[k]) + "\"";
  }
  return list;
}

ColumnChoice choose_columns(const Table& table, const ColumnRequest& request) {
  ColumnChoice choice;
  const std::size_t nx = request.x.size();
  // Roles X1..Xnx, Y, group, SD; an empty name is filled in afterwards.
  std::vector<std::string> names = request.x;
  std::vector<std::string> roles;
  for (std::size_t k = 0; k < nx; ++k) roles.push_back("X" + std::to_string(k + 1));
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

  const auto& header = table.header;
  for (std::size_t role = 0; role < names.size(); ++role) {
    if (names[role].empty()) continue;
    const auto count = std::count(header.begin(), header.end(), names[role]);
    if (count == 0) {
      choice.error = "no column \"" + printable(names[role]) + "\" in the table; its columns are " +
                     quoted_names(header);
      return choice;
    }
    if (count > 1) {
      choice.error = "the header names more than one column \"" + printable(names[role]) + "\"";
      return choice;
    }
    const auto column = static_cast<std::size_t>(
        std::find(header.begin(), header.end(), names[role]) - header.begin());
    for (std::size_t other = 0; other < role; ++other) {
      if (picked[other] == column) {
        choice.error = "column \"" + printable(names[role]) + "\" is chosen both as " +
                       roles[other] + " and as " + roles[role];
        return choice;
      }
    }
    picked[role] = column;
  }
  std::size_t next = 0;
  for (std::size_t role = 0; role < names.size(); ++role) {
    if (picked[role]) continue;
    const auto taken = [&](std::size_t c) {
      return std::find(picked.begin(), picked.end(), c) != picked.end();
    };
    while (next < header.size() && taken(next)) ++next;
    if (next == header.size()) {
      choice.error = "the table has " + std::to_string(header.size()) +
                     (header.size() == 1 ? " column" : " columns") + ", too few for X1" +
                     (nx >= 2 ? " to X" + std::to_string(nx) : std::string()) + " and Y";
      return choice;
    }
    picked[role] = next;
  }
  for (std::size_t role = 0; role < nx; ++role) choice.x.push_back(*picked[role]);
  choice.y = *picked[nx];
  if (request.group) choice.group = picked[nx + 1];
  if (request.sd) choice.sd = picked.back();
  choice.ok = true;
  return choice;
}

TableData table_data(const Table& table, const ColumnChoice& columns) {
  TableData data;
  std::map<std::string, std::size_t> curve_of;
  std::vector<std::size_t> numeric = columns.x;
  numeric.push_back(columns.y);
  if (columns.sd) numeric.push_back(*columns.sd);
  for (const TableRow& row : table.rows) {
    std::string group;
    if (columns.group) {
      const std::string_view cell = row.cells[*columns.group];
      if (is_missing(cell)) {
        ++data.skipped_without_group;
        continue;
      }
      group = std::string(without_blanks(cell));
    }
    auto [at, added] = curve_of.try_emplace(group, data.curves.size());
    if (added) {
      TableCurve curve;
      curve.group = group;
      curve.x.resize(columns.x.size());
      data.curves.push_back(std::move(curve));
    }
    TableCurve& curve = data.curves[at->second];
    if (std::any_of(numeric.begin(), numeric.end(),
                    [&](std::size_t c) { return is_missing(row.cells[c]); })) {
      ++curve.skipped;
      continue;
    }
    std::vector<double> values;
    for (const std::size_t c : numeric) {
      const std::string& cell = row.cells[c];
      const std::optional<double> v = decimal_number(cell);
      if (!v) {
        std::string why = " is not a number";
        std::string dotted = cell;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        if (dotted != cell && decimal_number(dotted))
          why += " (write decimals with a point)";
        else if (decimal_form(without_blanks(cell)))
          why = " is beyond the range of numbers";
        data.error = row_text(row.row) + ", column \"" + printable(table.header[c]) + "\": \"" +
                     printable(cell) + "\"" + why;
        data.curves.clear();
        return data;
      }
      values.push_back(*v);
    }
    for (std::size_t k = 0; k < columns.x.size(); ++k) curve.x[k].push_back(values[k]);
    curve.y.push_back(values[columns.x.size()]);
    if (columns.sd) curve.sd.push_back(values.back());
    curve.rows.push_back(row.row);
  }
  data.ok = true;
  return data;
}

}  // namespace rivo
