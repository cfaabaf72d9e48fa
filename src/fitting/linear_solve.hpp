// Solve A x = b for the damped normal matrix: symmetric scaling by the diagonal, Gaussian
// elimination with partial pivoting, and a singular system reported instead of solved.
#pragma once

#include <span>

namespace rivo {

// A (n x n, column-major) and b unchanged; true when solved, else x is all zero.
[[nodiscard]] bool solve_scaled(std::span<const double> a, std::span<const double> b,
                                std::span<double> x, int n);
// x = b, M overwritten by its factors; returns info (0 = solved).
[[nodiscard]] int solve_system(std::span<double> m, std::span<const double> b, int n,
                               std::span<double> x);
// Returns info: 0, or the (1-based) elimination step at which M was found singular. ipiv(i)
// is the 1-based row of the original M that ends up in row i.
[[nodiscard]] int lu_factor(std::span<double> m, int n, std::span<int> ipiv);
void lu_solve(std::span<const double> m, int n, std::span<const int> ipiv, std::span<double> x);

}  // namespace rivo
