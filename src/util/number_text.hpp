// Numbers as short texts for the lines, cells and messages of the program's own: the shortest
// digits that read back to the same double, and a layout field without its leading blanks.
#pragma once

#include <string>

namespace rivo {

// The shortest digits that read back to the same double ("0.1", "1e+300"); empty for an
// infinity or NaN, which a cell of numbers leaves empty.
[[nodiscard]] std::string shortest_digits(double v);

// The same for a message, which names what is not a number: "infinity", "-infinity", "NaN".
[[nodiscard]] std::string shortest_text(double v);

// The Ew.d field of a number without its leading blanks ("0.1235E+02" for E12.4).
[[nodiscard]] std::string e_text(double v, int w, int d);

}  // namespace rivo
