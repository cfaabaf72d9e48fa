// The scaled solve of the damped normal equations: symmetric scaling by the square roots of the
// diagonal, Gaussian elimination with partial pivoting, and a singular system reported rather
// than solved. All work arrays are on the stack (at most parameter_slots unknowns).
#include "fitting/linear_solve.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "util/limits.hpp"

namespace rivo {
namespace {

// 2^-52 exactly; the pivot tolerance scales it by the largest entry and the order.
constexpr double machine_epsilon = 2.220446049250313e-16;

constexpr std::size_t max_n = static_cast<std::size_t>(parameter_slots);

void require_size(int n) {
  if (n < 0 || n > parameter_slots) throw std::length_error("linear system larger than supported");
}

// Column-major element (i, j), 0-based.
[[nodiscard]] constexpr std::size_t at(std::size_t i, std::size_t j, std::size_t n) {
  return j * n + i;
}

}  // namespace

bool solve_scaled(std::span<const double> a, std::span<const double> b, std::span<double> x,
                  int n) {
  require_size(n);
  const auto un = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < un; ++i) x[i] = 0.0;

  // A NaN diagonal entry passes this test on purpose; the factorisation sees it.
  std::array<double, max_n> d{};
  for (std::size_t i = 0; i < un; ++i) {
    const double aii = a[at(i, i, un)];
    if (aii <= 0.0) return false;
    d[i] = 1.0 / std::sqrt(aii);
  }

  std::array<double, max_n * max_n> s{};
  std::array<double, max_n> c{};
  for (std::size_t j = 0; j < un; ++j) {
    for (std::size_t i = 0; i < un; ++i) s[at(i, j, un)] = d[i] * a[at(i, j, un)] * d[j];
  }
  for (std::size_t i = 0; i < un; ++i) c[i] = d[i] * b[i];

  std::array<double, max_n> y{};
  const int info =
      solve_system(std::span<double>(s.data(), un * un), std::span<const double>(c.data(), un), n,
                   std::span<double>(y.data(), un));
  if (info != 0) return false;
  for (std::size_t i = 0; i < un; ++i) x[i] = d[i] * y[i];
  return true;
}

int solve_system(std::span<double> m, std::span<const double> b, int n, std::span<double> x) {
  require_size(n);
  const auto un = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < un; ++i) x[i] = b[i];
  std::array<int, max_n> ipiv{};
  const int info = lu_factor(m, n, std::span<int>(ipiv.data(), un));
  if (info == 0) lu_solve(m, n, std::span<const int>(ipiv.data(), un), x);
  return info;
}

int lu_factor(std::span<double> m, int n, std::span<int> ipiv) {
  const auto un = static_cast<std::size_t>(n);

  // Largest magnitude with NaN entries passed over; NaN only when every entry is NaN, and then
  // no pivot compares as too small.
  double largest = std::nan("");
  for (std::size_t idx = 0; idx < un * un; ++idx) largest = std::fmax(largest, std::abs(m[idx]));
  const double tol = largest * static_cast<double>(n) * machine_epsilon;

  for (std::size_t i = 0; i < un; ++i) ipiv[i] = static_cast<int>(i) + 1;
  if (n == 0) return 0;

  for (std::size_t k = 0; k + 1 < un; ++k) {
    // The first row of the largest magnitude wins; NaN entries never win, and an all-NaN
    // column keeps row k.
    std::size_t p = k;
    double best = std::abs(m[at(k, k, un)]);
    for (std::size_t i = k + 1; i < un; ++i) {
      const double v = std::abs(m[at(i, k, un)]);
      if (v > best || (std::isnan(best) && !std::isnan(v))) {
        p = i;
        best = v;
      }
    }
    if (best <= tol) return static_cast<int>(k) + 1;
    if (p != k) {
      for (std::size_t j = 0; j < un; ++j) std::swap(m[at(k, j, un)], m[at(p, j, un)]);
      std::swap(ipiv[k], ipiv[p]);
    }
    for (std::size_t i = k + 1; i < un; ++i) {
      m[at(i, k, un)] = m[at(i, k, un)] / m[at(k, k, un)];
      for (std::size_t j = k + 1; j < un; ++j) {
        m[at(i, j, un)] = m[at(i, j, un)] - m[at(i, k, un)] * m[at(k, j, un)];
      }
    }
  }
  if (std::abs(m[at(un - 1, un - 1, un)]) <= tol) return n;
  return 0;
}

void lu_solve(std::span<const double> m, int n, std::span<const int> ipiv, std::span<double> x) {
  require_size(n);
  const auto un = static_cast<std::size_t>(n);
  std::array<double, max_n> y{};
  for (std::size_t i = 0; i < un; ++i) y[i] = x[static_cast<std::size_t>(ipiv[i] - 1)];
  // Each inner sum is formed from zero in ascending column order before it is subtracted.
  for (std::size_t i = 0; i < un; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < i; ++j) sum += m[at(i, j, un)] * x[j];
    x[i] = y[i] - sum;
  }
  for (std::size_t i = un; i-- > 0;) {
    double sum = 0.0;
    for (std::size_t j = i + 1; j < un; ++j) sum += m[at(i, j, un)] * x[j];
    x[i] = (x[i] - sum) / m[at(i, i, un)];
  }
}

}  // namespace rivo
