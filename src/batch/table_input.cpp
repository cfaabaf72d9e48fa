// From a table file to fit problems. The ImportResult of each curve is what a data file of the
// same points and header lines would import to, so the fit and every report after it take the
// same path for both kinds of input.
#include "batch/table_input.hpp"

#include <algorithm>
#include <cstdint>
#include <new>

#include "batch/auto_start.hpp"
#include "util/free_read.hpp"
#include "util/layout.hpp"
#include "util/limits.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

[[nodiscard]] std::string group_label(const TableCurve& curve) {
  return curve.group.empty() ? std::string() : "group \"" + printable(curve.group) + "\": ";
}

// The start values and bounds of a curve by the automatic rule, when the options leave any of
// them to it; nothing and the reason, with the group named, when the rule finds none.
struct CurveStart {
  std::optional<AutoStart> start;  // empty: the options give them all
  std::string error;
};

[[nodiscard]] CurveStart curve_start(const TableCurve& curve, const ModelChoice& choice,
                                     const ModelInfo& info) {
  CurveStart c;
  if (!choice.start.empty() && !choice.lower.empty() && !choice.upper.empty()) return c;
  const std::vector<double> none(curve.y.size(), 0.0);
  c.start = automatic_start(choice.model, curve.x[0], info.nx >= 2 ? curve.x[1] : none, curve.y);
  if (!c.start->ok) {
    c.error = group_label(curve) + "no automatic start: " + c.start->error +
              "; give --start, --lower and --upper";
  }
  return c;
}

constexpr const char* out_of_memory_message =
    "the memory ran out while the table was read; it is not fitted";

// A table not read: nothing of its data is kept.
[[nodiscard]] TableInput refused(TableInput t, std::string error,
                                 TableRefusal why = TableRefusal::table) {
  t.ok = false;
  t.data = TableData{};
  t.error = std::move(error);
  t.refusal = why;
  return t;
}

}  // namespace

ModelInfo ModelChoice::info() const {
  if (equation) {
    return ModelInfo{padded(user_equation_name, text_length), equation->np, equation->nx,
                     equation->nc};
  }
  return npar(model);
}

void use_given_lists(ImportResult& data, const ModelChoice& choice) {
  const auto put = [](const std::vector<double>& from, std::array<double, parameter_slots>& to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
  };
  put(choice.start, data.start);
  put(choice.lower, data.lower);
  put(choice.upper, data.upper);
  for (const FixedParameter& f : choice.fixed) {
    if (f.index < data.np) data.start[static_cast<std::size_t>(f.index)] = f.value;
  }
}

bool is_table_name(const std::filesystem::path& name, bool forced) {
  return forced || delimiter_for_name(name).has_value();
}

TableInput read_table_input(const std::filesystem::path& path, const ColumnRequest& request,
                            const ModelChoice& choice) {
  TableInput t;
  t.group_column = request.group;
  try {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      t = refused(std::move(t), "no such file");
    } else if (FileText file = read_file_text(path); file.status == FileReadStatus::too_large) {
      ImportOutcome too_large;
      too_large.kind = ImportKind::too_large;
      t = refused(std::move(t), import_message(too_large, 0), TableRefusal::too_large);
    } else if (file.status != FileReadStatus::read) {
      t = refused(std::move(t), "the file cannot be read");
    } else {
      const std::optional<TableDelimiter> by_name = delimiter_for_name(path);
      const TableDelimiter delimiter = by_name ? *by_name : guess_delimiter(file.text);
      t = read_table_text(std::move(file.text), delimiter, request, choice);
    }
  } catch (const std::bad_alloc&) {
    t = refused(std::move(t), out_of_memory_message, TableRefusal::out_of_memory);
  }
  t.path = path;
  return t;
}

std::string table_text_too_large(std::size_t limit) {
  return "the table is longer than " + std::to_string(limit) +
         " bytes as text, the most a table may hold";
}

TableInput read_table_text(std::string text, TableDelimiter delimiter, const ColumnRequest& request,
                           const ModelChoice& choice, std::size_t limit) {
  TableInput t;
  t.group_column = request.group;
  const auto refuse = [&](std::string error, TableRefusal why = TableRefusal::table) {
    return refused(std::move(t), std::move(error), why);
  };
  if (text.size() > limit) return refuse(table_text_too_large(limit), TableRefusal::too_large);
  try {
    // The whole text is checked as a table first, so that a broken row anywhere is told before
    // the columns are chosen, then read again for the numbers of the chosen columns.
    TableRecord header;
    TableReader check(text, delimiter);
    if (!check.read_header(header)) return refuse(check.error());
    TableReader rows = check;  // at the first row after the header
    {
      TableRecord cells;
      int row = 0;
      while (check.next_row(cells, row)) {
      }
      if (!check.error().empty()) return refuse(check.error());
    }

    const ModelInfo info = choice.info();
    ColumnRequest columns = request;
    for (std::size_t k = static_cast<std::size_t>(info.nx); k < columns.x.size(); ++k) {
      if (!columns.x[k].empty()) {
        return refuse("--x" + std::to_string(k + 1) + " names a column, but the model has " +
                      std::to_string(info.nx) + (info.nx == 1 ? " X column" : " X columns"));
      }
    }
    columns.x.resize(static_cast<std::size_t>(info.nx));
    const ColumnChoice chosen = choose_columns(header, columns);
    if (!chosen.ok) return refuse(chosen.error);
    for (const std::size_t k : chosen.x) t.x_names.emplace_back(header[k]);
    t.y_name = header[chosen.y];
    t.data = table_data(rows, header, chosen, max_data_points);
    if (!t.data.ok) return refuse(t.data.error);
    std::string().swap(text);  // the numbers are kept; the text is not needed any more
    if (t.data.curve_count() == 0) return refuse("the table holds no data rows");

    for (std::size_t k = 0; k < t.data.curve_count(); ++k) {
      const TableCurve curve = t.data.curve(k);
      if (curve.points == 0) {
        return refuse(group_label(curve) + "every row has an empty cell in a chosen column");
      }
      const CurveStart start = curve_start(curve, choice, info);
      if (!start.error.empty()) return refuse(start.error);
    }
  } catch (const std::bad_alloc&) {
    return refuse(out_of_memory_message, TableRefusal::out_of_memory);
  }
  t.ok = true;
  return t;
}

TableCurveInput curve_input(const TableInput& table, std::size_t k, const ModelChoice& choice) {
  const TableCurve curve = table.data.curve(k);
  const ModelInfo info = choice.info();
  TableCurveInput in;
  in.group = curve.group;
  in.skipped = curve.skipped;
  in.data = imported_points(GivenModel{choice.equation ? 0 : choice.model, info},
                            GivenPoints{curve.x, curve.y, curve.sd, curve.rows});
  // The table keeps the first max_data_points of a curve, as an import does, and counts all.
  in.data.ndata = curve.points;
  const CurveStart start = curve_start(curve, choice, info);
  if (start.start) {
    in.data.start = start.start->start;
    in.data.lower = start.start->lower;
    in.data.upper = start.start->upper;
  }
  use_given_lists(in.data, choice);
  return in;
}

std::vector<double> data_weights(const ImportResult& data, Weighting weighting) {
  const std::size_t n = stored_points(data.ndata);
  std::vector<double> sd(
      data.sd.begin(), data.sd.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.sd.size())));
  sd.resize(n, 0.0);
  return point_weights(weighting, std::span(data.y).first(n), sd);
}

namespace {

// The mask holds the fixed parameters the problem has, at their values.
void hold_fixed(FitProblem& problem, const std::vector<FixedParameter>& fixed) {
  MaskBounds& b = problem.bounds;
  for (const FixedParameter& f : fixed) {
    const auto k = static_cast<std::size_t>(f.index);
    if (f.index >= problem.layout.np || b.pmask[k] == 0) continue;
    problem.start[k] = f.value;  // the set-up lays out vars from here
    b.pmask[k] = 0;
    b.maskidx[k] = f.index + 1;
    ++b.masked;
    --b.unmasked;
  }
}

// The problem of imported data with the chosen equation, weights and fixed parameters.
[[nodiscard]] FitProblem problem_with_choice(const ImportResult& data, const ModelChoice& choice) {
  FitProblem problem = hand_over(data);
  if (choice.equation) problem.equation = choice.equation->text;
  problem.weighting = choice.weighting;
  problem.weights = data_weights(data, choice.weighting);
  hold_fixed(problem, choice.fixed);
  return problem;
}

}  // namespace

FitRun fit_with_choice(Console& con, const ImportResult& data, const ModelChoice& choice) {
  if (too_many_points(data.ndata)) return FitRun{};
  return fit_and_report(con, problem_with_choice(data, choice));
}

FitRun run_with_choice(const ImportResult& data, const ModelChoice& choice) {
  if (too_many_points(data.ndata)) return FitRun{};
  return run_fit(problem_with_choice(data, choice));
}

void write_table_lines(std::ostream& out, const TableInput& table, const TableCurveInput& curve) {
  std::error_code ec;
  std::filesystem::path shown = platform::absolute_path(table.path, ec);
  if (ec) shown = table.path;
  write_free(out);
  // With one separator throughout, also for a table given with "/" on Windows.
  if (!table.path.empty()) {
    write_free(out, {"DATA TABLE: " + printable(platform::path_text(shown.make_preferred()))});
  }
  if (table.group_column) {
    write_free(out, {"GROUP: " + printable(*table.group_column) + " = " + printable(curve.group)});
  }
  const int used = curve.data.ndata;
  std::string rows = "DATA ROWS: " + std::to_string(used) + " used";
  if (curve.skipped > 0) {
    rows += ", " + std::to_string(curve.skipped) + (curve.skipped == 1 ? " row" : " rows") +
            " skipped (an empty cell)";
  }
  write_free(out, {rows});
}

}  // namespace rivo
