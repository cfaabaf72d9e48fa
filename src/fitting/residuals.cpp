// Residuals and the Jacobian through the model's evaluator, and the normal-equation products JtJ
// and Jtr, summed one term at a time in data order so that every digit is reproducible.
#include "fitting/residuals.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

#include "util/lanes.hpp"

namespace rivo {

namespace {

void require_data(const FitProblem& problem, const ModelEvaluator& model) {
  problem.layout.require_slots();
  require_evaluates(model, problem);
}

[[nodiscard]] std::span<double> rows_of(const FitProblem& problem, std::span<double> r) {
  return r.first(static_cast<std::size_t>(std::max(problem.ndata, 0)));
}

}  // namespace

void calculate_residuals(const FitProblem& problem, std::span<const double> vars,
                         std::span<double> r, ModelEvaluator& model) {
  require_data(problem, model);
  detail::WorkVars work(vars, problem.layout);
  // The whole sweep at once: f into r, then r = y - f.
  const std::span<double> rows = rows_of(problem, r);
  model.values(work.span(), rows);
  if (problem.weighted()) {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = weighted_residual(problem, i, rows[i]);
  } else {
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = problem.y1[i] - rows[i];
  }
}

double calculate_residuals_squares(const FitProblem& problem, std::span<const double> vars,
                                   std::span<double> r, ModelEvaluator& model) {
  const std::span<double> rows = rows_of(problem, r);
  if (problem.weighted()) {
    calculate_residuals(problem, vars, r, model);
    return sum_of_squares(rows);
  }
  require_data(problem, model);
  detail::WorkVars work(vars, problem.layout);
  const double ssr = model.squares(work.span(), problem.y1, rows);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = problem.y1[i] - rows[i];
  return ssr;
}

void calculate_jacobian(const FitProblem& problem, std::span<const double> vars,
                        std::span<double> jac, ModelEvaluator& model) {
  require_data(problem, model);
  const VarsLayout& v = problem.layout;
  detail::WorkVars work(vars, v);
  const int ndata = problem.ndata;
  const auto rows = static_cast<std::size_t>(std::max(ndata, 0));
  const auto np = static_cast<std::size_t>(v.np);
  // Both sides of every point and parameter in one sweep.
  std::array<double, parameter_slots> h{}, plus{}, minus{};
  for (std::size_t k = 0; k < np; ++k) {
    const double p = work.w[k];
    h[k] = central_step(p);
    plus[k] = p + h[k];
    minus[k] = p - h[k];
  }
  model.central(work.span(), std::span(plus).first(np), std::span(minus).first(np),
                [&](std::size_t k, std::size_t first, std::span<const double> fplus,
                    std::span<const double> fminus) {
                  central_column(fplus, fminus, 2.0 * h[k], jac.data() + k * rows + first);
                });
  // The rows of a weighted problem are those of its weighted residuals.
  if (problem.weighted()) {
    for (std::size_t k = 0; k < np; ++k) {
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

// The same sums for two to four parameters, two running sums side by side in the lanes of one
// two-lane vector: each lane adds its own products in row order, as the one-at-a-time loop does.
// A row's values are loaded as A = (J0, J1) and B = (J2, J3) and paired so that every lane holds
// an entry J(i, j) * J(i, k), j <= k, with no lane left idle where the count allows.
struct RowSums {
  Lanes s00_11{}, s02_13{}, s03_12{}, s22_33{}, s01_23{}, g01{}, g23{};
  double s01 = 0.0, s02 = 0.0, s12 = 0.0, s22 = 0.0, g2 = 0.0;
};

template <std::size_t NP, bool with_r>
void normal_pass_lanes(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                       std::span<double> g, std::size_t rows) {
  std::array<const double*, 4> c{};
  for (std::size_t j = 0; j < NP; ++j) c[j] = jac.data() + j * rows;
  RowSums s;
  for (std::size_t i = 0; i < rows; ++i) {
    const Lanes ja = {c[0][i], c[1][i]};
    s.s00_11 += ja * ja;
    if constexpr (NP == 2) {
      s.s01 += ja[0] * ja[1];
    } else if constexpr (NP == 3) {
      const double j2 = c[2][i];
      s.s02_13 += ja * Lanes{j2, j2};                   // (0, 2) and (1, 2)
      s.s01_23 += Lanes{ja[0], j2} * Lanes{ja[1], j2};  // (0, 1) and (2, 2)
    } else {
      const Lanes jb = {c[2][i], c[3][i]};
      s.s02_13 += ja * jb;
      s.s03_12 += ja * Lanes{jb[1], jb[0]};
      s.s22_33 += jb * jb;
      s.s01_23 += Lanes{ja[0], jb[0]} * Lanes{ja[1], jb[1]};
    }
    if constexpr (with_r) {
      const Lanes ri = {r[i], r[i]};
      s.g01 += ja * ri;
      if constexpr (NP == 3) s.g2 += c[2][i] * r[i];
      if constexpr (NP == 4) s.g23 += Lanes{c[2][i], c[3][i]} * ri;
    }
  }
  // Entry (j, k) of the upper triangle and its mirror.
  const auto put = [&](std::size_t j, std::size_t k, double sum) {
    a[k * NP + j] = sum;
    a[j * NP + k] = sum;
  };
  put(0, 0, s.s00_11[0]);
  put(1, 1, s.s00_11[1]);
  if constexpr (NP == 2) {
    put(0, 1, s.s01);
  } else if constexpr (NP == 3) {
    put(0, 2, s.s02_13[0]);
    put(1, 2, s.s02_13[1]);
    put(0, 1, s.s01_23[0]);
    put(2, 2, s.s01_23[1]);
  } else {
    put(0, 2, s.s02_13[0]);
    put(1, 3, s.s02_13[1]);
    put(0, 3, s.s03_12[0]);
    put(1, 2, s.s03_12[1]);
    put(2, 2, s.s22_33[0]);
    put(3, 3, s.s22_33[1]);
    put(0, 1, s.s01_23[0]);
    put(2, 3, s.s01_23[1]);
  }
  if constexpr (with_r) {
    g[0] = s.g01[0];
    g[1] = s.g01[1];
    if constexpr (NP == 3) g[2] = s.g2;
    if constexpr (NP == 4) {
      g[2] = s.g23[0];
      g[3] = s.g23[1];
    }
  }
}

template <std::size_t NP>
void normal_pass_lanes(std::span<const double> jac, std::span<const double> r, std::span<double> a,
                       std::span<double> g, std::size_t rows) {
  if (r.empty()) return normal_pass_lanes<NP, false>(jac, r, a, g, rows);
  normal_pass_lanes<NP, true>(jac, r, a, g, rows);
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
