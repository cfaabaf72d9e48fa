// The start-up screens: the compatibility block, the banner, the model list and the summary of
// what the expression parser accepts.
#pragma once

#include <ostream>

#include "util/console.hpp"

namespace rivo {

// Prints the compatibility block and returns 1 (go on); 0 would send the run to its closing
// prompt.
[[nodiscard]] int check_system_bitwidth(std::ostream& out);

// The banner, the 5-second pause, the model list and the parser summary.
void startup_screens(Console& con);

}  // namespace rivo
