// The singular value decomposition of a matrix whose columns are first scaled to unit length,
// by one-sided Jacobi rotations (Hestenes' method). Scaling the columns makes the decomposition
// blind to the units of the unknowns, and the Jacobi rotations find even the small singular
// values of such a matrix to nearly full relative accuracy, which the normal equations cannot:
// their condition number is the square of the matrix's. Used where a least-squares step and its
// covariance must be trusted also when the columns are nearly dependent; the fit's own iteration
// keeps its damped normal equations.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace rivo {

// A = U S V^T D for an m x n matrix A (m >= n, column-major), D the diagonal of A's column
// norms: W = A D^-1 has unit columns, W = U S V^T with orthonormal V and the singular values S.
struct ScaledSvd {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> scale;     // D: the norm of each column of A
  std::vector<double> u;         // rows x cols, column-major; a column of a zero value is zero
  std::vector<double> singular;  // S, one value per column, in no particular order
  std::vector<double> v;         // cols x cols, column-major
  bool finite = true;            // false: A held a number that is not finite; nothing else is set

  // The smallest singular value over the largest, of the scaled matrix W: 0 when a column of A
  // is zero or W is singular, 1 for orthogonal columns (and for no columns).
  [[nodiscard]] double reciprocal_condition() const;
};

// The decomposition of `a` (rows x cols, column-major, rows >= cols).
[[nodiscard]] ScaledSvd scaled_svd(std::span<const double> a, std::size_t rows, std::size_t cols);

// x minimising |A x - b| in the scaled unknowns y = D x, the ones whose covariance
// scaled_inverse_diagonal gives: y = V S^-1 U^T b. Every singular value must be above zero.
[[nodiscard]] std::vector<double> scaled_solution(const ScaledSvd& svd, std::span<const double> b);

// The diagonal of (W^T W)^-1 = V S^-2 V^T, the covariance of the scaled unknowns per unit
// variance; that of x is this divided by D^2. Every singular value must be above zero.
[[nodiscard]] std::vector<double> scaled_inverse_diagonal(const ScaledSvd& svd);

}  // namespace rivo
