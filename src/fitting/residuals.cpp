// Residuals and the Jacobian through the program's model function, and the normal-equation
// products JtJ and Jtr, summed one term at a time in data order so that every digit is
// reproducible.
#include "fitting/residuals.hpp"

#include <cstddef>

namespace rivo {

void calculate_residuals(FitProblem& problem, std::span<const double> vars, std::span<double> r,
                         ModelFunction& model) {
  FuncCall call{model};
  calculate_residuals(problem, vars, r, call);
}

void calculate_jacobian(FitProblem& problem, std::span<const double> vars, std::span<double> jac,
                        ModelFunction& model) {
  FuncCall call{model};
  calculate_jacobian(problem, vars, jac, call);
}

double sum_of_squares(std::span<const double> v) {
  double sum = 0.0;
  for (const double x : v) sum += x * x;
  return sum;
}

void matrix_multiply_jtj(std::span<const double> jac, std::span<double> a, int ndata, int np) {
  const auto rows = static_cast<std::size_t>(ndata);
  const auto cols = static_cast<std::size_t>(np);
  for (std::size_t k = 0; k < cols; ++k) {
    for (std::size_t j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (std::size_t i = 0; i < rows; ++i) sum += jac[j * rows + i] * jac[k * rows + i];
      a[k * cols + j] = sum;
    }
  }
}

void matrix_multiply_jtr(std::span<const double> jac, std::span<const double> r,
                         std::span<double> g, int ndata, int np) {
  const auto rows = static_cast<std::size_t>(ndata);
  const auto cols = static_cast<std::size_t>(np);
  for (std::size_t j = 0; j < cols; ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < rows; ++i) sum += jac[j * rows + i] * r[i];
    g[j] = sum;
  }
}

}  // namespace rivo
