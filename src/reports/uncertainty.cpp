// Parameter uncertainty at the final parameters: the linearised normal matrix of the free
// parameters is inverted in place, and its diagonal gives the standard errors, its scaled entries
// the correlation matrix. Nothing is kept between calls.
#include "reports/uncertainty.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>

#include "fitting/residuals.hpp"
#include "util/layout.hpp"
#include "util/math_functions.hpp"
#include "util/text.hpp"

namespace rivo {

namespace {

// A floor, not the machine epsilon: the double nearest to the decimal 2.22e-16.
constexpr double kFloor = 2.22e-16;
constexpr double kAbortSe = 99999.999999;
constexpr double kAbortCi = 99999.9999;

// Keeps a value away from zero without changing its sign (negative zero stays negative).
[[nodiscard]] double floored(double x) {
  return std::fabs(x) < kFloor ? std::copysign(kFloor, x) : x;
}

// Column-major n x n matrix addressed 1-based.
class Square {
 public:
  Square(std::span<double> a, int n) : a_(a), n_(n) {}
  double& operator()(int i, int j) {
    return a_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n_];
  }

 private:
  std::span<double> a_;
  std::size_t n_;
};

// Row index >= k with the largest |W(i,k)|; the first of equal maxima wins and NaN entries
// drop out (row k when every candidate is NaN).
[[nodiscard]] int pivot_row(Square& w, int k, int n) {
  int best = 0;
  double best_value = 0.0;
  for (int i = k; i <= n; ++i) {
    const double v = std::fabs(w(i, k));
    if (std::isnan(v)) continue;
    if (best == 0 || v > best_value) {
      best = i;
      best_value = v;
    }
  }
  return best == 0 ? k : best;
}

Uncertainty abort_values(int np, std::string jacobian_printed) {
  Uncertainty result;
  result.se.assign(static_cast<std::size_t>(np), kAbortSe);
  result.ci.assign(static_cast<std::size_t>(np), kAbortCi);
  result.aborted = true;
  result.jacobian_printed = std::move(jacobian_printed);
  return result;
}

}  // namespace

int lumatinv(std::span<double> a, int n) {
  if (n < 1) return 0;  // an empty matrix is its own inverse
  std::vector<double> work(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n) * n);
  std::vector<int> pivots(static_cast<std::size_t>(n));
  std::vector<double> column(static_cast<std::size_t>(n) + 1);
  Square w(work, n);
  auto p = [&pivots](int k) -> int& { return pivots[static_cast<std::size_t>(k - 1)]; };

  // Factor: P A = L U with the multipliers stored negated below the diagonal.
  for (int k = 1; k <= n - 1; ++k) {
    const int l = pivot_row(w, k, n);
    p(k) = l;
    if (w(l, k) == 0.0) return k;
    if (l != k) std::swap(w(l, k), w(k, k));
    for (int i = k + 1; i <= n; ++i) w(i, k) = -(w(i, k) / w(k, k));
    for (int j = k + 1; j <= n; ++j) {
      const double t = w(l, j);
      if (l != k) std::swap(w(l, j), w(k, j));
      for (int i = k + 1; i <= n; ++i) w(i, j) = w(i, j) + t * w(i, k);
    }
  }
  p(n) = n;
  if (w(n, n) == 0.0) return n;

  // Invert U in place.
  for (int k = 1; k <= n; ++k) {
    w(k, k) = 1.0 / w(k, k);
    const double scale = -w(k, k);
    for (int i = 1; i <= k - 1; ++i) w(i, k) = w(i, k) * scale;
    for (int j = k + 1; j <= n; ++j) {
      const double t = w(k, j);
      w(k, j) = 0.0;
      for (int i = 1; i <= k; ++i) w(i, j) = w(i, j) + t * w(i, k);
    }
  }

  // Multiply by the inverse of L, undoing the row exchanges as column exchanges.
  for (int k = n - 1; k >= 1; --k) {
    for (int i = k + 1; i <= n; ++i) {
      column[static_cast<std::size_t>(i)] = w(i, k);
      w(i, k) = 0.0;
    }
    for (int j = k + 1; j <= n; ++j) {
      const double t = column[static_cast<std::size_t>(j)];
      for (int i = 1; i <= n; ++i) w(i, k) = w(i, k) + t * w(i, j);
    }
    const int l = p(k);
    if (l != k) {
      for (int i = 1; i <= n; ++i) std::swap(w(i, k), w(i, l));
    }
  }

  std::copy(work.begin(), work.end(), a.begin());
  return 0;
}

double t2t95(int dof) {
  // Two-sided 95% points of Student's t for 1..20 degrees of freedom, to three decimals.
  static constexpr std::array<double, 20> table = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                                                   2.306,  2.262, 2.228, 2.201, 2.179, 2.160, 2.145,
                                                   2.131,  2.120, 2.110, 2.101, 2.093, 2.086};
  // ln(2.086/2.045)/10 and ln(2.045/2.000)/30: the bands meet the table at 20, 30 and 60.
  constexpr double rate_20_30 = 0.0019850567083815607;
  constexpr double rate_30_60 = 0.0007416869644939928;
  // Fewer than one degree of freedom never reaches here from the report; it takes the value of 1.
  if (dof <= 20) return table[static_cast<std::size_t>(std::max(dof, 1) - 1)];
  if (dof <= 29) return 2.086 * math::exp(-static_cast<double>(dof - 20) * rate_20_30);
  if (dof <= 59) return 2.045 * math::exp(-static_cast<double>(dof - 30) * rate_30_60);
  if (dof <= 999) return 1.96 + 0.04 * math::exp(-static_cast<double>(dof - 60) / 100.0);
  return 1.96;
}

bool is_correlation(double r) { return std::fabs(r) <= 1.0 + 1e-12; }

void corrprint(std::ostream& out, int n, std::span<const double> r, std::string_view title,
               std::string_view improper, std::span<const std::string> labels) {
  static const Layout title_layout("1X,A,1X,A");
  // I0 shows P(10) as it is; P(1) ... P(9) print as with a one-digit field.
  static const Layout row_layout("3X,A,I0,A,1X,10(5X,D10.4)");
  static const Layout text_row_layout("3X,A,I0,A,1X,A");
  static const Layout closing("/");
  constexpr std::size_t cell_width = 15;  // 5X,D10.4
  write_layout(out, title_layout, {trimmed(title), "MATRIX:"});
  std::size_t label_width = 0;
  for (const std::string& l : labels) label_width = std::max(label_width, l.size());
  const auto dim = static_cast<std::size_t>(n);
  for (int i = 1; i <= n; ++i) {
    const auto count = static_cast<std::size_t>(i);
    const auto entry = [&](std::size_t j) { return r[count - 1 + j * dim]; };
    bool proper = true;
    const auto shown = [&](std::size_t j) {
      return is_correlation(entry(j)) || std::isnan(entry(j));
    };
    for (std::size_t j = 0; j < count; ++j) proper = proper && shown(j);
    if (!labels.empty()) {
      std::string row = "   " + padded(labels[count - 1], label_width) + ' ';
      for (std::size_t j = 0; j < count; ++j) {
        const std::string cell =
            (improper.empty() || shown(j)) ? format_e(entry(j), 10, 4, 'D') : std::string(improper);
        row.append(cell_width - std::min(cell.size(), cell_width - 1), ' ');
        row += cell;
      }
      out << row << '\n';
      continue;
    }
    if (improper.empty() || proper) {
      std::vector<Value> values{"P(", i, ")"};
      for (std::size_t j = 0; j < count; ++j) values.emplace_back(entry(j));
      write_layout(out, row_layout, values);
      continue;
    }
    std::string cells;
    for (std::size_t j = 0; j < count; ++j) {
      const std::string cell = shown(j) ? format_e(entry(j), 10, 4, 'D') : std::string(improper);
      cells.append(cell_width - std::min(cell.size(), cell_width - 1), ' ');
      cells += cell;
    }
    write_layout(out, text_row_layout, {"P(", i, ")", cells});
  }
  write_layout(out, closing, std::span<const Value>{});
}

namespace {

// A = JtJ of the free columns of the column-major Jacobian `jac` (`rows` rows), column-major,
// each entry summed in row order.
[[nodiscard]] std::vector<double> normal_matrix(const std::vector<double>& jac, std::size_t rows,
                                                const std::vector<std::size_t>& free) {
  const std::size_t nfree = free.size();
  std::vector<double> c(nfree * nfree);
  for (std::size_t k = 0; k < nfree; ++k) {
    for (std::size_t l = 0; l < nfree; ++l) {
      double sum = 0.0;
      for (std::size_t i = 0; i < rows; ++i) {
        sum += jac[i + free[k] * rows] * jac[i + free[l] * rows];
      }
      c[k + l * nfree] = sum;
    }
  }
  return c;
}

// The standard errors' factors sqrt(|C(k,k)|) of the normal matrix of the free columns
// without its floors; nothing when it is singular.
[[nodiscard]] std::optional<std::vector<double>> unfloored_factors(
    const std::vector<double>& jac, std::size_t rows, const std::vector<std::size_t>& free) {
  const std::size_t nfree = free.size();
  std::vector<double> c = normal_matrix(jac, rows, free);
  if (nfree > 0 && lumatinv(c, static_cast<int>(nfree)) != 0) return std::nullopt;
  std::vector<double> s(nfree);
  for (std::size_t k = 0; k < nfree; ++k) s[k] = std::sqrt(std::fabs(c[k + k * nfree]));
  return s;
}

// The floors' effect on the standard errors (see Uncertainty::floor_effect).
[[nodiscard]] double floor_effect(const std::vector<double>& jac, std::size_t rows,
                                  const std::vector<std::size_t>& free,
                                  std::span<const double> floored_factors, double ss,
                                  double unfloored_ss) {
  const std::optional<std::vector<double>> s0 = unfloored_factors(jac, rows, free);
  if (!s0) return std::numeric_limits<double>::infinity();
  const double ratio = std::sqrt(ss / unfloored_ss);
  double worst = 0.0;
  for (std::size_t k = 0; k < free.size(); ++k) {
    const double se = floored_factors[k] * ratio;
    const double se0 = (*s0)[k];
    const double change = std::fabs(se - se0) / se0;
    if (!(change <= worst)) worst = change;
  }
  return worst;
}

}  // namespace

Uncertainty stderrpar(FitProblem& problem, ModelEvaluator& model) {
  const int ndata = problem.ndata;
  const int np = problem.layout.np;
  const MaskBounds& bounds = problem.bounds;
  const int unmasked = bounds.unmasked;
  const std::span<double> vars = problem.vars;
  const int dof = std::max(ndata - unmasked, 1);
  const auto rows = static_cast<std::size_t>(ndata);
  const auto nfree = static_cast<std::size_t>(unmasked);

  std::vector<double> jac(rows * static_cast<std::size_t>(np));
  calculate_jacobian(problem, vars, jac, model);
  std::string jacobian_printed = model.take_printed();

  // The free columns, in parameter order; free[k] is the parameter of free column k.
  std::vector<std::size_t> free;
  for (std::size_t j = 0; j < static_cast<std::size_t>(np); ++j) {
    if (bounds.pmask[j] != 0) free.push_back(j);
  }

  // A, the normal matrix of the free columns, floored; it is inverted in place into C.
  std::vector<double> c = normal_matrix(jac, rows, free);
  for (double& v : c) v = floored(v);
  if (unmasked > 0 && lumatinv(c, unmasked) != 0) {
    return abort_values(np, std::move(jacobian_printed));
  }
  for (double& v : c) v = floored(v);

  std::vector<double> s(nfree);
  for (std::size_t k = 0; k < nfree; ++k) s[k] = std::sqrt(std::fabs(c[k + k * nfree]));
  Uncertainty result;
  result.correlation.resize(nfree * nfree);
  for (std::size_t i = 0; i < nfree; ++i) {
    for (std::size_t j = 0; j < nfree; ++j) {
      result.correlation[i + j * nfree] = c[j + i * nfree] / s[j] / s[i];
    }
  }

  result.jacobian_printed = std::move(jacobian_printed);

  // Starting above zero keeps a perfect fit's standard errors finite and non-zero.
  double ss = kFloor;
  double unfloored_ss = 0.0;
  std::vector<double> f(rows);
  model.values(vars, f);
  result.residuals_printed = model.take_printed();
  for (std::size_t i = 0; i < rows; ++i) {
    const double e = weighted_residual(problem, i, f[i]);
    ss += e * e;
    unfloored_ss += e * e;
  }
  result.floor_effect = floor_effect(jac, rows, free, s, ss, unfloored_ss);

  const double sigma = std::sqrt(ss / static_cast<double>(dof));
  const double t = t2t95(dof);
  result.se.assign(static_cast<std::size_t>(np), 0.0);
  result.ci.assign(static_cast<std::size_t>(np), 0.0);
  for (std::size_t k = 0; k < nfree; ++k) {
    result.se[free[k]] = sigma * s[k];
    result.ci[free[k]] = result.se[free[k]] * t;
  }
  return result;
}

namespace {

// The rows' labels of the correlation matrix, which covers the free parameters: none (P(1),
// P(2), ... numbering the free parameters, as the interactive program prints them) unless the
// parameters have names, when each row names its own parameter.
[[nodiscard]] std::vector<std::string> correlation_labels(const FitProblem& problem) {
  std::vector<std::string> labels;
  if (problem.labels.empty()) return labels;
  const MaskBounds& b = problem.bounds;
  for (std::size_t j = 0; j < b.pmask.size() && j < static_cast<std::size_t>(problem.layout.np);
       ++j) {
    if (b.pmask[j] == 0) continue;
    labels.push_back(j < problem.labels.size() ? printable(problem.labels[j])
                                               : "P" + std::to_string(j + 1));
  }
  return labels;
}

}  // namespace

void print_uncertainty(std::ostream& out, const FitProblem& problem, const Uncertainty& u,
                       std::string_view withheld, std::string_view improper) {
  out << u.jacobian_printed;
  if (u.aborted) {
    static const std::string message =
        " *** " + padded("MATRIX INVERSION: Matrix Inversion Error!", 50) + "...Analysis Aborted!";
    write_free(out, {message});
    write_free(out);
    return;
  }
  static const Layout masked_layout("/1X,A,1X,I2/");
  static const Layout model_layout("1X,A,1X,A/");
  write_layout(out, masked_layout, {"Number of masked parameters:", problem.bounds.masked});
  write_layout(out, model_layout, {"Model:", trimmed(problem.eqn)});
  if (withheld.empty()) {
    corrprint(out, problem.bounds.unmasked, u.correlation, "Correlation", improper,
              correlation_labels(problem));
  } else {
    static const Layout title_layout("1X,A,1X,A/");
    write_layout(out, title_layout, {"Correlation MATRIX:", withheld});
  }
  out << u.residuals_printed;
}

std::vector<double> covariance(const Uncertainty& uncertainty, std::span<const int> pmask) {
  std::vector<double> se;
  for (std::size_t j = 0; j < pmask.size() && j < uncertainty.se.size(); ++j) {
    if (pmask[j] != 0) se.push_back(uncertainty.se[j]);
  }
  const std::size_t n = se.size();
  if (uncertainty.aborted || uncertainty.correlation.size() != n * n) return {};
  std::vector<double> c(n * n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      c[i + j * n] = se[i] * se[j] * uncertainty.correlation[i + j * n];
    }
  }
  return c;
}

}  // namespace rivo
