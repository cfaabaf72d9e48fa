// The automatic start. It looks at the data only as far as the documented rule says; a curve
// on which the rule gives no positive value is refused with the reason, and the user gives
// --start, --lower and --upper instead.
#include "batch/auto_start.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace rivo {
namespace {

constexpr double hill_exponent_start = 1.0;
constexpr double hill_exponent_lower = 0.1;
constexpr double hill_exponent_upper = 10.0;

void set(AutoStart& a, std::size_t j, double start) {
  a.start[j] = start;
  a.lower[j] = start / auto_bound_factor;
  a.upper[j] = start * auto_bound_factor;
}

}  // namespace

AutoStart automatic_start(int model, std::span<const double> x1, std::span<const double> x2,
                          std::span<const double> y) {
  AutoStart a;
  const ModelInfo info = npar(model);
  const bool inhibition = info.nx >= 2;
  if (y.empty()) {
    a.error = "no data points";
    return a;
  }
  const double vmax = *std::max_element(y.begin(), y.end());
  if (!std::isfinite(vmax) || !(vmax > 0.0)) {
    a.error = "the largest Y is not above 0, so Vmax has no start";
    return a;
  }

  // The uninhibited curve: the points at the lowest X2 (all points for one X column).
  const double lowest_x2 = inhibition ? *std::min_element(x2.begin(), x2.end()) : 0.0;
  std::size_t nearest = y.size();
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (inhibition && x2[i] != lowest_x2) continue;
    if (nearest == y.size() || std::abs(y[i] - vmax / 2.0) < std::abs(y[nearest] - vmax / 2.0)) {
      nearest = i;
    }
  }
  const double km = nearest < y.size() ? x1[nearest] : 0.0;
  if (!std::isfinite(km) || !(km > 0.0)) {
    a.error =
        "the X1 where Y is nearest half of its largest value is not above 0, so Km has "
        "no start";
    return a;
  }
  set(a, 0, km);
  set(a, 1, vmax);

  if (model == 2) {
    a.start[2] = hill_exponent_start;
    a.lower[2] = hill_exponent_lower;
    a.upper[2] = hill_exponent_upper;
  } else if (inhibition) {
    std::vector<double> levels;
    for (const double v : x2) {
      if (v > 0.0 && std::isfinite(v)) levels.push_back(v);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    if (levels.empty()) {
      a.error = "no X2 (inhibitor) value is above 0, so Ki has no start";
      return a;
    }
    const double ki = levels[(levels.size() - 1) / 2];
    for (int j = 2; j < info.np; ++j) set(a, static_cast<std::size_t>(j), ki);
  }
  a.ok = true;
  return a;
}

}  // namespace rivo
