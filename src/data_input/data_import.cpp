// The data file import. Values are taken with the free read, so comments may follow the values
// on any line; the data block ends at the first blank or comment line, which lets a file carry
// appended notes.
#include "data_input/data_import.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "util/console.hpp"
#include "util/free_read.hpp"
#include "util/layout.hpp"
#include "util/platform.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

constexpr std::size_t row_test_length = 100;    // columns that decide whether a line ends the block
constexpr std::size_t start_line_length = 160;  // columns of the start-value line that are counted
constexpr int data_file_unit = 20;

// The data block ends at a line that is blank or starts with one of these after its blanks.
// Only the first row_test_length characters count, as if the line were cut or padded to them:
// looked at in place, since every line of the file is tested.
[[nodiscard]] bool ends_data_block(std::string_view line) {
  line = line.substr(0, row_test_length);
  const auto first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return true;
  const char c = line[first];
  return c == '"' || c == '#' || c == '\'';
}

// A line that can be the counted start-value line: not blank, and not a comment in column 1.
[[nodiscard]] bool is_start_value_line(const std::string& line) {
  if (s_len_trim(line) == 0) return false;
  const char c = line.front();
  return c != '!' && c != '"' && c != '#' && c != '\'';
}

void write_model_number_error(std::ostream& out, int highest_model_number) {
  static const Layout enter_line("1X,A,1X,I2,1X,A");
  static const Layout valid_line("/,1X,A");
  write_free(out, {"Data file model number error!"});
  write_layout(
      out, enter_line,
      {"Enter a model # from 1 to", std::int32_t{highest_model_number}, "in line 1 of data file."});
  write_layout(out, valid_line, {"Valid model numbers are:"});
  for (const ModelEntry& entry : model_catalogue()) {
    const std::string line = std::to_string(entry.number) + " - " + std::string(entry.name);
    write_free(out, {line});
  }
}

void write_parameter_count_error(std::ostream& out) {
  write_free(out, {"Data file number of parameters is not consistent with chosen model!"});
  write_free(out, {"Moreover, confirm that the number of lower and upper bounds is the same as the "
                   "number of parameters."});
  write_free(out,
             {"Correct the error(s) in the data file and rerun the file or select another file."});
}

// One free read of the data file; a failure is written into `outcome` (`at_end`: the kind for
// a file that ends here).
[[nodiscard]] bool read_values(RecordSource& source, std::span<const ReadTarget> targets,
                               ImportOutcome& outcome, ImportKind at_end) {
  const ReadResult result = source.read_free(targets);
  if (result.status == ReadStatus::bad_value) {
    outcome = ImportOutcome{ImportKind::bad_value, result.line, result.item, result.text, 0, 0};
  } else if (result.status == ReadStatus::end_of_input) {
    outcome.kind = at_end;
  }
  return result.ok();
}

[[nodiscard]] bool read_parameter_line(RecordSource& source, std::span<double> values, int np,
                                       ImportOutcome& outcome) {
  std::vector<ReadTarget> targets;
  for (int j = 0; j < np; ++j) targets.emplace_back(&values[static_cast<std::size_t>(j)]);
  return read_values(source, targets, outcome, ImportKind::ends_early);
}

// One data point and its SD (the last target) from one line: a standard deviation that the free
// read took from the next line would shift every later point's SD without a word.
[[nodiscard]] bool read_point_with_sd(RecordSource& source, std::span<const ReadTarget> targets,
                                      ImportOutcome& outcome) {
  const int line_number = source.record();
  std::string line;
  if (!source.next_line(line) || ends_data_block(line)) {
    outcome.kind = ImportKind::ends_early;
    return false;
  }
  const ReadResult result = read_free_text(line, targets);
  if (result.status == ReadStatus::bad_value) {
    outcome = ImportOutcome{ImportKind::bad_value, line_number, result.item, result.text, 0, 0};
  } else if (result.status == ReadStatus::end_of_input) {
    outcome.kind = ImportKind::sd_missing;
    outcome.line = line_number;
  }
  return result.ok();
}

// Whether something has exactly this name, trailing blanks included.
[[nodiscard]] bool exact_name_exists(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  std::error_code ec;
  return std::filesystem::exists(platform::path_from_text(name), ec);
}

}  // namespace

std::string_view import_kind_name(ImportKind kind) {
  switch (kind) {
    case ImportKind::imported:
      return "imported";
    case ImportKind::no_such_file:
      return "no_such_file";
    case ImportKind::cannot_open:
      return "cannot_open";
    case ImportKind::too_large:
      return "too_large";
    case ImportKind::empty_file:
      return "empty_file";
    case ImportKind::ends_early:
      return "ends_early";
    case ImportKind::model_out_of_range:
      return "model_out_of_range";
    case ImportKind::parameter_count_mismatch:
      return "parameter_count_mismatch";
    case ImportKind::bad_value:
      return "bad_value";
    case ImportKind::no_data_rows:
      return "no_data_rows";
    case ImportKind::sd_missing:
      return "sd_missing";
  }
  return "";
}

std::string import_message(const ImportOutcome& o, int model) {
  switch (o.kind) {
    case ImportKind::imported:
      return "imported";
    case ImportKind::no_such_file:
      return "no such file";
    case ImportKind::cannot_open:
      return "the file cannot be opened or read";
    case ImportKind::too_large:
      return "the file is larger than " + std::to_string(max_record_file_bytes >> 20) +
             " MiB, the most a data file may hold";
    case ImportKind::empty_file:
      return "the file holds no values";
    case ImportKind::ends_early:
      return "the file ends before all its start values, bounds and data rows";
    case ImportKind::model_out_of_range:
      return "model number " + std::to_string(model) + " is not one of 1 to " +
             std::to_string(highest_model);
    case ImportKind::parameter_count_mismatch:
      return "model " + std::to_string(model) + " has " + std::to_string(o.expected) +
             " parameters, but the start-value line holds " +
             (o.found < 0 ? std::string("no values") : std::to_string(o.found) + " values");
    case ImportKind::bad_value:
      return "bad value \"" + printable(o.text) + "\" in line " + std::to_string(o.line) +
             ", item " + std::to_string(o.item);
    case ImportKind::no_data_rows:
      return "no data rows follow the header";
    case ImportKind::sd_missing:
      return "line " + std::to_string(o.line) +
             " holds no standard deviation after its Y value (with SD weights each data line "
             "holds its X values, Y and SD)";
  }
  return "";
}

ModelInfo npar(int model) {
  const ModelEntry& entry = model_entry(model);
  return ModelInfo{padded(entry.name, text_length), entry.np, entry.nx, entry.nc};
}

int count_file_rows(RecordSource& source) {
  int count = 0;
  std::string line;
  while (source.next_line(line)) {
    if (ends_data_block(line)) break;
    ++count;
  }
  return count;
}

int count_file_rows(const std::filesystem::path& path) {
  auto source = RecordSource::open_file(path);
  return source ? count_file_rows(*source) : 0;
}

void write_open_failure(std::ostream& out, std::string_view filename) {
  static const Layout text_line("A");
  static const Layout unit_line("A,I8");
  const int unit = get_unit(data_file_unit, UnitTable{});
  write_layout(out, text_line, {" "});
  write_layout(out, text_line, {"FILE_COLUMN_COUNT - Fatal error #5!"});
  const std::string text =
      "  Could not open the input file \"" + printable(trimmed(filename)) + "\" on unit ";
  write_layout(out, unit_line, {text, std::int32_t{unit}});
}

int file_column_count(std::ostream& out, RecordSource& source) {
  static const Layout text_line("A");
  // The lines are examined in pairs, the first of each pair skipped, so a blank or comment
  // line 2 moves the search on to line 4, 6 and so on.
  std::optional<std::string> counted;
  std::string skipped;
  std::string line;
  while (!counted && source.next_line(skipped) && source.next_line(line)) {
    line = padded(line, start_line_length);
    if (is_start_value_line(line)) counted = line;
  }
  if (!counted) {
    source.rewind();
    while (source.next_line(line)) {
      line = padded(line, start_line_length);
      if (s_len_trim(line) != 0) {
        counted = line;
        break;
      }
    }
  }
  if (!counted) {
    write_layout(out, text_line, {" "});
    write_layout(out, text_line, {"FILE_COLUMN_COUNT - Warning!"});
    write_layout(out, text_line, {"The file does not seem to contain any data."});
    return -1;
  }

  // s_col_count blanks the control and non-ASCII characters of the line itself.
  return s_col_count(*counted);
}

int file_column_count(std::ostream& out, const std::filesystem::path& path,
                      std::string_view filename) {
  auto source = RecordSource::open_file(path);
  if (!source) {
    write_open_failure(out, filename);
    return -1;
  }
  return file_column_count(out, *source);
}

ImportResult import_data_file(std::ostream& out, std::string_view filename,
                              const std::filesystem::path& workdir, int highest_model_number,
                              const GivenModel* given, NameForm form, DataColumns values,
                              PointColumns points) {
  static const Layout path_line("/1X,A,1X,A");
  static const Layout full_path_line("1X,A,1X,A/");
  static const Layout stop_line("/A/");

  ImportResult result = points == PointColumns::max_size ? ImportResult() : ImportResult(0);

  // The directory path is kept whole, blanks included, so a folder such as "my data" works.
  const std::string directory = platform::directory_text(workdir) + platform::path_separator;
  write_layout(out, path_line, {"DATA FILE PATH:", printable(directory)});

  // The whole name is used; cutting it would make a long name of an existing file unreadable.
  const std::string name(form == NameForm::exact ? filename : trimmed(filename));
  const std::string full_path = directory + name;
  write_layout(out, full_path_line, {"DATA FILE PATH NAME:", printable(full_path)});

  if (!(form == NameForm::exact ? exact_name_exists(full_path)
                                : file_name_exists(full_path, workdir))) {
    write_layout(out, stop_line, {"No data file was found! STOP"});
    result.outcome.kind = ImportKind::no_such_file;
    return result;
  }

  // The file is read once: the counts and the values all come from the same bytes, even when
  // the file is replaced while the program runs.
  FileRead file = RecordSource::read_file(platform::path_from_text(full_path));
  if (file.status == FileReadStatus::too_large) {
    write_free(out,
               {"The data file is larger than " + std::to_string(max_record_file_bytes >> 20) +
                " MiB (" + std::to_string(max_record_file_bytes) + " bytes) and is not read."});
    result.outcome.kind = ImportKind::too_large;
    return result;
  }
  if (!file.source) {
    write_open_failure(out, name);
    result.outcome.kind = ImportKind::cannot_open;
    return result;
  }
  RecordSource& source = *file.source;
  const int rows = count_file_rows(source);
  source.rewind();
  result.status = ImportStatus::imported;
  const int columns = file_column_count(out, source);
  source.rewind();

  std::int32_t model = 0;
  if (given != nullptr) {
    std::string line_1;
    if (!source.next_line(line_1)) {
      result.status = ImportStatus::refused;
      result.outcome.kind = ImportKind::empty_file;
      return result;
    }
    model = given->model;
  } else {
    const ReadTarget model_target[] = {&model};
    if (!read_values(source, model_target, result.outcome, ImportKind::empty_file)) {
      result.status = ImportStatus::refused;
      return result;
    }
  }
  result.model = model;
  if (given == nullptr && (model < 1 || model > highest_model_number)) {
    write_model_number_error(out, highest_model_number);
    result.outcome.kind = ImportKind::model_out_of_range;
    return result;
  }

  const ModelInfo info = given != nullptr ? given->info : npar(model);
  result.take_model(info);

  if (result.np != columns) {
    result.status = ImportStatus::refused;
    write_parameter_count_error(out);
    result.outcome.kind = ImportKind::parameter_count_mismatch;
    result.outcome.expected = result.np;
    result.outcome.found = columns;
    return result;
  }

  if (!read_parameter_line(source, result.start, result.np, result.outcome) ||
      !read_parameter_line(source, result.lower, result.np, result.outcome) ||
      !read_parameter_line(source, result.upper, result.np, result.outcome)) {
    result.status = ImportStatus::refused;
    return result;
  }

  result.ndata = rows - 4;

  // Only the first max_data_points rows are read; the caller ends the run for a larger count.
  const std::size_t kept = stored_points(result.ndata);
  const bool with_sd = values == DataColumns::with_sd;
  if (points == PointColumns::stored) result.size_points(kept);
  result.point_lines.reserve(kept);
  if (with_sd) result.sd.assign(kept, 0.0);
  for (std::size_t k = 0; k < kept; ++k) {
    // X1 to X3 as the model has them, Y and the SD: on the stack, as there is one line per point.
    std::array<ReadTarget, 5> slots;
    std::size_t count = 0;
    slots[count++] = &result.x1[k];
    if (result.nx >= 2) slots[count++] = &result.x2[k];
    if (result.nx >= 3) slots[count++] = &result.x3[k];
    slots[count++] = &result.y[k];
    if (with_sd) slots[count++] = &result.sd[k];
    const std::span<const ReadTarget> targets(slots.data(), count);
    result.point_lines.push_back(source.record());
    const bool read = with_sd
                          ? read_point_with_sd(source, targets, result.outcome)
                          : read_values(source, targets, result.outcome, ImportKind::ends_early);
    if (!read) {
      result.status = ImportStatus::refused;
      return result;
    }
  }
  if (result.ndata < 1) result.outcome.kind = ImportKind::no_data_rows;
  return result;
}

ImportResult imported_points(const GivenModel& model, const GivenPoints& points) {
  ImportResult d(0);
  d.model = model.model;
  d.take_model(model.info);
  d.status = ImportStatus::imported;
  d.ndata = static_cast<int>(points.y.size());
  const std::size_t stored = stored_points(d.ndata);
  d.size_points(stored);
  const std::array<std::vector<double>*, 3> x_columns = {&d.x1, &d.x2, &d.x3};
  for (std::size_t k = 0; k < std::min(points.x.size(), x_columns.size()); ++k) {
    std::copy_n(points.x[k].begin(), stored, x_columns[k]->begin());
  }
  std::copy_n(points.y.begin(), stored, d.y.begin());
  d.sd.assign(points.sd.begin(),
              points.sd.begin() + static_cast<std::ptrdiff_t>(std::min(stored, points.sd.size())));
  d.point_lines.assign(points.lines.begin(),
                       points.lines.begin() + static_cast<std::ptrdiff_t>(stored));
  return d;
}

void write_model_number_reminder(std::ostream& out) {
  write_free(out, {"Data file model number error! Enter [1...6] in line 1 of data file"});
}

ImportResult data_import(std::ostream& out, std::string_view filename,
                         const std::filesystem::path& workdir, int highest_model_number) {
  ImportResult result = import_data_file(out, filename, workdir, highest_model_number);
  switch (result.outcome.kind) {
    case ImportKind::no_such_file:
      throw FatalStop(0, "STOP EXECUTION");
    case ImportKind::bad_value:
      stop_on_read_failure({ReadStatus::bad_value, result.outcome.item, {}, result.outcome.line},
                           trimmed(filename));
    default:
      return result;
  }
}

}  // namespace rivo
