// Residuals y - f, the central-difference Jacobian of the residuals, and the normal-equation
// products. Each routine works on its own copy of vars; J and A are column-major.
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

#include "fitting/model_function.hpp"

namespace rivo {

// Data columns of a fit; only the first nx X columns are used.
struct DataColumns {
  std::span<const double> x1, x2, x3, y;
};

void calculate_residuals(const DataColumns& data, std::span<const double> vars, std::span<double> r,
                         int ndata, int np, int nx, int nc, std::string& eqn, ModelFunction& model);

void calculate_jacobian(const DataColumns& data, std::span<const double> vars,
                        std::span<double> jac, int ndata, int np, int nx, int nc, std::string& eqn,
                        ModelFunction& model);

void matrix_multiply_jtj(std::span<const double> jac, std::span<double> a, int ndata, int np);
void matrix_multiply_jtr(std::span<const double> jac, std::span<const double> r,
                         std::span<double> g, int ndata, int np);

// The X values of data point i (0-based) into their slots of an evaluation vector, after the np
// parameters; slots of X columns the model does not have keep their values.
inline void set_point(const DataColumns& data, std::size_t i, int np, int nx, std::span<double> w) {
  const auto base = static_cast<std::size_t>(np);
  w[base] = data.x1[i];
  if (nx >= 2) w[base + 1] = data.x2[i];
  if (nx == 3) w[base + 2] = data.x3[i];
}

// ---- Any model with func's signature -------------------------------------------------------

// Parameter slots, X columns and constants of the evaluation vector.
inline constexpr int max_parameters = 10;
inline constexpr int max_x_columns = 3;
inline constexpr int max_constants = 3;
inline constexpr int max_vars = max_parameters + max_x_columns + max_constants;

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

// The working copy of vars lives on the stack, so the counts must fit its slots.
inline void require_counts(int np, int nx, int nc) {
  if (np < 0 || np > max_parameters || nx < 1 || nx > max_x_columns || nc < 0 ||
      nc > max_constants) {
    throw std::length_error("evaluation vector counts out of range");
  }
}

// The caller's vars(1 .. np + nx + nc), copied.
struct WorkVars {
  std::array<double, max_vars> w{};
  std::size_t total = 0;
  WorkVars(std::span<const double> vars, int np, int nx, int nc)
      : total(static_cast<std::size_t>(np + nx + nc)) {
    std::copy_n(vars.begin(), total, w.begin());
  }
  [[nodiscard]] std::span<const double> view() const { return {w.data(), total}; }
};

}  // namespace detail

// r(i) = y(i) - f(i). The parser is rebuilt once, at the first point.
template <ModelCallable M>
void calculate_residuals(const DataColumns& data, std::span<const double> vars, std::span<double> r,
                         int ndata, int np, int nx, int nc, std::string& eqn, M& model) {
  detail::require_counts(np, nx, nc);
  detail::WorkVars work(vars, np, nx, nc);
  int iflag = 1;
  for (int i = 0; i < ndata; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    set_point(data, ui, np, nx, work.w);
    const double f = model(iflag, nc, np, nx, eqn, work.view());
    r[ui] = data.y[ui] - f;
    iflag = i + 2;
  }
}

// J(i,k) = -(f(p + h) - f(p - h)) / (2h), the derivative of the residual y - f. Both
// evaluations of a column's first point rebuild the parser.
template <ModelCallable M>
void calculate_jacobian(const DataColumns& data, std::span<const double> vars,
                        std::span<double> jac, int ndata, int np, int nx, int nc, std::string& eqn,
                        M& model) {
  detail::require_counts(np, nx, nc);
  detail::WorkVars work(vars, np, nx, nc);
  const auto rows = static_cast<std::size_t>(std::max(ndata, 0));
  for (int k = 0; k < np; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    const double p = work.w[uk];
    const double h = (std::abs(p) + 1.101e-4) * 1.101e-5;
    int iflag = 1;
    for (int i = 0; i < ndata; ++i) {
      const auto ui = static_cast<std::size_t>(i);
      set_point(data, ui, np, nx, work.w);
      work.w[uk] = p + h;
      const double fplus = model(iflag, nc, np, nx, eqn, work.view());
      work.w[uk] = p - h;
      const double fminus = model(iflag, nc, np, nx, eqn, work.view());
      work.w[uk] = p;
      jac[uk * rows + ui] = -(fplus - fminus) / (2.0 * h);
      iflag = i + 2;
    }
  }
  // Keeps the leading diagonal away from an exact zero. Only entries that exist are touched:
  // with fewer data points than parameters J has fewer rows than columns.
  const int diagonal = std::min(np, ndata);
  for (int d = 0; d < diagonal; ++d) {
    double& jdd = jac[static_cast<std::size_t>(d) * rows + static_cast<std::size_t>(d)];
    jdd = jdd * 1.0000000000000002 + 2.22e-16;
  }
}

}  // namespace rivo
