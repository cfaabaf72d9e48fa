// Residuals y - f (weighted: sqrt(w) (y - f)), the central-difference Jacobian of the residuals,
// and the normal-equation products. Each routine works on its own copy of vars; J and A are
// column-major.
//
// The model-dependent routines are written once for any callable with the signature of
// ModelFunction::func, so that a hand-written model can stand in for the parser (the benchmark
// compares the two); the program itself always goes through the ModelFunction overloads.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"
#include "util/limits.hpp"

namespace rivo {

// vars holds the layout's np + nx + nc values; the problem's equation may be written back by
// func (always with the text it already holds).
void calculate_residuals(FitProblem& problem, std::span<const double> vars, std::span<double> r,
                         ModelFunction& model);

void calculate_jacobian(FitProblem& problem, std::span<const double> vars, std::span<double> jac,
                        ModelFunction& model);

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

// The step h of the central differences (f(p + h) - f(p - h)) / (2h) at a parameter value p,
// in the units the fit runs in.
[[nodiscard]] inline double central_difference_step(double p) {
  return (std::abs(p) + 1.101e-4) * 1.101e-5;
}

// ---- Any model with func's signature -------------------------------------------------------

// model(iflag, nc, np, nx, eqn, vars) -> the model value, as ModelFunction::func.
template <class M>
concept ModelCallable = requires(M& m, int i, std::string& eqn, std::span<const double> v) {
  { m(i, i, i, i, eqn, v) } -> std::convertible_to<double>;
};

// ModelFunction::func as a callable: the production path of every generic routine.
// Every sweep of the generic routines starts with a rebuild (iflag 1) and hands in the same text
// unchanged to every later call, so their cached calls need not restore the text.
struct FuncCall {
  ModelFunction& model;
  double operator()(int iflag, int nc, int np, int nx, std::string& eqn,
                    std::span<const double> vars) const {
    if (iflag == 1) return model.func(iflag, nc, np, nx, eqn, vars);
    return model.func_same_text(nc, np, nx, vars);
  }
};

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

// The problem's first nx X columns, as the model function's sweeps take them.
struct XColumns {
  std::array<std::span<const double>, max_x_columns> all;
  std::size_t nx = 0;
  explicit XColumns(const FitProblem& problem)
      : all{problem.x1, problem.x2, problem.x3}, nx(static_cast<std::size_t>(problem.layout.nx)) {}
  [[nodiscard]] std::span<const std::span<const double>> view() const { return {all.data(), nx}; }
};

// r(i) = y(i) - f(i), times sqrt(w(i)) for a weighted problem. The parser is rebuilt once, at the
// first point.
template <ModelCallable M>
void calculate_residuals(FitProblem& problem, std::span<const double> vars, std::span<double> r,
                         M& model) {
  const VarsLayout& v = problem.layout;
  v.require_slots();
  detail::WorkVars work(vars, v);
  if constexpr (std::is_same_v<M, FuncCall>) {
    // The whole sweep at once: f into r, then r = y - f.
    const std::span<double> rows = r.first(static_cast<std::size_t>(std::max(problem.ndata, 0)));
    model.model.sweep(v.nc, v.np, v.nx, problem.eqn, work.span(), XColumns(problem).view(), rows);
    if (problem.weighted()) {
      for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = weighted_residual(problem, i, rows[i]);
    } else {
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = problem.y1[i] - rows[i];
    }
    return;
  }
  int iflag = 1;
  for (int i = 0; i < problem.ndata; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    set_point(problem, ui, work.w);
    const double f = model(iflag, v.nc, v.np, v.nx, problem.eqn, work.view());
    r[ui] = weighted_residual(problem, ui, f);
    iflag = i + 2;
  }
}

// r as calculate_residuals makes it, returning sum_of_squares(r): for the model function and an
// unweighted problem in the same sweep, the sum carried along as the values come out.
template <ModelCallable M>
double calculate_residuals_squares(FitProblem& problem, std::span<const double> vars,
                                   std::span<double> r, M& model) {
  const std::span<double> rows = r.first(static_cast<std::size_t>(std::max(problem.ndata, 0)));
  if constexpr (std::is_same_v<M, FuncCall>) {
    if (!problem.weighted()) {
      const VarsLayout& v = problem.layout;
      v.require_slots();
      detail::WorkVars work(vars, v);
      const double ssr = model.model.sweep_squares(v.nc, v.np, v.nx, problem.eqn, work.span(),
                                                   XColumns(problem).view(), problem.y1, rows);
      for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = problem.y1[i] - rows[i];
      return ssr;
    }
  }
  calculate_residuals(problem, vars, r, model);
  return sum_of_squares(rows);
}

// J(i,k) = -(f(p + h) - f(p - h)) / (2h), the derivative of the residual y - f, times sqrt(w(i))
// for a weighted problem. Both evaluations of a column's first point rebuild the parser.
template <ModelCallable M>
void calculate_jacobian(FitProblem& problem, std::span<const double> vars, std::span<double> jac,
                        M& model) {
  const VarsLayout& v = problem.layout;
  v.require_slots();
  detail::WorkVars work(vars, v);
  const int ndata = problem.ndata;
  const auto rows = static_cast<std::size_t>(std::max(ndata, 0));
  if constexpr (std::is_same_v<M, FuncCall>) {
    // Both evaluations of every point and parameter in one sweep; the steps as below.
    std::array<double, parameter_slots> h{}, plus{}, minus{};
    for (std::size_t k = 0; k < static_cast<std::size_t>(v.np); ++k) {
      const double p = work.w[k];
      h[k] = central_difference_step(p);
      plus[k] = p + h[k];
      minus[k] = p - h[k];
    }
    model.model.central_sweep(
        v.nc, v.np, v.nx, problem.eqn, work.span(), XColumns(problem).view(), rows, plus, minus,
        [&](std::size_t k, std::size_t first, std::span<const double> fplus,
            std::span<const double> fminus) {
          central_column(fplus, fminus, 2.0 * h[k], jac.data() + k * rows + first);
        });
  } else {
    for (int k = 0; k < v.np; ++k) {
      const auto uk = static_cast<std::size_t>(k);
      const double p = work.w[uk];
      const double h = central_difference_step(p);
      int iflag = 1;
      for (int i = 0; i < ndata; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        set_point(problem, ui, work.w);
        work.w[uk] = p + h;
        const double fplus = model(iflag, v.nc, v.np, v.nx, problem.eqn, work.view());
        work.w[uk] = p - h;
        const double fminus = model(iflag, v.nc, v.np, v.nx, problem.eqn, work.view());
        work.w[uk] = p;
        jac[uk * rows + ui] = -(fplus - fminus) / (2.0 * h);
        iflag = i + 2;
      }
    }
  }
  // The rows of a weighted problem are those of its weighted residuals.
  if (problem.weighted()) {
    for (std::size_t k = 0; k < static_cast<std::size_t>(v.np); ++k) {
      double* column = jac.data() + k * rows;
      for (std::size_t i = 0; i < rows; ++i) column[i] = column[i] * std::sqrt(problem.weights[i]);
    }
  }
  // Keeps the leading diagonal away from an exact zero. Only entries that exist are touched:
  // with fewer data points than parameters J has fewer rows than columns.
  const int diagonal = std::min(v.np, ndata);
  for (int d = 0; d < diagonal; ++d) {
    double& jdd = jac[static_cast<std::size_t>(d) * rows + static_cast<std::size_t>(d)];
    jdd = jdd * 1.0000000000000002 + 2.22e-16;
  }
}

}  // namespace rivo
