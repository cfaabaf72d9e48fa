// The simplex search: start simplex, the order of reflection, expansion, contractions and
// shrink (traced by hand on one-parameter problems), clamping, NaN values and the counts.
#include "fitting/nelder_mead.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/fit_support.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::HandModel;
using testing::RecordingEvaluator;
using Sweep = RecordingEvaluator::Sweep;

const double nan = std::numeric_limits<double>::quiet_NaN();

struct Search {
  NelderMeadResult result;
  std::vector<double> best;
  std::vector<std::vector<double>> points;
};

// Minimises the sum over the data of (y - f)^2 from x0 with step 0.1 and ftol 1e-8.
Search search(HandModel f, std::vector<double> x0, std::vector<double> y, double lo, double hi,
              int maxit) {
  const auto np = static_cast<int>(x0.size());
  std::vector<double> x1(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) x1[i] = static_cast<double>(i + 1);
  const std::vector<double> zeros(y.size(), 0.0);
  std::vector<double> vars = x0;
  vars.push_back(0.0);
  vars.push_back(1.0);
  const std::vector<double> step(x0.size(), 0.1);
  FitProblem problem =
      testing::sweep_problem(x1, zeros, zeros, y, static_cast<int>(y.size()), {np, 1, 1});
  problem.bounds =
      make_mask_bounds(std::vector<double>(x0.size(), lo), std::vector<double>(x0.size(), hi), np);
  // The point of every sum-of-squares evaluation, each one sweep.
  RecordingEvaluator model(problem, std::move(f));
  Search s;
  // The start point and the best point share one buffer, as in the fit.
  s.best = x0;
  s.result = nelder_mead(problem, s.best, vars, step, 1e-8, maxit, s.best, model);
  s.points = std::move(model.parameters);
  EXPECT_EQ(model.sweeps, std::vector<Sweep>(s.points.size(), Sweep::squares));
  EXPECT_EQ(s.result.evaluations, static_cast<int>(s.points.size()));
  return s;
}

// f = P1 for a one-parameter problem; f = P(X1) for several (one data point per parameter).
HandModel identity() {
  return {[](std::span<const double> v, int np) {
    return v[static_cast<std::size_t>(v[static_cast<std::size_t>(np)]) - 1];
  }};
}

void expect_points(const std::vector<std::vector<double>>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i][0], want[i], 1e-12) << i;
}

TEST(NelderMead, ReflectionExpansionAndInsideContraction) {
  // (p - 1)^2 from 0: expansions to 0.3 and 0.7, a reflection to 1.1, an inside contraction
  // to 0.9, then 1.1 and 0.9 are equally good and the search has converged.
  const Search s = search(identity(), {0.0}, {1.0}, -10, 10, 100);
  expect_points(s.points, {0, 0.1, 0.2, 0.3, 0.5, 0.7, 1.1, 1.5, 1.5, 0.9});
  EXPECT_EQ(s.result.nmiter, 5);
  EXPECT_TRUE(s.result.converged);
  EXPECT_NEAR(std::abs(s.best[0] - 1.0), 0.1, 1e-12);
  EXPECT_NEAR(s.result.fbest, 0.01, 1e-12);
}

TEST(NelderMead, OutsideContractionThenInsideContraction) {
  // (p + 0.04)^2 from 0, limited to two iterations.
  const Search s = search(identity(), {0.0}, {-0.04}, -10, 10, 2);
  expect_points(s.points, {0, 0.1, -0.1, -0.05, -0.1, -0.025});
  EXPECT_EQ(s.result.nmiter, 2);
  EXPECT_FALSE(s.result.converged);
  EXPECT_NEAR(s.best[0], -0.05, 1e-12);
  EXPECT_NEAR(s.result.fbest, 1e-4, 1e-12);
}

TEST(NelderMead, ShrinkWhenTheInsideContractionFails) {
  // A step function of p: both contractions around 0.05 are worse, so the simplex shrinks
  // toward 0.1; an outside contraction then reaches an equally good point.
  const HandModel steps{[](std::span<const double> v, int) {
    const double p = v[0];
    return p < 0.025 ? 1.0 : p < 0.075 ? 3.0 : p < 0.14 ? 0.5 : 2.0;
  }};
  const Search s = search(steps, {0.0}, {0.0}, -10, 10, 100);
  expect_points(s.points, {0, 0.1, 0.2, 0.05, 0.05, 0.15, 0.125});
  EXPECT_EQ(s.result.nmiter, 3);
  EXPECT_TRUE(s.result.converged);
  EXPECT_NEAR(s.best[0], 0.125, 1e-12);  // the first of two equal values
  EXPECT_EQ(s.result.fbest, 0.25);
}

TEST(NelderMead, StartSimplexUsesTheAbsoluteStepForZeroAndTinyComponents) {
  const Search zero = search(identity(), {0.0, 5.0}, {0, 0}, -10, 10, 0);
  ASSERT_EQ(zero.points.size(), 3u);
  EXPECT_EQ(zero.points[0], (std::vector<double>{0.0, 5.0}));
  EXPECT_EQ(zero.points[1], (std::vector<double>{0.1, 5.0}));
  EXPECT_EQ(zero.points[2], (std::vector<double>{0.0, 5.5}));
  EXPECT_EQ(zero.result.nmiter, 0);
  EXPECT_FALSE(zero.result.converged);

  const double subnormal = 1e-310;
  const Search tiny = search(identity(), {subnormal, 5.0}, {0, 0}, -10, 10, 0);
  EXPECT_EQ(tiny.points[1], (std::vector<double>{0.1, 5.0}));
}

TEST(NelderMead, FlatSimplexConvergesInTheFirstIteration) {
  const HandModel flat{[](std::span<const double>, int) { return 2.0; }};
  const Search s = search(flat, {1.0, 3.0}, {0, 0}, -10, 10, 100);
  EXPECT_EQ(s.result.nmiter, 1);
  EXPECT_TRUE(s.result.converged);
  EXPECT_EQ(s.best, (std::vector<double>{1.0, 3.0}));
  EXPECT_EQ(s.result.fbest, 8.0);
}

TEST(NelderMead, PointsOutsideTheBoundsAreClampedAndKeptClamped) {
  const HandModel flat{[](std::span<const double>, int) { return 2.0; }};
  const Search s = search(flat, {5.0, 1.0}, {0, 0}, 0, 2, 100);
  const double inside = 2.0 - 2.0 * (1.0 - 0.99);
  ASSERT_EQ(s.points.size(), 3u);
  EXPECT_DOUBLE_EQ(s.points[0][0], inside);
  EXPECT_DOUBLE_EQ(s.points[1][0], inside);
  EXPECT_DOUBLE_EQ(s.points[2][1], 1.1);
  EXPECT_EQ(s.result.nmiter, 1);
  EXPECT_DOUBLE_EQ(s.best[0], inside);
  EXPECT_EQ(s.best[1], 1.0);
}

TEST(NelderMead, AllValuesNanReturnsTheStartPoint) {
  const HandModel broken{[](std::span<const double>, int) { return nan; }};
  const Search s = search(broken, {1.0, 3.0}, {0, 0}, -10, 10, 100);
  EXPECT_EQ(s.result.nmiter, 100);
  EXPECT_FALSE(s.result.converged);
  EXPECT_EQ(s.best, (std::vector<double>{1.0, 3.0}));
  EXPECT_TRUE(std::isnan(s.result.fbest));
}

TEST(NelderMead, IterationLimitReturnsTheBestPointFound) {
  // The minimum has a zero sum, so the relative test never holds: 100 iterations.
  const Search s = search(identity(), {1.0, 1.0}, {3.0, -1.0}, -10, 10, 100);
  EXPECT_EQ(s.result.nmiter, 100);
  EXPECT_FALSE(s.result.converged);
  EXPECT_NEAR(s.best[0], 3.0, 1e-4);
  EXPECT_NEAR(s.best[1], -1.0, 1e-4);
  const double d0 = 3.0 - s.best[0], d1 = -1.0 - s.best[1];
  EXPECT_EQ(s.result.fbest, d0 * d0 + d1 * d1);
}

TEST(NelderMead, EveryEvaluationRebuildsOnceAndSeesTheDataInOrder) {
  const std::vector<double> x1{1, 2}, zeros{0, 0}, y{0, 0};
  std::vector<double> x{1.0, 2.0};
  const std::vector<double> vars{1.0, 2.0, 0.0, 1.0};
  const std::vector<double> step{0.1, 0.1};
  FitProblem problem = testing::sweep_problem(x1, zeros, zeros, y, 2, {2, 1, 1});
  problem.bounds = make_mask_bounds(std::vector<double>{-10, -10}, std::vector<double>{10, 10}, 2);
  RecordingEvaluator model(problem, identity());
  (void)nelder_mead(problem, x, vars, step, 1e-8, 0, x, model);
  // Three points, one sweep each, over the data in order.
  EXPECT_EQ(model.sweeps, std::vector<Sweep>(3, Sweep::squares));
  ASSERT_EQ(model.calls.size(), 6U);
  for (std::size_t c = 0; c < 6; ++c) EXPECT_EQ(model.calls[c][2], x1[c % 2]) << c;

  // Through the parser, each sweep rebuilds once, at its first point, and the search returns
  // what the parser printed. "*P1)" warns at every build and at every evaluation.
  problem.eqn = padded("Y=*P1)", text_length);
  ParserEvaluator parser(problem);
  const NelderMeadResult r = nelder_mead(problem, x, vars, step, 1e-8, 0, x, parser);
  const std::string sweep = std::string(" WARNING: attempt to pop from empty TokenStack\n") +
                            " WARNING: attempt to pop from empty NumberStack\n" +
                            " WARNING: attempt to pop from empty NumberStack\n";
  EXPECT_EQ(r.printed, sweep + sweep + sweep);
  EXPECT_EQ(parser.take_printed(), "");
}

}  // namespace
}  // namespace rivo
