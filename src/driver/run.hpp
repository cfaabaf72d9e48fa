// The program's entry: start-up screens, the file dialogue, the fit and its reports, and the
// closing prompt. A fatal stop is caught here, its report written to the error stream.
#pragma once

#include <filesystem>

#include "util/console.hpp"

namespace rivo {

// Runs one whole session in `workdir` and returns the exit status.
[[nodiscard]] int run_program(Console& con, const std::filesystem::path& workdir);

}  // namespace rivo
