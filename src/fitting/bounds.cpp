// The bounds and mask module, and the rule that keeps a trial parameter vector in the bounds: a
// step leaving the box from inside is shortened uniformly, a parameter already on or beyond a
// bound and moving further out is put just inside it.
#include "fitting/bounds.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "util/limits.hpp"

namespace rivo {
namespace {

// 1 - 0.99 as computed in doubles: the inset from a bound that was crossed from outside.
constexpr double inset = 0.010000000000000009;

}  // namespace

MaskBounds make_mask_bounds(std::span<const double> lower, std::span<const double> upper, int np) {
  const auto n = static_cast<std::size_t>(np);
  MaskBounds bounds;
  bounds.pboundlo.assign(lower.begin(), lower.begin() + static_cast<std::ptrdiff_t>(n));
  bounds.pboundhi.assign(upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(n));
  bounds.pmask.assign(n, 1);
  bounds.maskidx.assign(n, 0);
  bounds.masked = 0;
  bounds.unmasked = np;
  return bounds;
}

// pold and ptrial may be the same storage: every entry is read before it is written, and only
// entry j is written while entry j is handled.
void pboundalpha(std::span<const double> pold, std::span<double> ptrial, int n,
                 std::span<const double> pboundlo, std::span<const double> pboundhi,
                 std::span<const int> pmask) {
  if (n < 0 || n > parameter_slots) throw std::length_error("too many parameters for the bounds");
  const auto un = static_cast<std::size_t>(n);

  // A trial that is not a number anywhere, held entries included, is no step at all.
  for (std::size_t j = 0; j < un; ++j) {
    if (std::isnan(ptrial[j]) || std::abs(ptrial[j]) >= std::numeric_limits<double>::max()) {
      for (std::size_t i = 0; i < un; ++i) ptrial[i] = pold[i];
      return;
    }
  }

  double alpha = 1.0;
  std::array<int, parameter_slots> mark{};
  for (std::size_t j = 0; j < un; ++j) {
    if (pmask[j] == 0) continue;
    if (ptrial[j] > pboundhi[j]) {
      if (pold[j] >= pboundhi[j]) {
        mark[j] = 1;
      } else {
        alpha = std::fmin(alpha, 0.99 * (pboundhi[j] - pold[j]) / (ptrial[j] - pold[j]));
      }
    } else if (ptrial[j] < pboundlo[j]) {
      if (pold[j] <= pboundlo[j]) {
        mark[j] = -1;
      } else {
        alpha = std::fmin(alpha, 0.99 * (pboundlo[j] - pold[j]) / (ptrial[j] - pold[j]));
      }
    }
  }

  for (std::size_t j = 0; j < un; ++j) {
    if (pmask[j] == 0) continue;
    const double m = (pboundhi[j] - pboundlo[j]) * inset;
    if (mark[j] == 1) {
      ptrial[j] = pboundhi[j] - m;
    } else if (mark[j] == -1) {
      ptrial[j] = pboundlo[j] + m;
    } else {
      ptrial[j] = pold[j] + alpha * (ptrial[j] - pold[j]);
    }
  }
}

}  // namespace rivo
