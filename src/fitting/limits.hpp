// The fixed sizes of the program's buffers: the parameter slots of the start values, bounds and
// evaluation vector, and the length of its texts. Constants only, so the import, the fit and
// the reports can all size their buffers by them.
#pragma once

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

}  // namespace rivo
