// Fuzzes the batch tool's table reader (both delimiters, every column choice from one to three X
// columns, with and without a group column), the table input the batch tool fits (the file read
// and checked whole, its curves of up to 1004 stored points each with their automatic starts, for
// a model of one or of two X columns) and the check of an equation of the user's own on arbitrary
// bytes. Nothing may crash, hang or leak, a read table must hold rows of the header's width, and
// each curve's import must count all its points and store the first 1004 as the table kept them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "batch/equation.hpp"
#include "batch/table.hpp"
#include "batch/table_input.hpp"
#include "fuzz_support.hpp"
#include "util/limits.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The table as the batch tool reads it from a file named for its delimiter, for a model of one
// or of two X columns, grouped by its first column or not, and every curve's import.
void check_table_input(std::string_view text, rivo::TableDelimiter delimiter, int model,
                       bool grouped) {
  const std::string name = (rivo::fuzzing::work_directory() /
                            (delimiter == rivo::TableDelimiter::tab ? "fuzz.tsv" : "fuzz.csv"))
                               .string();
  rivo::fuzzing::write_file(name, text);
  rivo::ColumnRequest request{{"", "", ""}, "", {}};
  rivo::ModelChoice choice;
  choice.model = model;
  if (grouped) {
    rivo::TableReader reader(text, delimiter);
    rivo::TableRecord header;
    if (!reader.read_header(header) || header.size() == 0) return;
    request.group = std::string(header[0]);
  }
  const rivo::TableInput table = rivo::read_table_input(name, request, choice);
  if (!table.ok) {
    check(!table.error.empty());
    return;
  }
  check(table.curve_count() > 0);
  for (std::size_t c = 0; c < table.curve_count(); ++c) {
    const rivo::TableCurve curve = table.data.curve(c);
    const rivo::TableCurveInput in = rivo::curve_input(table, c, choice);
    const std::size_t stored = rivo::stored_points(curve.points);
    check(in.data.ndata == curve.points && in.group == curve.group);
    check(curve.y.size() == stored && in.data.y.size() >= stored);
    for (std::size_t i = 0; i < stored; ++i) {
      check(std::memcmp(&in.data.y[i], &curve.y[i], sizeof(double)) == 0);
      check(std::memcmp(&in.data.x1[i], &curve.x[0][i], sizeof(double)) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const rivo::TableDelimiter d :
       {rivo::TableDelimiter::comma, rivo::TableDelimiter::tab, rivo::TableDelimiter::semicolon}) {
    const rivo::TableParse parsed = rivo::parse_table(text, d);
    if (!parsed.ok) continue;
    for (const rivo::TableRow& row : parsed.table.rows) {
      if (row.cells.size() != parsed.table.header.size()) std::abort();
    }
    for (std::size_t nx = 1; nx <= 3; ++nx) {
      for (const int layout : {0, 1, 2}) {  // grouped by the first column, long, wide
        const bool decimal_comma = d == rivo::TableDelimiter::semicolon;
        rivo::TableReader reader(text, d, decimal_comma);
        rivo::TableRecord header;
        if (!reader.read_header(header)) std::abort();  // parse_table read it
        rivo::TableReader check_rows = reader;
        const std::vector<bool> numeric = rivo::numeric_columns(check_rows, header.size());
        rivo::ColumnRequest request;
        request.x.assign(nx, "");
        if (layout == 0 && header.size() > 0) request.group = std::string(header[0]);
        request.wide = layout == 2;
        request.x2_from_header = layout == 2 && nx == 2;
        const rivo::ColumnChoice choice = request.wide
                                              ? rivo::choose_wide_columns(header, numeric, request)
                                              : rivo::choose_columns(header, numeric, request);
        if (!choice.ok) continue;
        // Two points kept of each curve, so that the count and the store part; text cells
        // leave their rows out.
        const rivo::TableData numbers = rivo::table_data(reader, header, choice, 2, false);
        for (std::size_t c = 0; numbers.ok && c < numbers.curve_count(); ++c) {
          const rivo::TableCurve curve = numbers.curve(c);
          if (curve.y.size() != std::min<std::size_t>(2, static_cast<std::size_t>(curve.points))) {
            std::abort();
          }
        }
      }
    }
  }
  // One reading as the batch tool's, chosen by the size: the whole table is read for it again.
  check_table_input(text, size % 2 == 0 ? rivo::TableDelimiter::comma : rivo::TableDelimiter::tab,
                    size / 2 % 2 == 0 ? 1 : 3, size / 4 % 2 == 0);
  static_cast<void>(rivo::decimal_number(text));
  if (size <= 600) static_cast<void>(rivo::check_equation(text));
  return 0;
}
