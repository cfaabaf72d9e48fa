// Residuals and the Jacobian through the program's model function, and the normal-equation
// products JtJ and Jtr, summed one term at a time in data order so that every digit is
// reproducible.
#include "fitting/residuals.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "util/lanes.hpp"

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

void central_column(std::span<const double> fplus, std::span<const double> fminus, double two_h,
                    double* out) {
  const Lanes h = {two_h, two_h};
  std::size_t j = 0;
  for (; j + 2 <= fplus.size(); j += 2) {
    store_lanes(out + j, -(load_lanes(fplus.data() + j) - load_lanes(fminus.data() + j)) / h);
  }
  for (; j < fplus.size(); ++j) out[j] = -(fplus[j] - fminus[j]) / two_h;
}

namespace {

// One pass over the rows of J for the normal equations: each entry of JtJ's upper triangle (and
// of Jtr when r is given) is its own running sum from 0, adding the rows in order, so every sum
// is the one a separate loop would give; the pass only keeps them side by side. The lower
// triangle is the upper one's mirror: J(i,j) * J(i,k) equals J(i,k) * J(i,j) exactly.
void normal_pass(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                 std::span<double> g, std::size_t rows, std::size_t np) {
  const std::size_t n = np;
  std::array<double, parameter_slots*(parameter_slots + 1) / 2> sums{};
  std::array<double, parameter_slots> rsums{};
  std::array<const double*, parameter_slots> column{};
  for (std::size_t j = 0; j < n; ++j) column[j] = jac.data() + j * rows;
  const bool with_r = !r.empty();
  for (std::size_t i = 0; i < rows; ++i) {
    std::array<double, parameter_slots> v;
    for (std::size_t j = 0; j < n; ++j) v[j] = column[j][i];
    std::size_t pair = 0;
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t j = 0; j <= k; ++j) sums[pair++] += v[j] * v[k];
    }
    if (with_r) {
      for (std::size_t j = 0; j < n; ++j) rsums[j] += v[j] * r[i];
    }
  }
  std::size_t pair = 0;
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j <= k; ++j) {
      a[k * n + j] = sums[pair];
      a[j * n + k] = sums[pair];
      ++pair;
    }
  }
  if (with_r) {
    for (std::size_t j = 0; j < n; ++j) g[j] = rsums[j];
  }
}

// The same sums for a fixed count, two running sums side by side in the lanes of one two-lane
// vector: each lane adds its own products in row order, as the one-at-a-time loop does. The
// loops are written out at compile time, so the sums stay in registers.
// Entry p of JtJ's upper triangle is J(i, j) * J(i, k) with (j, k) = upper_entry<NP>[p], k-major;
// a lane left over multiplies column 0 by itself and is dropped.
template <std::size_t NP>
constexpr auto upper_entry = [] {
  constexpr std::size_t pairs = NP * (NP + 1) / 2;
  std::array<std::array<std::size_t, 2>, pairs + pairs % 2> t{};
  std::size_t p = 0;
  for (std::size_t k = 0; k < NP; ++k) {
    for (std::size_t j = 0; j <= k; ++j) t[p++] = {j, k};
  }
  return t;
}();

template <std::size_t NP, std::size_t... Q>
void add_products(const std::array<const double*, NP>& column, std::size_t i,
                  std::array<Lanes, sizeof...(Q)>& sums, std::index_sequence<Q...>) {
  constexpr auto& e = upper_entry<NP>;
  ((sums[Q] += Lanes{column[e[2 * Q][0]][i], column[e[2 * Q + 1][0]][i]} *
               Lanes{column[e[2 * Q][1]][i], column[e[2 * Q + 1][1]][i]}),
   ...);
}

template <std::size_t NP, std::size_t... Q>
void add_gradient(const std::array<const double*, NP>& column, std::size_t i, double ri,
                  std::array<Lanes, sizeof...(Q)>& rsums, std::index_sequence<Q...>) {
  const Lanes r = {ri, ri};
  ((rsums[Q] += Lanes{column[2 * Q][i], column[std::min(2 * Q + 1, NP - 1)][i]} * r), ...);
}

template <std::size_t NP>
void normal_pass_lanes(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                       std::span<double> g, std::size_t rows) {
  constexpr std::size_t pairs = NP * (NP + 1) / 2;
  constexpr std::size_t vectors = (pairs + 1) / 2;
  constexpr std::size_t rvectors = (NP + 1) / 2;
  std::array<const double*, NP> column{};
  for (std::size_t j = 0; j < NP; ++j) column[j] = jac.data() + j * rows;
  std::array<Lanes, vectors> sums{};
  std::array<Lanes, rvectors> rsums{};
  if (r.empty()) {
    for (std::size_t i = 0; i < rows; ++i) {
      add_products<NP>(column, i, sums, std::make_index_sequence<vectors>{});
    }
  } else {
    for (std::size_t i = 0; i < rows; ++i) {
      add_products<NP>(column, i, sums, std::make_index_sequence<vectors>{});
      add_gradient<NP>(column, i, r[i], rsums, std::make_index_sequence<rvectors>{});
    }
  }
  for (std::size_t p = 0; p < pairs; ++p) {
    const auto [j, k] = upper_entry<NP>[p];
    const double sum = sums[p / 2][p % 2];
    a[k * NP + j] = sum;
    a[j * NP + k] = sum;
  }
  if (!r.empty()) {
    for (std::size_t j = 0; j < NP; ++j) g[j] = rsums[j / 2][j % 2];
  }
}

void normal_sums(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                 std::span<double> g, int ndata, int np) {
  const auto rows = static_cast<std::size_t>(std::max(ndata, 0));
  const auto n = static_cast<std::size_t>(std::max(np, 0));
  if (n > static_cast<std::size_t>(parameter_slots)) {
    throw std::length_error("normal equations: more parameters than slots");
  }
  // The common counts get loops of fixed length, which the compiler unrolls.
  switch (n) {
    case 2:
      return normal_pass_lanes<2>(jac, r, a, g, rows);
    case 3:
      return normal_pass_lanes<3>(jac, r, a, g, rows);
    case 4:
      return normal_pass_lanes<4>(jac, r, a, g, rows);
    default:
      return normal_pass(jac, r, a, g, rows, n);
  }
}

}  // namespace

void matrix_multiply_jtj(std::span<const double> jac, std::span<double> a, int ndata, int np) {
  normal_sums(jac, {}, a, {}, ndata, np);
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

void normal_equations(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                      std::span<double> g, int ndata, int np) {
  normal_sums(jac, r, a, g, ndata, np);
}

}  // namespace rivo
