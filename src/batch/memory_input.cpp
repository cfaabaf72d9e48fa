// The columns go through the table reader as text so that data in memory meet exactly the rules a
// table file meets; the shortest round-trip form of each number makes that text exact.
#include "batch/memory_input.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "batch/equation.hpp"
#include "batch/input_fit.hpp"
#include "batch/model_options.hpp"
#include "batch/ordered_work.hpp"
#include "fitting/weights.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// cell = plain | '"' {any character but '"' | '""'} '"'; quoted when it holds a comma, a quote
// or a line end.
void append_text(std::string& out, std::string_view text) {
  // A cell with none of these characters is copied as it stands. Otherwise it is wrapped in quotes
  // and each quote inside is doubled: 5" tube becomes "5"" tube", so a comma or line end within a
  // name cannot split the cell or the row.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// NaN leaves the cell empty, and the infinities become words. Any other value gets the fewest
// digits that read back as the same double, so 0.1 is written as 0.1 and loses nothing on the way
// through text.
void append_number(std::string& out, double v) {
  if (std::isnan(v)) return;
  if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
    return;
  }
  // The longest shortest form of a double has 24 characters, as in -2.2250738585072014e-308, so
  // the conversion cannot run out of room and its error code is not looked at.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

[[nodiscard]] std::size_t length(const MemoryColumn& column) {
  return std::visit([](const auto& cells) { return cells.size(); }, column.cells);
}

// The row must exist in the column; the caller makes sure of that by comparing all column lengths
// before it writes any cell.
void append_cell(std::string& out, const MemoryColumn& column, std::size_t row) {
  if (const auto* numbers = std::get_if<std::vector<double>>(&column.cells)) {
    append_number(out, (*numbers)[row]);
  } else {
    append_text(out, std::get<std::vector<std::string>>(column.cells)[row]);
  }
}

// The values as a command line writes a list ("0.1,200"); a value that is not finite as a word
// the list's check refuses by name.
[[nodiscard]] std::string list_text(const std::optional<std::vector<double>>& values) {
  // Absent values and an empty list both give the empty text, so the options check sees no
  // difference between them.
  std::string text;
  if (!values) return text;
  for (std::size_t k = 0; k < values->size(); ++k) {
    text += (k > 0 ? "," : "") + shortest_text((*values)[k]);
  }
  return text;
}

// Joins the names for a message, with commas between them and " or " before the last, in the
// pattern "a, b or c".
[[nodiscard]] std::string weighting_names() {
  std::string names;
  const auto all = all_weightings();
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (k > 0) names += k + 1 == all.size() ? " or " : ", ";
    names += weighting_name(all[k]);
  }
  return names;
}

}  // namespace

// Writes a header line and then one line per row. On a refusal ok stays false and error holds the
// reason; too_large is set only when the size was the cause.
MemoryTableText memory_table_text(std::span<const MemoryColumn> columns, std::size_t limit) {
  MemoryTableText t;
  if (columns.empty()) {
    t.error = "the table has no columns";
    return t;
  }
  // The first column sets the row count, and the first column that differs from it is named in the
  // refusal together with both lengths.
  const std::size_t rows = length(columns.front());
  for (const MemoryColumn& c : columns) {
    if (length(c) != rows) {
      t.error = "column \"" + printable(c.name) + "\" has " + std::to_string(length(c)) +
                " values, column \"" + printable(columns.front().name) + "\" " +
                std::to_string(rows);
      return t;
    }
  }
  // About the size of a short number and its comma per cell.
  t.text.reserve((rows + 1) * columns.size() * 12);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) t.text += ',';
    append_text(t.text, columns[k].name);
  }
  t.text += '\n';
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t k = 0; k < columns.size(); ++k) {
      if (k > 0) t.text += ',';
      append_cell(t.text, columns[k], row);
    }
    t.text += '\n';
    // Checked after each row, so an oversized table is given up at most one row past the limit
    // instead of being written out whole. A text of exactly the limit passes.
    if (t.text.size() > limit) {
      // The reset drops the text built so far. It has to come before the flag and the message,
      // which it would otherwise clear.
      t = MemoryTableText{};
      t.too_large = true;
      t.error = table_text_too_large(limit);
      return t;
    }
  }
  t.ok = true;
  return t;
}

// Puts the request into the form of command-line options so that the same checks judge it. The
// first check that fails supplies the error.
MemoryOptions memory_options(const MemoryRequest& request) {
  MemoryOptions m;
  ModelOptions model;
  model.model = request.model;
  // Kept apart from the text so that an equation given as an empty string still counts as given.
  model.equation_given = request.equation.has_value();
  model.equation = request.equation.value_or("");
  model.start = list_text(request.start);
  model.lower = list_text(request.lower);
  model.upper = list_text(request.upper);
  if (request.names) {
    for (const std::string& name : *request.names) {
      // The names are joined with commas below, so a single name "Km,Vmax" would come out as two.
      if (name.find(',') != std::string::npos) {
        m.error = "--names: \"" + printable(name) + "\" holds a comma, which separates the names";
        return m;
      }
      model.names += (model.names.empty() ? "" : ",") + name;
    }
  }
  const ModelChoiceCheck check = check_model_options(model);
  if (!check.ok) {
    m.error = check.equation_refused ? check.error + "\n" + equation_syntax() : check.error;
    return m;
  }
  const std::optional<Weighting> weighting = weighting_from_name(request.weighting);
  if (!weighting) {
    m.error =
        "--weight takes " + weighting_names() + ", not \"" + printable(request.weighting) + "\"";
    return m;
  }
  BatchOptions& o = m.options;
  o.choice = check.choice;
  // Set after the whole choice is copied, since the copy would overwrite it.
  o.choice.weighting = *weighting;
  o.columns = request.columns;
  o.compare = request.compare;
  o.profile = request.profile;
  m.error = usage_refusal(o, true);
  m.ok = m.error.empty();
  // As the batch tool does: the default is the cores, lowered without a word; a count the caller
  // gave is lowered with a note.
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1U);
  const JobLimit limit = limit_jobs(request.jobs > 0 ? request.jobs : cores, o, cores, true);
  o.jobs = limit.jobs;
  if (request.jobs > 0) m.jobs_note = limit.note;
  return m;
}

// A failure comes back as a table with error and refusal filled in, in the form refused_table
// reports. The try block also covers the reading, so memory running out there ends in the same
// refusal.
TableInput memory_table_input(std::span<const MemoryColumn> columns, const BatchOptions& options,
                              std::size_t limit) {
  TableInput t;
  try {
    MemoryTableText text = memory_table_text(columns, limit);
    if (text.ok) {
      return read_table_text(std::move(text.text), TableFormat{}, options.columns, options.choice,
                             limit);
    }
    t.error = std::move(text.error);
    // Size is kept apart from the other refusals because refused_table reports it as an import
    // refusal, like that of a data file.
    t.refusal = text.too_large ? TableRefusal::too_large : TableRefusal::table;
  } catch (const std::bad_alloc&) {
    t = TableInput{};
    t.error = "the memory ran out while the data were written as a table; they are not fitted";
    t.refusal = TableRefusal::out_of_memory;
  }
  return t;
}

MemoryFit fit_memory_curve(const TableInput& table, std::size_t curve,
                           const BatchOptions& options) {
  std::ostringstream text;
  // The refusal's line goes here; the outcome holds the refusal itself.
  std::ostringstream err;
  // A wrong index is the caller's mistake, not a property of the data, so it throws instead of
  // becoming a refused outcome.
  if (curve >= table.curve_count()) throw std::out_of_range("no such curve of the table");
  MemoryFit fit{fit_curve(std::string(memory_input_name), table, curve, options, text, err), ""};
  fit.report = std::move(text).str();
  return fit;
}

std::vector<SummaryRow> fit_memory_curves(const TableInput& table, const BatchOptions& options) {
  std::vector<SummaryRow> rows;
  rows.reserve(table.curve_count());
  OrderedWork<SummaryRow> work(options.jobs, 2 * static_cast<std::size_t>(options.jobs),
                               [&rows](SummaryRow& r) { rows.push_back(std::move(r)); });
  for (std::size_t k = 0; k < table.curve_count(); ++k) {
    // The curve number is captured by value because the loop moves on while jobs may still be
    // waiting; table and options are only read and are shared by reference. The summary is made
    // inside the job, so the full outcome and report text of each curve are freed there.
    work.add(
        [&table, &options, k] { return summary_row(fit_memory_curve(table, k, options).outcome); });
  }
  // The rows arrive through the callback given to work, so they are complete only once this
  // returns.
  work.finish();
  return rows;
}

}  // namespace rivo
