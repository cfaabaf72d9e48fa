// The iteration of Moré's trust-region Levenberg-Marquardt method (the scaled step of length up to
// the radius from a QR factorisation of the Jacobian, the radius grown or shrunk by how well the
// linear model predicted the sum of squares), with bounds: a trial point is projected onto the
// bounds, its prediction taken for the projected step, and a parameter on a bound whose gradient
// points outward is left out of the step for that iteration.
#include "fitting/trust_region.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "fitting/residuals.hpp"

namespace rivo {
namespace {

constexpr double cbrt_epsilon = 6.0554544523933395e-06;  // the central differences' step
constexpr double accept_ratio = 1e-4;
// The first trust radius is the scaled length of the start itself: a first step up to 100 times
// that (as MINPACK allows by default) throws BoxBOD from its first NIST start onto the plateau
// where its exponential has died out.
constexpr double initial_radius_factor = 1.0;
constexpr double rank_tolerance = 1e-14;

[[nodiscard]] double scaled_norm(std::span<const double> d, std::span<const double> v) {
  double s = 0.0;
  for (std::size_t j = 0; j < v.size(); ++j) s += (d[j] * v[j]) * (d[j] * v[j]);
  return std::sqrt(s);
}

// The Householder reduction of a (rows x cols) to its upper triangle, applied to b alike.
void householder_reduce(std::span<double> a, std::span<double> b, std::size_t rows,
                        std::size_t cols) {
  std::vector<double> v(rows);
  for (std::size_t k = 0; k < cols; ++k) {
    double* col = a.data() + k * rows;
    double norm = 0.0;
    for (std::size_t i = k; i < rows; ++i) norm += col[i] * col[i];
    norm = std::sqrt(norm);
    if (norm == 0.0) continue;
    const double alpha = col[k] > 0.0 ? -norm : norm;
    double vv = 0.0;
    for (std::size_t i = k; i < rows; ++i) {
      v[i] = col[i] - (i == k ? alpha : 0.0);
      vv += v[i] * v[i];
    }
    const auto reflect = [&](double* x) {
      double dot = 0.0;
      for (std::size_t i = k; i < rows; ++i) dot += v[i] * x[i];
      const double f = 2.0 * dot / vv;
      for (std::size_t i = k; i < rows; ++i) x[i] -= f * v[i];
    };
    for (std::size_t j = k + 1; j < cols; ++j) reflect(a.data() + j * rows);
    reflect(b.data());
    col[k] = alpha;
    for (std::size_t i = k + 1; i < rows; ++i) col[i] = 0.0;
  }
}

// x from the upper triangle of a (leading dimension rows) and the first cols entries of b;
// false when the triangle is numerically singular.
[[nodiscard]] bool back_substitute(std::span<const double> a, std::span<const double> b,
                                   std::size_t rows, std::size_t cols, std::span<double> x) {
  double largest = 0.0;
  for (std::size_t k = 0; k < cols; ++k) largest = std::max(largest, std::abs(a[k * rows + k]));
  if (!(largest > 0.0)) return false;
  for (std::size_t k = 0; k < cols; ++k) {
    if (!(std::abs(a[k * rows + k]) > rank_tolerance * largest)) return false;
  }
  for (std::size_t k = cols; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < cols; ++j) s -= a[j * rows + k] * x[j];
    x[k] = s / a[k * rows + k];
  }
  return true;
}

// The step s minimising |r + J s| with |D s| <= radius: the Gauss-Newton step when it is short
// enough, else the damped step [R; sqrt(lambda) D] s ~ [-Q^T r; 0] with lambda found by bisection
// in its logarithm so that |D s| is within 10% of the radius. Returns lambda (0: Gauss-Newton).
class StepFinder {
 public:
  StepFinder(std::span<const double> r_triangle, std::span<const double> qtr,
             std::span<const double> d, std::size_t n)
      : r_(r_triangle), qtr_(qtr), d_(d), n_(n), a_(2 * n * n), b_(2 * n) {}

  double find(double radius, std::span<double> s) {
    if (solve(0.0, s) && scaled_norm(d_, s) <= 1.1 * radius) return 0.0;
    // |D^-1 g| / radius bounds the damping from above (g = R^T Q^T r).
    double gnorm = 0.0;
    for (std::size_t j = 0; j < n_; ++j) {
      double g = 0.0;
      for (std::size_t i = 0; i <= j; ++i) g += r_[j * n_ + i] * qtr_[i];
      gnorm += (g / d_[j]) * (g / d_[j]);
    }
    double high = std::sqrt(gnorm) / radius;
    if (!(high > 0.0) || !std::isfinite(high)) high = std::numeric_limits<double>::min() / radius;
    double low = high * 1e-30;
    std::vector<double> best(n_);
    if (!solve(high, best)) return fallback(s);
    double best_lambda = high;
    if (solve(low, s) && scaled_norm(d_, s) <= 1.1 * radius) return low;
    for (int i = 0; i < 200; ++i) {
      const double mid = std::sqrt(low * high);
      if (!solve(mid, s)) break;
      const double phi = scaled_norm(d_, s);
      if (phi <= 1.1 * radius) {
        std::copy(s.begin(), s.end(), best.begin());
        best_lambda = mid;
        if (phi >= 0.9 * radius) return mid;
        high = mid;
      } else {
        low = mid;
      }
      if (high <= low * (1.0 + 1e-12)) break;
    }
    std::copy(best.begin(), best.end(), s.begin());
    return best_lambda;
  }

 private:
  // No solvable damping (an overflow in the columns): no step.
  [[nodiscard]] static double fallback(std::span<double> s) {
    std::fill(s.begin(), s.end(), 0.0);
    return std::numeric_limits<double>::infinity();
  }

  [[nodiscard]] bool solve(double lambda, std::span<double> s) {
    const std::size_t rows = lambda > 0.0 ? 2 * n_ : n_;
    std::fill(a_.begin(), a_.end(), 0.0);
    std::fill(b_.begin(), b_.end(), 0.0);
    const double root = std::sqrt(lambda);
    for (std::size_t j = 0; j < n_; ++j) {
      for (std::size_t i = 0; i <= j; ++i) a_[j * rows + i] = r_[j * n_ + i];
      if (lambda > 0.0) a_[j * rows + n_ + j] = root * d_[j];
      b_[j] = -qtr_[j];
    }
    const std::span<double> a = std::span(a_).first(rows * n_);
    const std::span<double> b = std::span(b_).first(rows);
    if (lambda > 0.0) householder_reduce(a, b, rows, n_);
    return back_substitute(a, b, rows, n_, s);
  }

  std::span<const double> r_, qtr_, d_;
  std::size_t n_;
  std::vector<double> a_, b_;
};

[[nodiscard]] double clamp_into(double v, double low, double high) {
  return std::min(std::max(v, low), high);
}

class Solver {
 public:
  Solver(const FitProblem& problem, std::span<const double> start, ModelEvaluator& model)
      : p_(problem),
        model_(model),
        np_(static_cast<std::size_t>(problem.layout.np)),
        m_(static_cast<std::size_t>(std::max(problem.ndata, 0))),
        vars_(problem.vars),
        start_(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(np_)),
        r_(m_),
        trial_r_(m_) {
    vars_.resize(static_cast<std::size_t>(problem.layout.total()));
    for (std::size_t j = 0; j < np_; ++j) {
      vars_[j] = start[j];
      if (problem.bounds.pmask[j] != 0) vars_[j] = clamp_into(start[j], lower(j), upper(j));
      if (problem.bounds.pmask[j] != 0) free_.push_back(j);
    }
    scale_.assign(free_.size(), 0.0);
  }

  TrustRegionResult run(const TrustRegionSettings& settings) {
    TrustRegionResult out;
    ssr_ = sweep(vars_, r_, out);
    if (!std::isfinite(ssr_)) return finish(out, TrustRegionStop::not_finite_start);
    bool first = true;
    double radius = 0.0;
    std::vector<double> jac;
    while (true) {
      if (ssr_ == 0.0) return finish(out, TrustRegionStop::zero_residual);
      if (out.iterations >= settings.max_iterations) {
        return finish(out, TrustRegionStop::max_iterations);
      }
      jacobian(jac);
      ++out.iterations;
      const std::vector<std::size_t> moving = moving_columns(jac);
      if (moving.empty() || max_cosine(jac, moving) <= settings.gradient_cosine) {
        return finish(out, TrustRegionStop::orthogonal_gradient);
      }
      const std::size_t n = moving.size();
      std::vector<double> a(m_ * n), qtr(r_), d(n);
      for (std::size_t c = 0; c < n; ++c) {
        std::copy_n(jac.begin() + static_cast<std::ptrdiff_t>(moving[c] * m_), m_,
                    a.begin() + static_cast<std::ptrdiff_t>(c * m_));
        d[c] = scale_[moving[c]];
      }
      householder_reduce(a, qtr, m_, n);
      std::vector<double> triangle(n * n);
      for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i <= j; ++i) triangle[j * n + i] = a[j * m_ + i];
      }
      StepFinder finder(triangle, qtr, d, n);
      std::vector<double> x(n), s(n), step(n);
      for (std::size_t c = 0; c < n; ++c) x[c] = vars_[free_[moving[c]]];
      double xnorm = scaled_norm(d, x);
      if (first) radius = xnorm > 0.0 ? initial_radius_factor * xnorm : initial_radius_factor;
      while (true) {
        const double lambda = finder.find(radius, s);
        std::vector<double> trial = vars_;
        for (std::size_t c = 0; c < n; ++c) {
          const std::size_t j = free_[moving[c]];
          trial[j] = clamp_into(vars_[j] + s[c], lower(j), upper(j));
          step[c] = trial[j] - vars_[j];
        }
        const double pnorm = scaled_norm(d, step);
        if (first) radius = std::min(radius, pnorm > 0.0 ? pnorm : radius);
        first = false;
        const double predicted = ssr_ - predicted_ssr(jac, moving, step);
        const double trial_ssr = sweep(trial, trial_r_, out);
        const double actual =
            std::isfinite(trial_ssr) ? ssr_ - trial_ssr : -std::numeric_limits<double>::infinity();
        const double ratio = predicted > 0.0 ? actual / predicted : 0.0;
        if (ratio <= 0.25) {
          const double shrink = actual >= 0.0 ? 0.5 : 0.1;
          radius = shrink * (pnorm > 0.0 ? std::min(radius, 10.0 * pnorm) : radius);
        } else if (lambda == 0.0 || ratio >= 0.75) {
          radius = 2.0 * pnorm;
        }
        const double old_ssr = ssr_;
        const bool accepted = ratio >= accept_ratio;
        if (accepted) {
          vars_.swap(trial);
          r_.swap(trial_r_);
          ssr_ = trial_ssr;
          for (std::size_t c = 0; c < n; ++c) x[c] = vars_[free_[moving[c]]];
          xnorm = scaled_norm(d, x);
        }
        if (std::abs(actual) <= settings.relative_reduction * old_ssr &&
            predicted <= settings.relative_reduction * old_ssr && ratio <= 2.0) {
          return finish(out, TrustRegionStop::small_reduction);
        }
        if (radius <= settings.relative_step * xnorm) {
          return finish(out, TrustRegionStop::small_step);
        }
        if (!(radius > std::numeric_limits<double>::min())) {
          return finish(out, TrustRegionStop::no_progress);
        }
        if (accepted) break;
      }
    }
  }

 private:
  [[nodiscard]] double lower(std::size_t j) const { return p_.bounds.pboundlo[j]; }
  [[nodiscard]] double upper(std::size_t j) const { return p_.bounds.pboundhi[j]; }

  double sweep(std::span<const double> vars, std::span<double> r, TrustRegionResult& out) {
    ++out.residual_sweeps;
    return calculate_residuals_squares(p_, vars, r, model_);
  }

  // The free columns of dr/dp (m rows each) by central differences, one-sided at a bound.
  void jacobian(std::vector<double>& jac) {
    jac.assign(m_ * free_.size(), 0.0);
    detail::WorkVars work(vars_, p_.layout);
    std::array<double, parameter_slots> plus{}, minus{};
    std::array<int, parameter_slots> column{};
    column.fill(-1);
    for (std::size_t j = 0; j < np_; ++j) plus[j] = minus[j] = vars_[j];
    for (std::size_t c = 0; c < free_.size(); ++c) {
      const std::size_t j = free_[c];
      const double v = vars_[j];
      const double typical =
          v != 0.0 ? std::abs(v) : (start_[j] != 0.0 ? std::abs(start_[j]) : 1.0);
      const double h = cbrt_epsilon * typical;
      plus[j] = std::min(v + h, upper(j));
      minus[j] = std::max(v - h, lower(j));
      column[j] = static_cast<int>(c);
    }
    model_.central(work.span(), std::span(plus).first(np_), std::span(minus).first(np_),
                   [&](std::size_t k, std::size_t first, std::span<const double> fplus,
                       std::span<const double> fminus) {
                     if (column[k] < 0 || !(plus[k] > minus[k])) return;
                     const double width = plus[k] - minus[k];
                     double* out = jac.data() + static_cast<std::size_t>(column[k]) * m_ + first;
                     for (std::size_t i = 0; i < fplus.size(); ++i) {
                       const double w = p_.weighted() ? std::sqrt(p_.weights[first + i]) : 1.0;
                       out[i] = -(fplus[i] - fminus[i]) / width * w;
                     }
                   });
  }

  [[nodiscard]] double gradient(const std::vector<double>& jac, std::size_t c) const {
    double g = 0.0;
    for (std::size_t i = 0; i < m_; ++i) g += jac[c * m_ + i] * r_[i];
    return g;
  }
  [[nodiscard]] double column_norm(const std::vector<double>& jac, std::size_t c) const {
    double s = 0.0;
    for (std::size_t i = 0; i < m_; ++i) s += jac[c * m_ + i] * jac[c * m_ + i];
    return std::sqrt(s);
  }

  // The free columns (their places in free_) that may move: those not on a bound their
  // gradient pushes them against. Moré's scaling is updated for every free column.
  std::vector<std::size_t> moving_columns(const std::vector<double>& jac) {
    std::vector<std::size_t> moving;
    for (std::size_t c = 0; c < free_.size(); ++c) {
      const double norm = column_norm(jac, c);
      if (std::isfinite(norm)) scale_[c] = std::max(scale_[c], norm);
      if (!(scale_[c] > 0.0)) scale_[c] = 1.0;
      const std::size_t j = free_[c];
      const double g = gradient(jac, c);  // of half the sum of squares
      const bool held = lower(j) >= upper(j) || (vars_[j] <= lower(j) && g > 0.0) ||
                        (vars_[j] >= upper(j) && g < 0.0);
      if (!held && norm > 0.0) moving.push_back(c);
    }
    return moving;
  }

  [[nodiscard]] double max_cosine(const std::vector<double>& jac,
                                  const std::vector<std::size_t>& moving) const {
    const double rnorm = std::sqrt(ssr_);
    double worst = 0.0;
    for (const std::size_t c : moving) {
      const double cosine = std::abs(gradient(jac, c)) / (column_norm(jac, c) * rnorm);
      if (!(cosine <= worst)) worst = cosine;
    }
    return worst;
  }

  [[nodiscard]] double predicted_ssr(const std::vector<double>& jac,
                                     const std::vector<std::size_t>& moving,
                                     std::span<const double> step) const {
    double s = 0.0;
    for (std::size_t i = 0; i < m_; ++i) {
      double v = r_[i];
      for (std::size_t c = 0; c < moving.size(); ++c) v += jac[moving[c] * m_ + i] * step[c];
      s += v * v;
    }
    return s;
  }

  TrustRegionResult& finish(TrustRegionResult& out, TrustRegionStop stop) const {
    out.stop = stop;
    out.ssr = ssr_;
    out.parameters.assign(vars_.begin(), vars_.begin() + static_cast<std::ptrdiff_t>(np_));
    out.at_bound.assign(np_, BoundHit::none);
    for (const std::size_t j : free_) {
      if (vars_[j] <= lower(j)) out.at_bound[j] = BoundHit::lower;
      if (vars_[j] >= upper(j)) out.at_bound[j] = BoundHit::upper;
    }
    return out;
  }

  const FitProblem& p_;
  ModelEvaluator& model_;
  std::size_t np_, m_;
  std::vector<double> vars_;
  std::vector<double> start_;
  std::vector<std::size_t> free_;  // the parameters the mask leaves free
  std::vector<double> scale_;      // Moré's D, per free parameter
  std::vector<double> r_, trial_r_;
  double ssr_ = 0.0;
};

}  // namespace

TrustRegionResult trust_region_fit(const FitProblem& problem, std::span<const double> start,
                                   ModelEvaluator& model, const TrustRegionSettings& settings) {
  require_evaluates(model, problem);
  problem.layout.require_slots();
  Solver solver(problem, start, model);
  return solver.run(settings);
}

namespace trust_region {

bool least_squares_solve(std::span<double> a, std::span<double> b, std::size_t rows,
                         std::size_t cols, std::span<double> x) {
  householder_reduce(a, b, rows, cols);
  return back_substitute(a, b, rows, cols, x);
}

}  // namespace trust_region

}  // namespace rivo
