// The parameter bounds and mask shared by the fit and the reports, and the rule that keeps a
// trial parameter vector inside the bounds.
#pragma once

#include <span>
#include <vector>

namespace rivo {

struct MaskBounds {
  std::vector<double> pboundlo;  // np lower bounds
  std::vector<double> pboundhi;  // np upper bounds
  std::vector<int> pmask;        // 1 = free, 0 = held fixed
  std::vector<int> maskidx;      // i at position i for a held parameter, else 0
  int masked = 0;
  int unmasked = 0;
};

// Re-creates the module arrays from the first np bounds, every parameter free.
[[nodiscard]] MaskBounds make_mask_bounds(std::span<const double> lower,
                                          std::span<const double> upper, int np);

// Shortens or clamps ptrial into the bounds (pold and ptrial may be the same storage).
void pboundalpha(std::span<const double> pold, std::span<double> ptrial, int n,
                 std::span<const double> pboundlo, std::span<const double> pboundhi,
                 std::span<const int> pmask);

}  // namespace rivo
