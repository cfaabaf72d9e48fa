// The statistics and the uncertainty of a weighted straight-line fit, worked out by hand: the
// weighted sums, R-squared about the weighted mean, and the table's residuals in Y's units.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "reports/statistics.hpp"
#include "reports/uncertainty.hpp"
#include "support/fit_fixture.hpp"

namespace rivo {
namespace {

using testing::FitFixture;
using testing::split_lines;

// The straight line of both tests, its points weighted 1, 4, 1 and 1/4.
FitFixture weighted_line() {
  return FitFixture("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, {3.1, 4.9, 7.2, 8.8});
}

FitProblem weighted(FitProblem problem) {
  problem.weighting = Weighting::sd;
  problem.weights = {1.0, 4.0, 1.0, 0.25};
  return problem;
}

// y = 3.1, 4.9, 7.2, 8.8 against 1 + 2x with weights 1, 4, 1, 1/4 (square roots 1, 2, 1, 1/2):
// residuals 0.1, -0.1, 0.2, -0.2; weighted SSR 0.01 + 0.04 + 0.04 + 0.01 = 0.1; weighted mean
// 32.1 / 6.25 = 5.136; weighted SST 4.145296 + 0.222784 + 4.260096 + 3.356224 = 11.9844.
TEST(WeightedStatistics, SumsAboutTheWeightedMean) {
  FitFixture f = weighted_line();
  FitProblem problem = weighted(f.problem);
  std::ostringstream out;
  // The fit's own residuals are the weighted ones; the table shows Y_obs - Y_calc.
  const std::vector<double> weighted{0.1, -0.2, 0.2, -0.1};
  ParserEvaluator model(problem);
  const Statistics s = output_statistics(out, problem, weighted, model);
  EXPECT_NEAR(s.mean, 5.136, 1e-14);
  EXPECT_NEAR(s.ssr, 0.1, 1e-14);
  EXPECT_NEAR(s.sst, 11.9844, 1e-12);
  EXPECT_NEAR(s.r2, 1.0 - 0.1 / 11.9844, 1e-14);
  EXPECT_NEAR(s.se, std::sqrt(0.05), 1e-14);
  EXPECT_NEAR(s.aicc, 4 * std::log(0.025) + 16, 1e-12);
  const std::vector<std::string> lines = split_lines(out.str());
  ASSERT_GE(lines.size(), 13U);
  EXPECT_EQ(lines[2], "   R-squared:   0.991656");
  EXPECT_EQ(lines[9], "      1.000000       3.100000       3.000000       0.100000");
  EXPECT_EQ(lines[10], "      2.000000       4.900000       5.000000      -0.100000");
  EXPECT_EQ(lines[11], "      3.000000       7.200000       7.000000       0.200000");
  EXPECT_EQ(lines[12], "      4.000000       8.800000       9.000000      -0.200000");
}

// The same line: with W = diag(1, 4, 1, 1/4) and the rows (1, x) of the Jacobian,
// J'WJ = [[6.25, 13], [13, 30]], whose inverse is [[30, -13], [-13, 6.25]] / 18.5; with
// sigma^2 = 0.1 / 2 the standard errors are sqrt(0.05 * 30 / 18.5) and sqrt(0.05 * 6.25 / 18.5).
TEST(WeightedUncertainty, StandardErrorsFromTheWeightedNormalMatrix) {
  FitFixture f = weighted_line();
  FitProblem problem = weighted(f.problem);
  ParserEvaluator model(problem);
  const Uncertainty u = stderrpar(problem, model);
  ASSERT_FALSE(u.aborted);
  // The central differences of a straight line are exact to rounding.
  EXPECT_NEAR(u.se[0], std::sqrt(0.05 * 30.0 / 18.5), 1e-9);
  EXPECT_NEAR(u.se[1], std::sqrt(0.05 * 6.25 / 18.5), 1e-9);
  EXPECT_NEAR(u.correlation[1], -13.0 / std::sqrt(30.0 * 6.25), 1e-9);
}

}  // namespace
}  // namespace rivo
