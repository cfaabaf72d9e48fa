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

// Prefix that tells which curve a message is about, such as `group "A": `. It is empty when the
// curve has no group value, so messages about an ungrouped table start with the reason itself.
[[nodiscard]] std::string group_label(const TableCurve& curve, bool wide = false) {
  if (curve.group.empty()) return {};
  return (wide ? "column \"" : "group \"") + printable(curve.group) + "\": ";
}

// Why the model and the wide layout do not go together ("" when they do).
[[nodiscard]] std::string wide_refusal(const ColumnRequest& request, int nx) {
  // Starts at 1 because the first X name is the one a wide table may give. A name at index 1 is
  // reported as --x2.
  for (std::size_t k = 1; k < request.x.size(); ++k) {
    if (!request.x[k].empty()) {
      return "--wide takes X1 from a column (--x1) and " +
             std::string(request.x2_from_header ? "X2 from the headers" : "no other X column") +
             "; --x" + std::to_string(k + 1) + " does not apply";
    }
  }
  if (!request.y.empty() || request.group || request.sd) {
    return "--wide makes every column of numbers but X1 a Y: --y, --group and --sd do not apply";
  }
  // The headers supply exactly one further X beside the X1 column, so only a model of two X
  // columns fits.
  if (request.x2_from_header && nx != 2) {
    return "--x2-from-header gives each column its X2, but the model has " + std::to_string(nx) +
           (nx == 1 ? " X column" : " X columns") + " (give a model of X1 and X2)";
  }
  if (!request.x2_from_header && nx != 1) {
    return "--wide gives X1 only, but the model has " + std::to_string(nx) +
           " X columns: give --x2-from-header when the headers hold each column's X2";
  }
  return "";
}

// The start values and bounds of a curve by the automatic rule, when the options leave any of
// them to it; nothing and the reason, with the group named, when the rule finds none.
struct CurveStart {
  std::optional<AutoStart> start;  // empty: the options give them all
  std::string error;
};

// Runs the automatic rule on the kept points. When the rule fails, `start` is still set and only
// `error` tells, so a caller has to look at `error` before using the values.
[[nodiscard]] CurveStart curve_start(const TableCurve& curve, const ModelChoice& choice,
                                     const ModelInfo& info) {
  CurveStart c;
  // One empty list is enough to run the rule, which then yields start, lower and upper together;
  // use_given_lists later lays the given lists over them. Only whether a list is empty counts
  // here, not its length.
  if (!choice.start.empty() && !choice.lower.empty() && !choice.upper.empty()) return c;
  // Stands in for X2 when the model has a single X: one zero per point, so that it is as long as
  // Y.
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
  // Takes the table by value and hands it back, so what was already filled in, such as the group
  // column, survives the refusal. Replacing `data` drops the points read so far.
  t.ok = false;
  t.data = TableData{};
  t.error = std::move(error);
  t.refusal = why;
  return t;
}

}  // namespace

// An equation takes precedence over the model number, which is looked up only when there is no
// equation.
ModelInfo ModelChoice::info() const {
  if (equation) {
    return ModelInfo{padded(user_equation_name, text_length), equation->np, equation->nx,
                     equation->nc};
  }
  return npar(model);
}

// Lays the user's values over those already in `data`. A list shorter than the parameters replaces
// only its first entries: a start list of two values for four parameters leaves the third and
// fourth as they were. An empty list changes nothing.
void use_given_lists(ImportResult& data, const ModelChoice& choice) {
  const auto put = [](const std::vector<double>& from, std::array<double, parameter_slots>& to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
  };
  put(choice.start, data.start);
  put(choice.lower, data.lower);
  put(choice.upper, data.upper);
  // Comes after the start list so that a fixed value wins over a start value for the same
  // parameter. Indices count from 0 and must not be negative; one at or beyond `np` is ignored.
  for (const FixedParameter& f : choice.fixed) {
    if (f.index < data.np) data.start[static_cast<std::size_t>(f.index)] = f.value;
  }
}

bool is_table_name(const std::filesystem::path& name, bool forced) {
  return forced || delimiter_for_name(name).has_value();
}

// Handles what concerns the file (missing, too large, unreadable, format not settled) and leaves
// the content to read_table_text. Every outcome, running out of memory included, comes back as a
// TableInput with its refusal set, and with its path.
TableInput read_table_input(const std::filesystem::path& path, const ColumnRequest& request,
                            const ModelChoice& choice) {
  TableInput t;
  t.group_column = request.group;
  try {
    std::error_code ec;
    // With an error code the check does not throw; a path that cannot be examined counts as
    // missing.
    if (!std::filesystem::exists(path, ec)) {
      t = refused(std::move(t), "no such file");
    } else if (FileText file = read_file_text(path); file.status == FileReadStatus::too_large) {
      ImportOutcome too_large;
      too_large.kind = ImportKind::too_large;
      t = refused(std::move(t), import_message(too_large, 0), TableRefusal::too_large);
    } else if (file.status != FileReadStatus::read) {
      t = refused(std::move(t), "the file cannot be read");
    } else {
      const FormatChoice format =
          find_table_format(file.text, delimiter_for_name(path), request.format);
      // The text is moved, not copied, so that read_table_text owns it and can release it once the
      // numbers are extracted.
      t = format.ok ? read_table_text(std::move(file.text), format.format, request, choice)
                    : refused(std::move(t), format.error);
    }
  } catch (const std::bad_alloc&) {
    t = refused(std::move(t), out_of_memory_message, TableRefusal::out_of_memory);
  }
  // Set last because `t` is replaced as a whole above, and read_table_text does not know the path.
  t.path = path;
  return t;
}

// Gathers the header rows of the tables among `files` and lets equation_columns match the equation
// against them. Files that are no tables, cannot be read or have no usable header are passed over
// silently; no error is reported from here.
EquationColumns equation_table_columns(std::string_view equation,
                                       const std::vector<std::string>& files, bool forced,
                                       const FormatRequest& format) {
  std::vector<std::vector<std::string>> headers;
  for (const std::string& file : files) {
    const std::filesystem::path path = platform::path_from_text(file);
    if (!is_table_name(path, forced)) continue;
    const FileText text = read_file_text(path);
    if (text.status != FileReadStatus::read) continue;
    const FormatChoice found = find_table_format(text.text, delimiter_for_name(path), format);
    TableReader reader(text.text, found.format.delimiter);
    TableRecord header;
    // The names are copied out as strings because the text and the reader end with this turn of
    // the loop.
    if (found.ok && reader.read_header(header)) headers.push_back(header.strings());
  }
  return equation_columns(equation, headers);
}

std::string table_text_too_large(std::size_t limit) {
  return "the table is longer than " + std::to_string(limit) +
         " bytes as text, the most a table may hold";
}

// Reads the text twice: first to check every row and find the columns of numbers, then to extract
// the chosen columns. Each curve must also have a point and a start before the table is accepted.
TableInput read_table_text(std::string text, TableFormat format, const ColumnRequest& request,
                           const ModelChoice& choice, std::size_t limit) {
  TableInput t;
  t.group_column = request.group;
  // Moves `t` away, so its result has to be returned at once and `t` not touched afterwards.
  const auto refuse = [&](std::string error, TableRefusal why = TableRefusal::table) {
    return refused(std::move(t), std::move(error), why);
  };
  // Tested before any reader is made, since the reader's positions and counts are 32-bit.
  if (text.size() > limit) return refuse(table_text_too_large(limit), TableRefusal::too_large);
  try {
    // The whole text is checked as a table first, so that a broken row anywhere is told before
    // the columns are chosen, then read again for the numbers of the chosen columns.
    TableRecord header;
    TableReader check(text, format.delimiter, format.decimal_comma);
    if (!check.read_header(header)) return refuse(check.error());
    // Copying a reader copies its position over the same text, so the second pass needs no second
    // header read. `text` must stay unchanged until table_data has finished with `rows`.
    TableReader rows = check;  // at the first row after the header
    const std::vector<bool> numeric = numeric_columns(check, header.size());
    // numeric_columns stops at a broken row without saying so in its result; only the reader's
    // error tells that the pass did not reach the end.
    if (!check.error().empty()) return refuse(check.error());
    {
      // Another copy, so that looking for a first row does not move `rows` past it.
      TableReader first = rows;
      TableRecord cells;
      int row = 0;
      if (!first.next_row(cells, row)) return refuse("the table holds no data rows");
    }

    const ModelInfo info = choice.info();
    ColumnRequest columns = request;
    if (request.wide) {
      const std::string why = wide_refusal(request, info.nx);
      if (!why.empty()) return refuse(why);
    }
    // Names beyond the model's X columns are refused rather than dropped: with one X column, a
    // name at index 1 gives the message about --x2. A wide request has been through wide_refusal
    // instead.
    for (std::size_t k = static_cast<std::size_t>(info.nx); !request.wide && k < columns.x.size();
         ++k) {
      if (!columns.x[k].empty()) {
        return refuse("--x" + std::to_string(k + 1) + " names a column, but the model has " +
                      std::to_string(info.nx) + (info.nx == 1 ? " X column" : " X columns"));
      }
    }
    // Gives one entry per X of the model, an empty name marking a role still to be filled. For a
    // model of two X columns, {"conc"} becomes {"conc", ""}. Anything cut off here is empty, as
    // the checks above refused the rest.
    columns.x.resize(static_cast<std::size_t>(info.nx));
    const ColumnChoice chosen = request.wide ? choose_wide_columns(header, numeric, columns)
                                             : choose_columns(header, numeric, columns);
    if (!chosen.ok) {
      // Columns that are numbers only with a decimal comma: say so rather than leave the user
      // to wonder why they do not count.
      if (!format.decimal_comma && format.delimiter == TableDelimiter::tab) {
        TableReader comma_rows(text, format.delimiter, true);
        TableRecord names;
        // Reads the table once more with the decimal comma allowed. If a column of cells like
        // "0,5" now counts as numbers, the two lists differ and the hint is added.
        if (comma_rows.read_header(names) && numeric_columns(comma_rows, names.size()) != numeric) {
          return refuse(chosen.error +
                        " (some columns hold numbers with a decimal comma: give "
                        "--decimal-comma)");
        }
      }
      return refuse(chosen.error);
    }
    for (const std::size_t k : chosen.x) t.x_names.emplace_back(header[k]);
    // A wide table does not use `chosen.y`, so this name has no meaning there; curve_columns takes
    // the Y names from the curve's group or from `y_columns`.
    t.y_name = header[chosen.y];
    if (chosen.sd) t.sd_name = std::string(header[*chosen.sd]);
    // Merged columns form one curve, so they are not treated as one curve per Y column.
    t.wide = request.wide && !chosen.merged;
    if (chosen.merged) {
      for (const std::size_t k : chosen.wide_y) t.y_columns.emplace_back(header[k]);
    }
    t.data = table_data(rows, header, chosen, max_data_points, request.strict);
    if (!t.data.ok) return refuse(t.data.error);
    // Swapping with an empty string releases the buffer, which clear() need not do. The readers
    // above still view the old text and must not be used from here on.
    std::string().swap(text);  // the numbers are kept; the text is not needed any more
    // Data rows exist by now, but with a group column each of them may have an empty group cell,
    // which leaves no curve.
    if (t.data.curve_count() == 0) return refuse("the table holds no data rows");

    for (std::size_t k = 0; k < t.data.curve_count(); ++k) {
      const TableCurve curve = t.data.curve(k);
      if (curve.points == 0) {
        return refuse(group_label(curve, t.wide) +
                      (curve.left_out.empty()
                           ? "every row has an empty cell in a chosen column"
                           : "every row has a missing value or a cell that is no number in a "
                             "chosen column"));
      }
      // Tried for every curve so that a missing start refuses the table before anything is fitted.
      // The values are dropped here and worked out again by curve_input.
      const CurveStart start = curve_start(curve, choice, info);
      if (!start.error.empty()) return refuse(start.error);
    }
  } catch (const std::bad_alloc&) {
    return refuse(out_of_memory_message, TableRefusal::out_of_memory);
  }
  t.ok = true;
  return t;
}

// Builds the fit input of curve `k` of a table that read_table_text accepted; `k` must be below
// the curve count.
TableCurveInput curve_input(const TableInput& table, std::size_t k, const ModelChoice& choice) {
  const TableCurve curve = table.data.curve(k);
  const ModelInfo info = choice.info();
  TableCurveInput in;
  in.group = curve.group;
  in.skipped = curve.skipped;
  in.left_out = curve.left_out;
  in.data = imported_points(GivenModel{choice.equation ? 0 : choice.model, info},
                            GivenPoints{curve.x, curve.y, curve.sd, curve.rows});
  // The table keeps the first max_data_points of a curve, as an import does, and counts all.
  in.data.ndata = curve.points;
  // The error is not looked at, because read_table_text has run the same rule on this curve with
  // the same choice and refused the table if it failed.
  const CurveStart start = curve_start(curve, choice, info);
  if (start.start) {
    in.data.start = start.start->start;
    in.data.lower = start.start->lower;
    in.data.upper = start.start->upper;
  }
  // Has to follow the automatic values, or these would overwrite what the user gave.
  use_given_lists(in.data, choice);
  return in;
}

std::vector<double> data_weights(const ImportResult& data, Weighting weighting) {
  // `ndata` may count more points than are stored, so the weights are made for the stored ones
  // only.
  const std::size_t n = stored_points(data.ndata);
  std::vector<double> sd(
      data.sd.begin(), data.sd.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.sd.size())));
  // Pads missing SDs with zeros, giving one per point: three SDs for five points become five, the
  // last two 0, and data without SDs gets all zeros.
  sd.resize(n, 0.0);
  return point_weights(weighting, std::span(data.y).first(n), sd);
}

namespace {

// The mask holds the fixed parameters the problem has, at their values.
void hold_fixed(FitProblem& problem, const std::vector<FixedParameter>& fixed) {
  MaskBounds& b = problem.bounds;
  for (const FixedParameter& f : fixed) {
    const auto k = static_cast<std::size_t>(f.index);
    // Skips a parameter the problem does not have and one already masked. A repeated index would
    // otherwise be counted twice in `masked` and `unmasked`, whose sum stays the same here.
    if (f.index >= problem.layout.np || b.pmask[k] == 0) continue;
    problem.start[k] = f.value;  // the set-up lays out vars from here
    b.pmask[k] = 0;
    // `maskidx` counts from 1: the parameter at index 2 is entered as 3.
    b.maskidx[k] = f.index + 1;
    ++b.masked;
    --b.unmasked;
  }
}

// The problem of imported data with the chosen equation, weights and fixed parameters.
[[nodiscard]] FitProblem problem_with_choice(const ImportResult& data, const ModelChoice& choice) {
  FitProblem problem = hand_over(data);
  if (choice.equation) problem.equation = choice.equation->text;
  problem.given_units = choice.units;
  problem.weighting = choice.weighting;
  problem.labels = choice.names;
  problem.weights = data_weights(data, choice.weighting);
  // Done on the finished problem, since it changes the start values and bounds that hand_over laid
  // out.
  hold_fixed(problem, choice.fixed);
  return problem;
}

}  // namespace

// With too many points it returns an empty FitRun without writing anything to `con` itself;
// run_with_choice does the same.
FitRun fit_with_choice(Console& con, const ImportResult& data, const ModelChoice& choice) {
  if (too_many_points(data.ndata)) return FitRun{};
  return fit_and_report(con, problem_with_choice(data, choice));
}

FitRun run_with_choice(const ImportResult& data, const ModelChoice& choice) {
  if (too_many_points(data.ndata)) return FitRun{};
  return run_fit(problem_with_choice(data, choice));
}

std::vector<ColumnRole> curve_columns(const TableInput& table, const TableCurveInput& curve) {
  // `y_columns` is filled only for merged columns, whose X2 comes from the headers; their names
  // are listed as one Y entry, such as "0 uM", "5 uM" with the quotes.
  if (!table.y_columns.empty()) {
    std::string ys;
    for (const std::string& y : table.y_columns) {
      ys += (ys.empty() ? "\"" : ", \"") + y + "\"";
    }
    return {
        {"X1", table.x_names.front()}, {"X2", "the number in each Y column's header"}, {"Y", ys}};
  }
  return column_roles(table.x_names, table.wide ? curve.group : table.y_name, table.sd_name);
}

// One line for the rows left out, the first ten spelled out: of 12 rows, ten are named and the
// line ends with ", and 2 more". An empty `curve` leaves out the curve's name.
std::string left_out_line(const std::vector<TableCurve::LeftOut>& left_out,
                          std::string_view curve) {
  constexpr std::size_t shown = 10;
  const std::size_t n = left_out.size();
  std::string line = std::to_string(n) + (n == 1 ? " row" : " rows") + " left out";
  if (!curve.empty()) line += " of curve " + printable(curve);
  line += ":";
  for (std::size_t k = 0; k < std::min(n, shown); ++k) {
    const TableCurve::LeftOut& cell = left_out[k];
    line += (k == 0 ? " row " : ", row ") + std::to_string(cell.row) + " \"" +
            printable(cell.text) + "\" in column " + printable(cell.column);
  }
  if (n > shown) line += ", and " + std::to_string(n - shown) + " more";
  return line;
}

void write_table_lines(std::ostream& out, const TableInput& table, const TableCurveInput& curve) {
  std::error_code ec;
  std::filesystem::path shown = platform::absolute_path(table.path, ec);
  // If the absolute path cannot be found, the path is shown as it was given.
  if (ec) shown = table.path;
  write_free(out);
  // With one separator throughout, also for a table given with "/" on Windows.
  if (!table.path.empty()) {
    write_free(out, {"DATA TABLE: " + printable(platform::path_text(shown.make_preferred()))});
  }
  if (table.group_column) {
    write_free(out, {"GROUP: " + printable(*table.group_column) + " = " + printable(curve.group)});
  }
  std::string columns;
  for (const ColumnRole& c : curve_columns(table, curve)) {
    columns += (columns.empty() ? "COLUMNS: " : ", ") + c.role + " = " + printable(c.name);
  }
  write_free(out, {columns});
  // Counts all points of the curve, also those beyond the number stored.
  const int used = curve.data.ndata;
  std::string rows = "DATA ROWS: " + std::to_string(used) + " used";
  if (curve.skipped > 0) {
    rows += ", " + std::to_string(curve.skipped) + (curve.skipped == 1 ? " row" : " rows") +
            " skipped (an empty cell)";
  }
  const std::size_t left = curve.left_out.size();
  if (left > 0) {
    rows += ", " + std::to_string(left) + (left == 1 ? " row" : " rows") +
            " left out (a cell that is no number)";
  }
  write_free(out, {rows});
  if (left > 0) write_free(out, {left_out_line(curve.left_out, curve.group)});
}

}  // namespace rivo
