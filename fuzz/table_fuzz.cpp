// Fuzzes the batch tool's table reader (both delimiters, every column choice from one to three X
// columns, with and without a group column) and the check of an equation of the user's own on
// arbitrary bytes. Nothing may crash, hang or leak, and a read table must hold rows of the
// header's width.
#include <algorithm>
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
        rivo::TableReader reader(text, d);
        rivo::TableRecord header;
        if (!reader.read_header(header)) std::abort();  // parse_table read it
        rivo::ColumnRequest request;
        request.x.assign(nx, "");
        if (grouped && header.size() > 0) request.group = std::string(header[0]);
        const rivo::ColumnChoice choice = rivo::choose_columns(header, request);
        if (!choice.ok) continue;
        // Two points kept of each curve, so that the count and the store part.
        const rivo::TableData numbers = rivo::table_data(reader, header, choice, 2);
        for (std::size_t c = 0; numbers.ok && c < numbers.curve_count(); ++c) {
          const rivo::TableCurve curve = numbers.curve(c);
          if (curve.y.size() != std::min<std::size_t>(2, static_cast<std::size_t>(curve.points))) {
            std::abort();
          }
        }
      }
    }
  }
  static_cast<void>(rivo::decimal_number(text));
  if (size <= 600) static_cast<void>(rivo::check_equation(text));
  return 0;
}
