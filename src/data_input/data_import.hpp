// The data file import: the header lines (model number, start values, bounds), the data block
// and its validation against the model catalogue, with the two counting helpers it relies on.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/free_read.hpp"
#include "util/limits.hpp"
#include "util/model_catalogue.hpp"

namespace rivo {

// A model's catalogue name (blank padded to 512 characters) and counts.
struct ModelInfo {
  std::string modelname = std::string(text_length, ' ');
  int np = 0;
  int nx = 0;
  int nc = 0;
};

// The catalogue look-up of a model number from 1 to 6.
[[nodiscard]] ModelInfo npar(int model);

enum class ImportStatus {
  refused = 0,   // the file cannot be used; the reason has been printed (or there is none)
  imported = 1,  // imported, or its model number is out of range (the caller checks `model`)
};

// What became of an import, as a value. The import prints its messages as before; the value
// says the same thing for a caller that does not read them.
enum class ImportKind {
  imported,                  // the header and the data rows were read
  no_such_file,              // no file of that name ("No data file was found! STOP")
  cannot_open,               // the name exists but cannot be read as a file (a folder, no access)
  too_large,                 // longer than max_record_file_bytes; not read
  empty_file,                // the file ends before its model number
  ends_early,                // the file ends before all its start values, bounds or rows
  model_out_of_range,        // line 1 names no model of the catalogue
  parameter_count_mismatch,  // the start-value line's field count is not the model's count
  bad_value,                 // a value the free read cannot take
  no_data_rows,              // the header is complete but no data row follows it
  sd_missing,                // DataColumns::with_sd: a data line ends before its SD value
};

struct ImportOutcome {
  ImportKind kind = ImportKind::imported;
  int line = 0;      // bad_value, sd_missing: the file's line holding the value
  int item = 0;      // bad_value: its place among the values read there (1-based)
  std::string text;  // bad_value: the value as written
  int expected = 0;  // parameter_count_mismatch: the model's parameter count
  int found = 0;     // parameter_count_mismatch: the fields counted (-1: none)
  [[nodiscard]] bool ok() const { return kind == ImportKind::imported; }
};

// The snake_case name of a kind ("bad_value"), for machine-readable output.
[[nodiscard]] std::string_view import_kind_name(ImportKind kind);

// One line saying what went wrong, for a reader of the batch output ("bad value \"abc\" in
// line 9, item 2"); "imported" for a file that was imported.
[[nodiscard]] std::string import_message(const ImportOutcome& outcome, int model);

// Everything the import hands back. Fresh buffers hold 0.0, so values the file leaves unset
// (null values, a slash) read as zero.
struct ImportResult {
  // Point columns of max_data_points zeros each, to be filled in place.
  ImportResult() = default;
  // Point columns of `points` zeros each, so that a result sized to its own points (many files
  // fitted at once) holds no buffers for the largest file.
  explicit ImportResult(std::size_t points)
      : x1(points, 0.0), x2(points, 0.0), x3(points, 0.0), y(points, 0.0) {}

  int model = 0;  // stays 0 when the file ends before line 1 has given its value
  std::string modelname = std::string(text_length, ' ');
  int np = 0;
  int nx = 0;
  int nc = 0;
  int ndata = 0;  // lines of the header and data block less 4, also beyond max_data_points
  ImportStatus status = ImportStatus::refused;
  // no_data_rows keeps `status` imported: the interactive run goes on to the fit and stops in
  // its sort, as it always has.
  ImportOutcome outcome;
  std::array<double, parameter_slots> start{};
  std::array<double, parameter_slots> lower{};
  std::array<double, parameter_slots> upper{};
  std::vector<double> x1 = std::vector<double>(max_data_points, 0.0);
  std::vector<double> x2 = std::vector<double>(max_data_points, 0.0);
  std::vector<double> x3 = std::vector<double>(max_data_points, 0.0);
  std::vector<double> y = std::vector<double>(max_data_points, 0.0);
  // DataColumns::with_sd: the standard deviation of each stored point (its value after Y);
  // empty otherwise.
  std::vector<double> sd;
  // The line of the file each stored point was read from (for a table's curve, its row), so
  // that a message about a point can name it.
  std::vector<int> point_lines;

  // Every point column `points` zeros.
  void size_points(std::size_t points) {
    for (std::vector<double>* column : {&x1, &x2, &x3, &y}) column->assign(points, 0.0);
  }

  // The model's catalogue name and counts (or those of an equation of the caller's own).
  void take_model(const ModelInfo& info) {
    modelname = info.modelname;
    np = info.np;
    nx = info.nx;
    nc = info.nc;
  }
};

// A model the caller names in the place of the file's line 1, which is then skipped unread.
struct GivenModel {
  int model = 0;  // the catalogue number, or 0 for an equation of the caller's own
  ModelInfo info;
};

// Points that come from elsewhere than a data file (a table's curve).
struct GivenPoints {
  std::span<const std::vector<double>> x;  // X1, X2, ... as many columns as the model has
  std::span<const double> y;
  std::span<const double> sd;  // the standard deviation of each point; empty: none
  std::span<const int> lines;  // the line (or row) each point comes from
};

// What the import of a data file of these points would hand back for the model: imported, the
// model's number, name and counts, ndata the count of points, and the first max_data_points of
// them stored, in columns of their own size (a fit then refuses a larger count). The start
// values and bounds are zero.
[[nodiscard]] ImportResult imported_points(const GivenModel& model, const GivenPoints& points);

// The values of a data line: X1 [X2 [X3]] Y, further values ignored and a line of too few values
// completed from the next one (the format of the interactive program); or with_sd, the same and
// a standard deviation after Y, all of them on the point's own line.
enum class DataColumns { standard, with_sd };

// How the import takes the name it is given: blank-padded (the dialogue's fixed-length text,
// whose trailing blanks are no part of the name) or exactly as it is (a command line's path,
// which may end in a blank).
enum class NameForm { padded, exact };

// How long the import's point columns are: max_data_points values each, those after the
// stored points 0.0 (the buffers the interactive program has always had), or just the stored
// points.
enum class PointColumns { max_size, stored };

// Imports the file `filename` (relative to `workdir`). Prints the path lines and every refusal
// message on `out` and returns the outcome; it never stops the program. With a given model the
// start values, bounds and data rows are read for its counts.
[[nodiscard]] ImportResult import_data_file(std::ostream& out, std::string_view filename,
                                            const std::filesystem::path& workdir,
                                            int highest_model_number = highest_model,
                                            const GivenModel* given = nullptr,
                                            NameForm form = NameForm::padded,
                                            DataColumns values = DataColumns::standard,
                                            PointColumns points = PointColumns::max_size);

// The interactive import: import_data_file, then a missing file ends the program ("STOP
// EXECUTION", status 0) and a bad value ends it with the free read's report (status 2).
[[nodiscard]] ImportResult data_import(std::ostream& out, std::string_view filename,
                                       const std::filesystem::path& workdir,
                                       int highest_model_number = highest_model);

// The line the dialogue prints after an import whose line 1 names no model of the catalogue
// (after the import's own lines about it).
void write_model_number_reminder(std::ostream& out);

// Lines of the header and data block: lines are counted until the end of the file or the
// first line that is blank or whose first non-blank character is '"', '#' or '\''. The source
// is read from its current position; a file that cannot be read has 0.
[[nodiscard]] int count_file_rows(RecordSource& source);
[[nodiscard]] int count_file_rows(const std::filesystem::path& path);

// Blank-separated fields of the start-value line, or -1 (with a message on `out`) when the
// file cannot be opened or holds no non-blank line. `filename` is the name the messages show.
[[nodiscard]] int file_column_count(std::ostream& out, RecordSource& source);
[[nodiscard]] int file_column_count(std::ostream& out, const std::filesystem::path& path,
                                    std::string_view filename);

}  // namespace rivo
