// An independent least-squares fit for the validation: the catalogue models written out with
// their analytic derivatives, and a plain Levenberg-Marquardt iteration without bounds or finite
// differences that runs until the double-precision sum of squares stops falling. It shares no
// code with the program, so the optimum it finds is a second opinion on the program's.
#pragma once

#include <cmath>
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

#include "validation/reference_data.hpp"

namespace rivo::validation {

using Params = std::vector<double>;

// f(p, x1, x2) and its gradient with respect to p.
struct Model {
  std::function<double(const Params&, double, double)> f;
  std::function<void(const Params&, double, double, std::span<double>)> gradient;
};

// Km, Vmax: Vmax S / (Km + S).
inline Model michaelis_menten() {
  return {[](const Params& p, double s, double) { return p[1] * s / (p[0] + s); },
          [](const Params& p, double s, double, std::span<double> g) {
            const double d = p[0] + s;
            g[0] = -p[1] * s / (d * d);
            g[1] = s / d;
          }};
}

// IC50, Vmax, n: Vmax S^n / (S^n + IC50^n).
inline Model hill() {
  return {[](const Params& p, double s, double) {
            const double u = std::pow(s, p[2]);
            return p[1] * u / (u + std::pow(p[0], p[2]));
          },
          [](const Params& p, double s, double, std::span<double> g) {
            const double u = std::pow(s, p[2]);
            const double w = std::pow(p[0], p[2]);
            const double d = u + w;
            g[0] = -p[1] * u * p[2] * w / p[0] / (d * d);
            g[1] = u / d;
            g[2] = p[1] * u * w * (std::log(s) - std::log(p[0])) / (d * d);
          }};
}

// Km, Vmax, Ki: Vmax S / (Km (1 + I/Ki) + S).
inline Model competitive() {
  return {
      [](const Params& p, double s, double i) { return p[1] * s / (p[0] * (1 + i / p[2]) + s); },
      [](const Params& p, double s, double i, std::span<double> g) {
        const double d = p[0] * (1 + i / p[2]) + s;
        const double f = p[1] * s / d;
        g[0] = -f * (1 + i / p[2]) / d;
        g[1] = s / d;
        g[2] = f * p[0] * i / (p[2] * p[2] * d);
      }};
}

// Km, Vmax, Ki: Vmax S / ((1 + I/Ki) (Km + S)).
inline Model noncompetitive() {
  return {
      [](const Params& p, double s, double i) { return p[1] * s / ((1 + i / p[2]) * (p[0] + s)); },
      [](const Params& p, double s, double i, std::span<double> g) {
        const double q = 1 + i / p[2];
        const double f = p[1] * s / (q * (p[0] + s));
        g[0] = -f / (p[0] + s);
        g[1] = s / (q * (p[0] + s));
        g[2] = f * i / (p[2] * p[2] * q);
      }};
}

// Km, Vmax, Ki: Vmax S / (Km + S (1 + I/Ki)).
inline Model uncompetitive() {
  return {
      [](const Params& p, double s, double i) { return p[1] * s / (p[0] + s * (1 + i / p[2])); },
      [](const Params& p, double s, double i, std::span<double> g) {
        const double d = p[0] + s * (1 + i / p[2]);
        const double f = p[1] * s / d;
        g[0] = -f / d;
        g[1] = s / d;
        g[2] = f * s * i / (p[2] * p[2] * d);
      }};
}

// Km, Vmax, Ki1, Ki2: Vmax S / (Km (1 + I/Ki1) + S (1 + I/Ki2)).
inline Model mixed() {
  return {[](const Params& p, double s, double i) {
            return p[1] * s / (p[0] * (1 + i / p[2]) + s * (1 + i / p[3]));
          },
          [](const Params& p, double s, double i, std::span<double> g) {
            const double d = p[0] * (1 + i / p[2]) + s * (1 + i / p[3]);
            const double f = p[1] * s / d;
            g[0] = -f * (1 + i / p[2]) / d;
            g[1] = s / d;
            g[2] = f * p[0] * i / (p[2] * p[2] * d);
            g[3] = f * s * i / (p[3] * p[3] * d);
          }};
}

// The mixed model in the reciprocal constants a = 1/Ki1, b = 1/Ki2, which may take any sign:
// Vmax S / (Km (1 + a I) + S (1 + b I)).
inline Model mixed_reciprocal() {
  return {[](const Params& p, double s, double i) {
            return p[1] * s / (p[0] * (1 + p[2] * i) + s * (1 + p[3] * i));
          },
          [](const Params& p, double s, double i, std::span<double> g) {
            const double d = p[0] * (1 + p[2] * i) + s * (1 + p[3] * i);
            const double f = p[1] * s / d;
            g[0] = -f * (1 + p[2] * i) / d;
            g[1] = s / d;
            g[2] = -f * p[0] * i / d;
            g[3] = -f * s * i / d;
          }};
}

struct LeastSquaresFit {
  Params p;
  double ssr = 0.0;
  double sigma = 0.0;  // sqrt(ssr / (n - free parameters))
  Params se;           // sigma * sqrt(diag((J^T J)^-1)), 0 for a fixed parameter
  double gradient_norm = 0.0;
};

namespace detail {

// Solves the symmetric positive definite system a x = b (m x m, row-major) by Cholesky.
inline std::vector<double> cholesky_solve(std::vector<double> a, std::vector<double> b,
                                          std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    double d = a[j * m + j];
    for (std::size_t k = 0; k < j; ++k) d -= a[j * m + k] * a[j * m + k];
    if (!(d > 0.0)) throw std::runtime_error("normal matrix not positive definite");
    a[j * m + j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < m; ++i) {
      double s = a[i * m + j];
      for (std::size_t k = 0; k < j; ++k) s -= a[i * m + k] * a[j * m + k];
      a[i * m + j] = s / a[j * m + j];
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t k = 0; k < i; ++k) b[i] -= a[i * m + k] * b[k];
    b[i] /= a[i * m + i];
  }
  for (std::size_t i = m; i-- > 0;) {
    for (std::size_t k = i + 1; k < m; ++k) b[i] -= a[k * m + i] * b[k];
    b[i] /= a[i * m + i];
  }
  return b;
}

struct Linearised {
  double ssr = 0.0;
  std::vector<double> jtj;  // m x m over the free parameters
  std::vector<double> jtr;  // m
};

// J is the derivative of the model (not of the residual), so the Gauss-Newton step is +delta.
inline Linearised linearise(const Model& model, std::span<const Observation> data, const Params& p,
                            const std::vector<std::size_t>& free) {
  const std::size_t m = free.size();
  Linearised lin{0.0, std::vector<double>(m * m, 0.0), std::vector<double>(m, 0.0)};
  std::vector<double> g(p.size());
  for (const Observation& o : data) {
    const double r = o.y - model.f(p, o.x1, o.x2);
    model.gradient(p, o.x1, o.x2, g);
    lin.ssr += r * r;
    for (std::size_t a = 0; a < m; ++a) {
      lin.jtr[a] += g[free[a]] * r;
      for (std::size_t b = 0; b < m; ++b) lin.jtj[a * m + b] += g[free[a]] * g[free[b]];
    }
  }
  return lin;
}

inline double sum_of_squares(const Model& model, std::span<const Observation> data,
                             const Params& p) {
  double ssr = 0.0;
  for (const Observation& o : data) {
    const double r = o.y - model.f(p, o.x1, o.x2);
    ssr += r * r;
  }
  return ssr;
}

}  // namespace detail

// Minimises the sum of squares from `start`; parameters marked in `fixed` keep their value.
// Marquardt's damping by the diagonal; the iteration ends when no damping finds a lower sum.
inline LeastSquaresFit least_squares(const Model& model, std::span<const Observation> data,
                                     Params start, const std::vector<bool>& fixed = {}) {
  std::vector<std::size_t> free;
  for (std::size_t j = 0; j < start.size(); ++j) {
    if (fixed.empty() || !fixed[j]) free.push_back(j);
  }
  const std::size_t m = free.size();
  Params p = std::move(start);
  double lambda = 1e-3;
  detail::Linearised lin = detail::linearise(model, data, p, free);
  for (int pass = 0; pass < 10000 && lambda < 1e20; ++pass) {
    std::vector<double> a = lin.jtj;
    for (std::size_t j = 0; j < m; ++j) a[j * m + j] *= 1.0 + lambda;
    const std::vector<double> delta = detail::cholesky_solve(a, lin.jtr, m);
    Params trial = p;
    for (std::size_t j = 0; j < m; ++j) trial[free[j]] += delta[j];
    const double ssr = detail::sum_of_squares(model, data, trial);
    if (ssr < lin.ssr) {
      p = std::move(trial);
      lin = detail::linearise(model, data, p, free);
      lambda = std::fmax(lambda / 10.0, 1e-15);
    } else {
      lambda *= 10.0;
    }
  }

  LeastSquaresFit fit;
  fit.p = p;
  fit.ssr = lin.ssr;
  fit.sigma = std::sqrt(lin.ssr / static_cast<double>(data.size() - m));
  fit.se.assign(p.size(), 0.0);
  for (std::size_t j = 0; j < m; ++j) {
    std::vector<double> unit(m, 0.0);
    unit[j] = 1.0;
    const std::vector<double> column = detail::cholesky_solve(lin.jtj, unit, m);
    fit.se[free[j]] = fit.sigma * std::sqrt(column[j]);
  }
  double g2 = 0.0;
  for (const double g : lin.jtr) g2 += g * g;
  fit.gradient_norm = std::sqrt(g2);
  return fit;
}

// |J^T r| at p with the analytic Jacobian, all parameters free.
inline double gradient_norm(const Model& model, std::span<const Observation> data,
                            const Params& p) {
  std::vector<std::size_t> all(p.size());
  for (std::size_t j = 0; j < p.size(); ++j) all[j] = j;
  const detail::Linearised lin = detail::linearise(model, data, p, all);
  double g2 = 0.0;
  for (const double g : lin.jtr) g2 += g * g;
  return std::sqrt(g2);
}

}  // namespace rivo::validation
