// The shortest digits are std::to_chars's; the E field is the layout writer's own, so that a
// number in a line of the program's own reads as it does in the reports.
#include "util/number_text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {

std::string shortest_digits(double v) {
  if (!std::isfinite(v)) return "";
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string shortest_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  return shortest_digits(v);
}

std::string e_text(double v, int w, int d) {
  std::string t = format_e(v, w, d);
  s_adjustl(t);
  return std::string(trimmed(t));
}

}  // namespace rivo
