// One-sided Jacobi: pairs of columns of W are rotated until every pair is orthogonal to within
// sqrt(rows) * epsilon of their norms (the test LAPACK's dgesvj uses); the rotations gathered in
// V, the final column norms are the singular values and the normalised columns U. Norms are
// summed after dividing by the column's largest entry, so no square overflows or underflows.
#include "fitting/scaled_svd.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rivo {
namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();
// Far more than the handful of sweeps a matrix of ten columns needs.
constexpr int most_sweeps = 60;

// The Euclidean norm of column k of the rows x n column-major `a`.
[[nodiscard]] double column_norm(std::span<const double> a, std::size_t rows, std::size_t k) {
  const std::span<const double> c = a.subspan(k * rows, rows);
  double largest = 0.0;
  for (const double x : c) largest = std::max(largest, std::abs(x));
  if (largest == 0.0) return 0.0;
  double sum = 0.0;
  for (const double x : c) {
    const double y = x / largest;
    sum += y * y;
  }
  return largest * std::sqrt(sum);
}

// Rotates columns p and q of the rows x n `m` by (c, s): p <- c p - s q, q <- s p + c q.
void rotate(std::vector<double>& m, std::size_t rows, std::size_t p, std::size_t q, double c,
            double s) {
  for (std::size_t i = 0; i < rows; ++i) {
    const double x = m[p * rows + i];
    const double y = m[q * rows + i];
    m[p * rows + i] = c * x - s * y;
    m[q * rows + i] = s * x + c * y;
  }
}

// One sweep over every pair of columns of w; false when every pair was orthogonal already.
[[nodiscard]] bool sweep(std::vector<double>& w, std::vector<double>& v, std::size_t rows,
                         std::size_t cols, double tolerance) {
  bool rotated = false;
  for (std::size_t p = 0; p + 1 < cols; ++p) {
    for (std::size_t q = p + 1; q < cols; ++q) {
      double alpha = 0.0;
      double beta = 0.0;
      double gamma = 0.0;
      for (std::size_t i = 0; i < rows; ++i) {
        const double x = w[p * rows + i];
        const double y = w[q * rows + i];
        alpha += x * x;
        beta += y * y;
        gamma += x * y;
      }
      if (!(std::abs(gamma) > tolerance * std::sqrt(alpha) * std::sqrt(beta))) continue;
      // tan of the angle that makes the pair orthogonal, the smaller root of
      // t^2 + 2 zeta t - 1 = 0.
      const double zeta = (beta - alpha) / (2.0 * gamma);
      const double t = std::abs(zeta) > 1e150 ? 0.5 / zeta
                                              : std::copysign(1.0, zeta) /
                                                    (std::abs(zeta) + std::sqrt(1.0 + zeta * zeta));
      const double c = 1.0 / std::sqrt(1.0 + t * t);
      const double s = c * t;
      rotate(w, rows, p, q, c, s);
      rotate(v, cols, p, q, c, s);
      rotated = true;
    }
  }
  return rotated;
}

}  // namespace

double ScaledSvd::reciprocal_condition() const {
  if (singular.empty()) return 1.0;
  const auto [low, high] = std::minmax_element(singular.begin(), singular.end());
  return *high > 0.0 ? *low / *high : 0.0;
}

ScaledSvd scaled_svd(std::span<const double> a, std::size_t rows, std::size_t cols) {
  ScaledSvd svd;
  svd.rows = rows;
  svd.cols = cols;
  const std::span<const double> whole = a.first(rows * cols);
  if (!std::all_of(whole.begin(), whole.end(), [](double x) { return std::isfinite(x); })) {
    svd.finite = false;
    return svd;
  }
  svd.scale.resize(cols);
  std::vector<double> w(whole.begin(), whole.end());
  for (std::size_t k = 0; k < cols; ++k) {
    const double d = column_norm(a, rows, k);
    svd.scale[k] = d;
    if (d == 0.0) continue;
    for (std::size_t i = 0; i < rows; ++i) w[k * rows + i] /= d;
  }
  svd.v.assign(cols * cols, 0.0);
  for (std::size_t k = 0; k < cols; ++k) svd.v[k * cols + k] = 1.0;

  const double tolerance = std::sqrt(static_cast<double>(rows)) * epsilon;
  for (int k = 0; k < most_sweeps && sweep(w, svd.v, rows, cols, tolerance); ++k) {
  }

  svd.singular.resize(cols);
  for (std::size_t k = 0; k < cols; ++k) {
    const double s = column_norm(w, rows, k);
    svd.singular[k] = s;
    for (std::size_t i = 0; i < rows; ++i) w[k * rows + i] = s > 0.0 ? w[k * rows + i] / s : 0.0;
  }
  svd.u = std::move(w);
  return svd;
}

std::vector<double> scaled_solution(const ScaledSvd& svd, std::span<const double> b) {
  const std::size_t rows = svd.rows;
  const std::size_t cols = svd.cols;
  std::vector<double> z(cols, 0.0);
  for (std::size_t k = 0; k < cols; ++k) {
    double dot = 0.0;
    for (std::size_t i = 0; i < rows; ++i) dot += svd.u[k * rows + i] * b[i];
    z[k] = dot / svd.singular[k];
  }
  std::vector<double> y(cols, 0.0);
  for (std::size_t j = 0; j < cols; ++j) {
    double sum = 0.0;
    for (std::size_t k = 0; k < cols; ++k) sum += svd.v[k * cols + j] * z[k];
    y[j] = sum;
  }
  return y;
}

std::vector<double> scaled_inverse_diagonal(const ScaledSvd& svd) {
  const std::size_t cols = svd.cols;
  std::vector<double> c(cols, 0.0);
  for (std::size_t j = 0; j < cols; ++j) {
    double sum = 0.0;
    for (std::size_t k = 0; k < cols; ++k) {
      const double x = svd.v[k * cols + j] / svd.singular[k];
      sum += x * x;
    }
    c[j] = sum;
  }
  return c;
}

}  // namespace rivo
