// The character-cell plot of observed and fitted values against X1.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace rivo {

// n = x1.size(); y1 and ycalc hold at least n values.
void plot2scrn(std::ostream& out, std::string_view modelname, std::span<const double> x1,
               std::span<const double> y1, std::span<const double> ycalc);

// The 25-character axis text of a value.
[[nodiscard]] std::string real2str(double value);

}  // namespace rivo
