// The bounded Nelder-Mead simplex search that improves the start values before the
// Levenberg-Marquardt passes. Every point is clamped into the bounds when it is evaluated, and
// the clamped point is what the simplex keeps.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/residuals.hpp"

namespace rivo {

struct NelderMeadResult {
  double fbest = 0.0;
  int nmiter = 0;
};

// x0 and xbest may be the same buffer (the start point is copied into the simplex first); the
// problem's data, layout, bounds and equation are read, its own start values and vars are not.
NelderMeadResult nelder_mead(FitProblem& problem, std::span<const double> x0,
                             std::span<const double> vars, std::span<const double> step,
                             double ftol, int maxit, std::span<double> xbest, ModelFunction& model);

// ---- Any model with func's signature -------------------------------------------------------

namespace detail {

// The first index of the smallest (largest) value, NaN values passed over; 0 when all are NaN.
// `skip` names an index left out of the search.
[[nodiscard]] std::size_t first_min_index(std::span<const double> f);
[[nodiscard]] std::size_t first_max_index(std::span<const double> f,
                                          std::size_t skip = static_cast<std::size_t>(-1));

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
template <ModelCallable M>
class SimplexObjective {
 public:
  SimplexObjective(FitProblem& problem, std::span<const double> vars, M& model)
      : problem_(problem),
        work_(vars, problem.layout),
        r_(static_cast<std::size_t>(std::max(problem.ndata, 0))),
        model_(model) {}

  double operator()(std::span<double> x) {
    const MaskBounds& bounds = problem_.bounds;
    pboundalpha(x, x, problem_.layout.np, bounds.pboundlo, bounds.pboundhi, bounds.pmask);
    for (std::size_t k = 0; k < x.size(); ++k) work_.w[k] = x[k];
    if constexpr (std::is_same_v<M, FuncCall>) {
      // The whole sweep at once, the same sum of squares of y - f carried along.
      const VarsLayout& v = problem_.layout;
      if (!problem_.weighted()) {
        return model_.model.sweep_squares(v.nc, v.np, v.nx, problem_.eqn, work_.span(),
                                          XColumns(problem_).view(), problem_.y1, r_);
      }
    }
    calculate_residuals(problem_, work_.view(), r_, model_);
    return sum_of_squares(r_);
  }

 private:
  FitProblem& problem_;
  WorkVars work_;
  std::vector<double> r_;  // one allocation per search, none per point
  M& model_;
};

}  // namespace detail

template <ModelCallable M>
NelderMeadResult nelder_mead(FitProblem& problem, std::span<const double> x0,
                             std::span<const double> vars, std::span<const double> step,
                             double ftol, int maxit, std::span<double> xbest, M& model) {
  constexpr double tiny = 2.2250738585072014e-308;  // the smallest positive normal double
  problem.layout.require_slots();
  const int np = problem.layout.np;
  detail::SimplexObjective<M> objective(problem, vars, model);
  detail::Simplex simplex(np);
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
    const std::size_t lo = detail::first_min_index(f);
    const std::size_t hi = detail::first_max_index(f);
    const double flo = f[lo];
    const double fhi = f[hi];
    if ((std::abs(fhi) + std::abs(flo) + tiny) * ftol >= std::abs(fhi - flo)) break;
    const std::size_t nh = detail::first_max_index(f, hi);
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

  const std::size_t best = detail::first_min_index(f);
  const std::span<double> winner = simplex.point(best);
  for (std::size_t k = 0; k < n; ++k) xbest[k] = winner[k];
  result.fbest = f[best];
  return result;
}

}  // namespace rivo
