// Fuzzes the batch tool's table reader (both delimiters, every column choice from one to three X
// columns, with and without a group column) and the check of an equation of the user's own on
// arbitrary bytes. Nothing may crash, hang or leak, and a read table must hold rows of the
// header's width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/equation.hpp"
#include "batch/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const rivo::TableDelimiter d : {rivo::TableDelimiter::comma, rivo::TableDelimiter::tab}) {
    const rivo::TableParse parsed = rivo::parse_table(text, d);
    if (!parsed.ok) continue;
    for (const rivo::TableRow& row : parsed.table.rows) {
      if (row.cells.size() != parsed.table.header.size()) std::abort();
    }
    for (std::size_t nx = 1; nx <= 3; ++nx) {
      for (const bool grouped : {false, true}) {
        rivo::ColumnRequest request;
        request.x.assign(nx, "");
        if (grouped && !parsed.table.header.empty()) request.group = parsed.table.header.front();
        const rivo::ColumnChoice choice = rivo::choose_columns(parsed.table, request);
        if (choice.ok) static_cast<void>(rivo::table_data(parsed.table, choice));
      }
    }
  }
  static_cast<void>(rivo::decimal_number(text));
  if (size <= 600) static_cast<void>(rivo::check_equation(text));
  return 0;
}
