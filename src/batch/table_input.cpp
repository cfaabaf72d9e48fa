// From a table file to fit problems. The ImportResult of each curve is what a data file of the
// same points and header lines would import to, so the fit and every report after it take the
// same path for both kinds of input.
#include "batch/table_input.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>

#include "batch/auto_start.hpp"
#include "util/layout.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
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
}

bool is_table_name(const std::filesystem::path& name, bool forced) {
  return forced || delimiter_for_name(name).has_value();
}

TableInput read_table_input(const std::filesystem::path& path, const ColumnRequest& request,
                            const ModelChoice& choice) {
  TableInput t;
  t.path = path;
  t.group_column = request.group;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    t.error = "no such file";
    return t;
  }
  const std::optional<std::string> text = read_whole_file(path);
  if (!text) {
    t.error = "the file cannot be read";
    return t;
  }
  const std::optional<TableDelimiter> by_name = delimiter_for_name(path);
  t = read_table_text(*text, by_name ? *by_name : guess_delimiter(*text), request, choice);
  t.path = path;
  return t;
}

TableInput read_table_text(std::string_view text, TableDelimiter delimiter,
                           const ColumnRequest& request, const ModelChoice& choice) {
  TableInput t;
  t.group_column = request.group;
  const TableParse parsed = parse_table(text, delimiter);
  if (!parsed.ok) {
    t.error = parsed.error;
    return t;
  }
  t.header = parsed.table.header;

  const ModelInfo info = choice.info();
  ColumnRequest columns = request;
  for (std::size_t k = static_cast<std::size_t>(info.nx); k < columns.x.size(); ++k) {
    if (!columns.x[k].empty()) {
      t.error = "--x" + std::to_string(k + 1) + " names a column, but the model has " +
                std::to_string(info.nx) + (info.nx == 1 ? " X column" : " X columns");
      return t;
    }
  }
  columns.x.resize(static_cast<std::size_t>(info.nx));
  const ColumnChoice chosen = choose_columns(parsed.table, columns);
  if (!chosen.ok) {
    t.error = chosen.error;
    return t;
  }
  for (const std::size_t k : chosen.x) t.x_names.push_back(t.header[k]);
  t.y_name = t.header[chosen.y];
  TableData data = table_data(parsed.table, chosen);
  if (!data.ok) {
    t.error = data.error;
    return t;
  }
  t.skipped_without_group = data.skipped_without_group;
  if (data.curves.empty()) {
    t.error = "the table holds no data rows";
    return t;
  }

  for (TableCurve& curve : data.curves) {
    const std::string group_label =
        curve.group.empty() ? std::string() : "group \"" + printable(curve.group) + "\": ";
    if (curve.y.empty()) {
      t.error = group_label + "every row has an empty cell in a chosen column";
      t.curves.clear();
      return t;
    }
    TableCurveInput in;
    in.group = curve.group;
    in.skipped = curve.skipped;
    in.data = imported_points(GivenModel{choice.equation ? 0 : choice.model, info},
                              GivenPoints{curve.x, curve.y, curve.sd, curve.rows});
    ImportResult& d = in.data;

    if (choice.start.empty() || choice.lower.empty() || choice.upper.empty()) {
      const std::vector<double> none(curve.y.size(), 0.0);
      const AutoStart a =
          automatic_start(choice.model, curve.x[0], info.nx >= 2 ? curve.x[1] : none, curve.y);
      if (!a.ok) {
        t.error =
            group_label + "no automatic start: " + a.error + "; give --start, --lower and --upper";
        t.curves.clear();
        return t;
      }
      d.start = a.start;
      d.lower = a.lower;
      d.upper = a.upper;
    }
    use_given_lists(d, choice);
    t.curves.push_back(std::move(in));
  }
  t.ok = true;
  return t;
}

std::vector<double> data_weights(const ImportResult& data, Weighting weighting) {
  const std::size_t n = stored_points(data.ndata);
  std::vector<double> sd(
      data.sd.begin(), data.sd.begin() + static_cast<std::ptrdiff_t>(std::min(n, data.sd.size())));
  sd.resize(n, 0.0);
  return point_weights(weighting, std::span(data.y).first(n), sd);
}

FitRun fit_with_choice(Console& con, const ImportResult& data, const ModelChoice& choice) {
  if (!choice.equation && choice.weighting == Weighting::none) return fit_and_report(con, data);
  if (too_many_points(data.ndata)) return FitRun{};
  FitProblem problem = hand_over(data);
  if (choice.equation) problem.equation = choice.equation->text;
  problem.weighting = choice.weighting;
  problem.weights = data_weights(data, choice.weighting);
  return fit_and_report(con, std::move(problem));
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
