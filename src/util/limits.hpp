// The fixed sizes of the program's buffers: the parameter slots of the start values, bounds and
// evaluation vector, the length of its texts and the data points a fit takes. Constants only, so
// the import, the fit and the reports can all size their buffers by them.
#pragma once

#include <algorithm>
#include <cstddef>

namespace rivo {

// Slots of the start-value and bound buffers, and the most parameters a fit can hold.
inline constexpr int parameter_slots = 10;
// X columns and constants of the evaluation vector, after the parameters.
inline constexpr int max_x_columns = 3;
inline constexpr int max_constants = 3;
inline constexpr int max_vars = parameter_slots + max_x_columns + max_constants;

// The length of the program's fixed texts: model names, equations and prompts, blank-padded.
inline constexpr std::size_t text_length = 512;

// Rows the import buffers hold. A data set of more points is counted, and its first
// max_data_points are stored, but it is not fitted.
inline constexpr int max_data_points = 1004;

// Whether a data set of `points` points is more than a fit takes.
[[nodiscard]] constexpr bool too_many_points(int points) { return points > max_data_points; }

// The points stored of a data set of `points`: the first max_data_points (none for a count
// below 1).
[[nodiscard]] constexpr std::size_t stored_points(int points) {
  return static_cast<std::size_t>(std::clamp(points, 0, max_data_points));
}

}  // namespace rivo
