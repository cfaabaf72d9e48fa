// The data file import: the header lines (model number, start values, bounds), the data block
// and its validation against the model catalogue, with the two counting helpers it relies on.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "util/model_catalogue.hpp"

namespace rivo {

inline constexpr int max_data_points = 1004;  // rows the import buffers hold
inline constexpr int parameter_slots = 10;    // slots of the start-value and bound buffers
inline constexpr std::size_t model_text_length = 512;

// A model's catalogue name (blank padded to 512 characters) and counts.
struct ModelInfo {
  std::string modelname = std::string(model_text_length, ' ');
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

// Everything the import hands back. Fresh buffers hold 0.0, so values the file leaves unset
// (null values, a slash) read as zero.
struct ImportResult {
  int model = 0;  // stays 0 when the file ends before line 1 has given its value
  std::string modelname = std::string(model_text_length, ' ');
  int np = 0;
  int nx = 0;
  int nc = 0;
  int ndata = 0;  // lines of the header and data block less 4, also beyond max_data_points
  ImportStatus status = ImportStatus::refused;
  std::array<double, parameter_slots> start{};
  std::array<double, parameter_slots> lower{};
  std::array<double, parameter_slots> upper{};
  std::vector<double> x1 = std::vector<double>(max_data_points, 0.0);
  std::vector<double> x2 = std::vector<double>(max_data_points, 0.0);
  std::vector<double> x3 = std::vector<double>(max_data_points, 0.0);
  std::vector<double> y = std::vector<double>(max_data_points, 0.0);
};

// Imports the file `filename` (a blank-padded name, relative to `workdir`). Prints the path
// lines and every refusal message on `out`. A missing file ends the program ("STOP EXECUTION",
// status 0); a bad value in the file ends it with the free read's report (status 2).
[[nodiscard]] ImportResult data_import(std::ostream& out, std::string_view filename,
                                       const std::filesystem::path& workdir,
                                       int highest_model_number = highest_model);

// Lines of the header and data block: lines are counted until the end of the file or the
// first line that is blank or whose first non-blank character is '"', '#' or '\''.
[[nodiscard]] int count_file_rows(const std::filesystem::path& path);

// Blank-separated fields of the start-value line, or -1 (with a message on `out`) when the
// file cannot be opened or holds no non-blank line. `filename` is the name the messages show.
[[nodiscard]] int file_column_count(std::ostream& out, const std::filesystem::path& path,
                                    std::string_view filename);

}  // namespace rivo
