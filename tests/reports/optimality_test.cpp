// The verdict on a straight line, whose least-squares optimum and standard errors are closed
// forms written in the test: the remaining step of a point moved off the optimum by a known
// fraction of a standard error (each side of the tolerance), the standard errors the step is
// measured in (weighted too), parameters on bounds, dependent columns, too few points and numbers
// that are not finite.
#include "reports/optimality.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fit_fixture.hpp"

namespace rivo {
namespace {

using testing::FitFixture;

const std::vector<double> xs = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<double> ys = {2.9, 5.2, 6.8, 9.1, 11.2, 12.8, 15.1, 16.7};

// The weighted least-squares line y = a + b x by its normal equations, with the standard errors
// s sqrt(((X^T W X)^-1)_jj), s^2 = sum(w r^2) / (n - 2).
struct Line {
  double a, b, se_a, se_b;
};

[[nodiscard]] Line line_fit(const std::vector<double>& w) {
  double sw = 0, swx = 0, swy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sw += w[i];
    swx += w[i] * xs[i];
    swy += w[i] * ys[i];
  }
  const double mx = swx / sw, my = swy / sw;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    sxx += w[i] * (xs[i] - mx) * (xs[i] - mx);
    sxy += w[i] * (xs[i] - mx) * (ys[i] - my);
  }
  Line l{};
  l.b = sxy / sxx;
  l.a = my - l.b * mx;
  double ss = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double r = ys[i] - l.a - l.b * xs[i];
    ss += w[i] * r * r;
  }
  const double s = std::sqrt(ss / static_cast<double>(xs.size() - 2));
  l.se_b = s / std::sqrt(sxx);
  l.se_a = s * std::sqrt(1.0 / sw + mx * mx / sxx);
  return l;
}

[[nodiscard]] Line unweighted() { return line_fit(std::vector<double>(xs.size(), 1.0)); }

[[nodiscard]] Verdict verdict_at(FitFixture& f, std::vector<double> p) {
  std::copy(p.begin(), p.end(), f.problem.vars.begin());
  return optimum_verdict(f.problem, f.problem.vars, f.model);
}

TEST(OptimumVerdict, AtTheOptimumTheStandardErrorsAreTheLinesOwn) {
  const Line l = unweighted();
  FitFixture f("Y=P1+P2*X1", {l.a, l.b}, xs, ys);
  const Verdict v = verdict_at(f, {l.a, l.b});
  EXPECT_EQ(v.kind, VerdictKind::at_optimum);
  EXPECT_EQ(verdict_name(v.kind), "at_optimum");
  EXPECT_LT(v.optimality, 1e-6);
  EXPECT_NEAR(v.standard_error[0], l.se_a, 1e-7 * l.se_a);
  EXPECT_NEAR(v.standard_error[1], l.se_b, 1e-7 * l.se_b);
  EXPECT_GE(v.reciprocal_condition, determination_limit);
  EXPECT_EQ(v.tested, (std::vector<bool>{true, true}));
}

TEST(OptimumVerdict, AMovedPointIsJudgedByItsStepInStandardErrors) {
  // A line's Gauss-Newton step goes straight back to the optimum: from a point moved by k
  // standard errors of one parameter it is k standard errors of that parameter.
  const Line l = unweighted();
  struct Case {
    double k;
    VerdictKind kind;
  };
  const Case cases[] = {
      {0.5e-3, VerdictKind::at_optimum},      {0.9e-3, VerdictKind::at_optimum},
      {-0.9e-3, VerdictKind::at_optimum},     {1.1e-3, VerdictKind::not_at_optimum},
      {-1.1e-3, VerdictKind::not_at_optimum}, {2e-3, VerdictKind::not_at_optimum}};
  for (std::size_t j = 0; j < 2; ++j) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(j) + " moved by " + std::to_string(c.k));
      FitFixture f("Y=P1+P2*X1", {l.a, l.b}, xs, ys);
      std::vector<double> p{l.a, l.b};
      const double shift = c.k * (j == 0 ? l.se_a : l.se_b);
      p[j] += shift;
      const Verdict v = verdict_at(f, p);
      EXPECT_EQ(v.kind, c.kind);
      EXPECT_NEAR(v.optimality, std::abs(c.k), 1e-3 * std::abs(c.k));
      EXPECT_NEAR(v.step[j], -shift, 1e-3 * std::abs(shift));
    }
  }
}

TEST(OptimumVerdict, AWeightedFitIsMeasuredInItsWeightedStandardErrors) {
  std::vector<double> w;
  for (const double y : ys) w.push_back(1.0 / (y * y));
  const Line l = line_fit(w);
  FitFixture f("Y=P1+P2*X1", {l.a, l.b}, xs, ys);
  f.problem.weighting = Weighting::relative;
  f.problem.weights = w;  // xs are in ascending order: the sort kept the points in place
  const double shift = 2e-3 * l.se_b;
  const Verdict v = verdict_at(f, {l.a, l.b + shift});
  EXPECT_EQ(v.kind, VerdictKind::not_at_optimum);
  EXPECT_NEAR(v.standard_error[1], l.se_b, 1e-5 * l.se_b);
  EXPECT_NEAR(v.optimality, 2e-3, 2e-6);
}

TEST(OptimumVerdict, ABoundHoldsAParameterOnlyWhenTheDescentPointsOutOfTheBox) {
  const Line l = unweighted();
  // The slope on a bound 0.1 above its optimum, the intercept at its best for that slope: the
  // slope would go down, out of the box over its lower bound, so it is held and the intercept
  // is at its optimum; into the box under its upper bound, so it is tested and far off.
  const double b = l.b + 0.1;
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    mx += xs[i] / static_cast<double>(xs.size());
    my += ys[i] / static_cast<double>(xs.size());
  }
  const double a = my - b * mx;
  {
    FitFixture f("Y=P1+P2*X1", {a, b}, xs, ys);
    f.problem.bounds.pboundlo[1] = b;
    const Verdict v = verdict_at(f, {a, b});
    EXPECT_EQ(v.on_bounds[1], BoundHit::lower);
    EXPECT_EQ(v.tested, (std::vector<bool>{true, false}));
    EXPECT_EQ(v.kind, VerdictKind::at_optimum);
  }
  {
    FitFixture f("Y=P1+P2*X1", {a, b}, xs, ys);
    f.problem.bounds.pboundhi[1] = b;
    const Verdict v = verdict_at(f, {a, b});
    EXPECT_EQ(v.on_bounds[1], BoundHit::upper);
    EXPECT_EQ(v.tested, (std::vector<bool>{true, true}));
    EXPECT_EQ(v.kind, VerdictKind::not_at_optimum);
    EXPECT_GT(v.optimality, 1.0);
  }
  {
    // Both pressing against their lower bounds, the intercept 1 above its best: both would go
    // down, so nothing is tested.
    FitFixture f("Y=P1+P2*X1", {a + 1.0, b}, xs, ys);
    f.problem.bounds.pboundlo[1] = b;
    f.problem.bounds.pboundlo[0] = a + 1.0;
    const Verdict v = verdict_at(f, {a + 1.0, b});
    EXPECT_EQ(v.kind, VerdictKind::not_tested);
    EXPECT_FALSE(v.no_degrees_of_freedom);
    EXPECT_TRUE(std::isnan(v.optimality));
  }
  {
    // 1e-9 relative from a bound is on it; 1e-8 is not.
    FitFixture f("Y=P1+P2*X1", {a, b}, xs, ys);
    f.problem.bounds.pboundlo[1] = b * (1 - 0.5e-9);
    EXPECT_EQ(verdict_at(f, {a, b}).on_bounds[1], BoundHit::lower);
    f.problem.bounds.pboundlo[1] = b * (1 - 1e-8);
    EXPECT_EQ(verdict_at(f, {a, b}).on_bounds[1], BoundHit::none);
  }
}

TEST(OptimumVerdict, DependentColumnsAreUndetermined) {
  const Line l = unweighted();
  FitFixture f("Y=P1+P3+P2*X1", {0.5 * l.a, l.b, 0.5 * l.a}, xs, ys);
  const Verdict v = verdict_at(f, {0.5 * l.a, l.b, 0.5 * l.a});
  EXPECT_EQ(v.kind, VerdictKind::undetermined);
  EXPECT_LT(v.reciprocal_condition, determination_limit);
  EXPECT_TRUE(std::isnan(v.optimality));
  EXPECT_TRUE(v.standard_error.empty());
}

TEST(OptimumVerdict, NoDegreesOfFreedomAreNotTested) {
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1.0, 2.0}, {3.0, 5.0});
  const Verdict v = optimum_verdict(f.problem, f.problem.vars, f.model);
  EXPECT_EQ(v.kind, VerdictKind::not_tested);
  EXPECT_TRUE(v.no_degrees_of_freedom);
}

TEST(OptimumVerdict, ResidualsThatAreNotNumbersAreNotAnOptimum) {
  FitFixture f("Y=P1+SQRT(P2)*X1", {1.0, -2.0}, xs, ys);
  const Verdict v = optimum_verdict(f.problem, f.problem.vars, f.model);
  EXPECT_EQ(v.kind, VerdictKind::not_at_optimum);
  EXPECT_TRUE(std::isnan(v.optimality));
}

TEST(OptimumVerdict, DataFittedExactlyAreAtTheOptimum) {
  // Residuals of rounding only: the step and the standard errors are both made of rounding, and
  // a step that would change the fitted values by a few rounding errors is no step.
  std::vector<double> y;
  for (const double x : xs) y.push_back(0.1 + 0.3 * x);
  FitFixture f("Y=P1+P2*X1", {0.1, 0.3}, xs, y);
  const Verdict v = optimum_verdict(f.problem, f.problem.vars, f.model);
  EXPECT_EQ(v.kind, VerdictKind::at_optimum);
  // One standard error of ordinary data off is a step the arithmetic resolves.
  const double b = 0.3 * (1 + 1e-6);
  const Verdict off = verdict_at(f, {0.1, b});
  EXPECT_EQ(off.kind, VerdictKind::not_at_optimum);
  EXPECT_FALSE(off.at_resolution);
}

}  // namespace
}  // namespace rivo
