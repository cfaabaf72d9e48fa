// Residuals y - f (weighted: sqrt(w) (y - f)), the central-difference Jacobian of the residuals,
// and the normal-equation products. Each routine works on its own copy of vars; J and A are
// column-major. The model is evaluated through `model`, which must evaluate the problem's data.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "util/limits.hpp"

namespace rivo {

// r(i) = y(i) - f(i), times sqrt(w(i)) for a weighted problem; vars holds the layout's
// np + nx + nc values. One sweep, so one rebuild of the parser.
void calculate_residuals(const FitProblem& problem, std::span<const double> vars,
                         std::span<double> r, ModelEvaluator& model);

// r as calculate_residuals makes it, returning sum_of_squares(r): for an unweighted problem the
// sum carried along in the same sweep as the values come out.
[[nodiscard]] double calculate_residuals_squares(const FitProblem& problem,
                                                 std::span<const double> vars, std::span<double> r,
                                                 ModelEvaluator& model);

// The step h of the central differences (f(p + h) - f(p - h)) / (2h) at a parameter value p, in
// the units the fit runs in: a relative step with a floor, so that p = 0 still moves.
[[nodiscard]] inline double central_step(double p) { return (std::abs(p) + 1.101e-4) * 1.101e-5; }

// J(i,k) = -(f(p + h) - f(p - h)) / (2h), h = central_step(p), the derivative of the residual
// y - f, times sqrt(w(i)) for a weighted problem; the leading diagonal then nudged away from an
// exact zero. One sweep of central differences: two rebuilds per parameter.
void calculate_jacobian(const FitProblem& problem, std::span<const double> vars,
                        std::span<double> jac, ModelEvaluator& model);

void matrix_multiply_jtj(std::span<const double> jac, std::span<double> a, int ndata, int np);
void matrix_multiply_jtr(std::span<const double> jac, std::span<const double> r,
                         std::span<double> g, int ndata, int np);
// JtJ and Jtr together, in one pass over J: the same sums as the two above.
void normal_equations(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                      std::span<double> g, int ndata, int np);

// Sum of squares from zero in index order.
[[nodiscard]] double sum_of_squares(std::span<const double> v);

// out[j] = -(fplus[j] - fminus[j]) / two_h: a Jacobian column from central differences, two
// points at a time in two-lane arithmetic (each lane the same IEEE operations).
void central_column(std::span<const double> fplus, std::span<const double> fminus, double two_h,
                    double* out);

namespace detail {

// The caller's vars(1 .. np + nx + nc), copied.
struct WorkVars {
  std::array<double, max_vars> w{};
  std::size_t total = 0;
  WorkVars(std::span<const double> vars, const VarsLayout& layout)
      : total(static_cast<std::size_t>(layout.total())) {
    std::copy_n(vars.begin(), total, w.begin());
  }
  [[nodiscard]] std::span<const double> view() const { return {w.data(), total}; }
  [[nodiscard]] std::span<double> span() { return {w.data(), total}; }
};

}  // namespace detail

}  // namespace rivo
