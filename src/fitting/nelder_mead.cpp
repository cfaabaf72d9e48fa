// The simplex search. Its sums of squares come from the residuals' sweeps, so a point costs one
// sweep of the model.
#include "fitting/nelder_mead.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/residuals.hpp"

namespace rivo {
namespace {

// The first index of the smallest (largest) value, NaN values passed over; 0 when all are NaN.
// `skip` names an index left out of the search.
[[nodiscard]] std::size_t first_min_index(std::span<const double> f) {
  std::size_t best = 0;
  for (std::size_t j = 1; j < f.size(); ++j) {
    if (f[j] < f[best] || (std::isnan(f[best]) && !std::isnan(f[j]))) best = j;
  }
  return best;
}

[[nodiscard]] std::size_t first_max_index(std::span<const double> f,
                                          std::size_t skip = static_cast<std::size_t>(-1)) {
  std::size_t best = skip == 0 ? 1 : 0;
  for (std::size_t j = best + 1; j < f.size(); ++j) {
    if (j == skip) continue;
    if (f[j] > f[best] || (std::isnan(f[best]) && !std::isnan(f[j]))) best = j;
  }
  return best;
}

// The simplex: np + 1 points of np values, one point per column, and their sums of squares.
class Simplex {
 public:
  explicit Simplex(int np) : np_(static_cast<std::size_t>(np)) {}
  [[nodiscard]] std::span<double> point(std::size_t j) { return {&x_[j * np_], np_}; }
  [[nodiscard]] std::size_t np() const { return np_; }
  [[nodiscard]] std::size_t size() const { return np_ + 1; }
  [[nodiscard]] std::span<double> values() { return {f_.data(), np_ + 1}; }

 private:
  std::size_t np_;
  std::array<double, parameter_slots*(parameter_slots + 1)> x_{};
  std::array<double, parameter_slots + 1> f_{};
};

// The sum of squares of a point, the point first clamped into the bounds in place.
class SimplexObjective {
 public:
  SimplexObjective(const FitProblem& problem, std::span<const double> vars, ModelEvaluator& model)
      : problem_(problem),
        work_(vars, problem.layout),
        r_(static_cast<std::size_t>(std::max(problem.ndata, 0))),
        model_(model) {
    require_evaluates(model, problem);
  }

  double operator()(std::span<double> x) {
    const MaskBounds& bounds = problem_.bounds;
    pboundalpha(x, x, problem_.layout.np, bounds.pboundlo, bounds.pboundhi, bounds.pmask);
    for (std::size_t k = 0; k < x.size(); ++k) work_.w[k] = x[k];
    ++evaluations_;
    // The values alone serve an unweighted sum: the residuals are not needed.
    if (!problem_.weighted()) return model_.squares(work_.span(), problem_.y1, r_);
    return calculate_residuals_squares(problem_, work_.view(), r_, model_);
  }
  [[nodiscard]] int evaluations() const { return evaluations_; }

 private:
  const FitProblem& problem_;
  detail::WorkVars work_;
  std::vector<double> r_;  // one allocation per search, none per point
  ModelEvaluator& model_;
  int evaluations_ = 0;
};

}  // namespace

NelderMeadResult nelder_mead(const FitProblem& problem, std::span<const double> x0,
                             std::span<const double> vars, std::span<const double> step,
                             double ftol, int maxit, std::span<double> xbest,
                             ModelEvaluator& model) {
  constexpr double tiny = 2.2250738585072014e-308;  // the smallest positive normal double
  problem.layout.require_slots();
  const int np = problem.layout.np;
  SimplexObjective objective(problem, vars, model);
  Simplex simplex(np);
  const std::size_t n = simplex.np();
  const std::size_t points = simplex.size();
  const std::span<double> f = simplex.values();

  // Point 1 is the start; point i + 1 moves component i by the relative step, or by the
  // absolute step when the component is zero or subnormal.
  for (std::size_t j = 0; j < points; ++j) {
    const std::span<double> pt = simplex.point(j);
    for (std::size_t k = 0; k < n; ++k) pt[k] = x0[k];
  }
  for (std::size_t i = 0; i < n; ++i) {
    double& component = simplex.point(i + 1)[i];
    component = std::abs(x0[i]) > tiny ? (step[i] + 1.0) * x0[i] : step[i];
  }
  for (std::size_t j = 0; j < points; ++j) f[j] = objective(simplex.point(j));

  std::array<double, parameter_slots> c{}, xr{}, xe{}, xc{};
  const std::span<double> centroid(c.data(), n), reflected(xr.data(), n), expanded(xe.data(), n),
      contracted(xc.data(), n);
  auto take = [&](std::size_t hi, std::span<const double> from, double value) {
    const std::span<double> pt = simplex.point(hi);
    for (std::size_t k = 0; k < n; ++k) pt[k] = from[k];
    f[hi] = value;
  };

  NelderMeadResult result;
  for (int it = 1; it <= maxit; ++it) {
    result.nmiter = it;
    const std::size_t lo = first_min_index(f);
    const std::size_t hi = first_max_index(f);
    const double flo = f[lo];
    const double fhi = f[hi];
    if ((std::abs(fhi) + std::abs(flo) + tiny) * ftol >= std::abs(fhi - flo)) {
      result.converged = true;
      break;
    }
    const std::size_t nh = first_max_index(f, hi);
    const double fnh = f[nh];

    const std::span<double> worst = simplex.point(hi);
    for (std::size_t k = 0; k < n; ++k) {
      double sum = 0.0;
      for (std::size_t j = 0; j < points; ++j) sum += simplex.point(j)[k];
      centroid[k] = (sum - worst[k]) / static_cast<double>(np);
    }
    for (std::size_t k = 0; k < n; ++k) reflected[k] = centroid[k] + (centroid[k] - worst[k]);
    const double fr = objective(reflected);

    bool shrink = false;
    if (fr < flo) {
      for (std::size_t k = 0; k < n; ++k) {
        expanded[k] = centroid[k] + 2.0 * (centroid[k] - worst[k]);
      }
      const double fe = objective(expanded);
      if (fe < fr) {
        take(hi, expanded, fe);
      } else {
        take(hi, reflected, fr);
      }
    } else if (fr < fnh) {
      take(hi, reflected, fr);
    } else if (fr >= fhi) {
      for (std::size_t k = 0; k < n; ++k) {
        contracted[k] = centroid[k] + 0.5 * (worst[k] - centroid[k]);
      }
      const double fc = objective(contracted);
      if (fc < fhi) {
        take(hi, contracted, fc);
      } else {
        shrink = true;
      }
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        contracted[k] = centroid[k] + 0.5 * (reflected[k] - centroid[k]);
      }
      const double fc = objective(contracted);
      if (fc <= fr) {
        take(hi, contracted, fc);
      } else {
        shrink = true;
      }
    }
    if (shrink) {
      const std::span<double> best = simplex.point(lo);
      for (std::size_t j = 0; j < points; ++j) {
        if (j == lo) continue;
        const std::span<double> pt = simplex.point(j);
        for (std::size_t k = 0; k < n; ++k) pt[k] = best[k] + 0.5 * (pt[k] - best[k]);
        f[j] = objective(pt);
      }
    }
  }

  const std::size_t best = first_min_index(f);
  const std::span<double> winner = simplex.point(best);
  for (std::size_t k = 0; k < n; ++k) xbest[k] = winner[k];
  result.fbest = f[best];
  result.evaluations = objective.evaluations();
  result.printed = model.take_printed();
  return result;
}

}  // namespace rivo
