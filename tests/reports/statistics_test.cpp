// Fit statistics: the corrected AIC and its guards, and the printed statistics block and
// comparison table for straight-line fits whose figures are worked out by hand.
#include "reports/statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/fit_fixture.hpp"

namespace rivo {
namespace {

using testing::FitFixture;
using testing::split_lines;

// Expected wherever n - k - 1 is zero or less, since the correction term of the AICc divides by
// that count. It is a finite number, so the tests can compare it with plain equality.
constexpr double kHuge = std::numeric_limits<double>::max();

// The expected figures follow n ln(SSR/n) + 2k + 2k(k+1)/(n-k-1). An SSR that is NaN or below
// 1e-30 is replaced by 1e-30 before the division by n. For 4 points and 2 parameters the last two
// terms are 4 and 12/1 = 12.
TEST(Aicc, ValuesAndGuards) {
  struct Case {
    const char* name;
    double ssr;
    int n, k;
    double expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      // 10 ln(0.05) + 6 + 24/6
      {"ten points", 0.5, 10, 3, -19.957322735539908},
      {"perfect fit takes the floor", 0.0, 4, 2, 4 * std::log(1e-30 / 4) + 4 + 12},
      {"NaN takes the floor", nan, 4, 2, 4 * std::log(1e-30 / 4) + 4 + 12},
      {"tiny sum below the floor", 1e-40, 5, 1, 5 * std::log(1e-30 / 5) + 2 + 4.0 / 3},
      {"one point to spare", 0.5, 4, 3, kHuge},
      {"as many points as parameters", 0.5, 3, 3, kHuge},
      {"fewer points", 0.5, 2, 3, kHuge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is relative because the expected values run from about -20 to the largest
    // double. For that largest double it is still finite, so an infinite result would fail.
    EXPECT_NEAR(aicc(c.ssr, c.n, c.k), c.expected, 1e-12 * std::fabs(c.expected));
  }
  EXPECT_NEAR(aicc(0.5, 10, 3), -19.9573, 5e-5);
}

// What one run leaves behind: the returned figures, the fitted values stored in the problem, and
// the printed text cut into lines.
struct Printed {
  Statistics stats;
  std::vector<double> ycalc;
  std::vector<std::string> lines;
};

// Runs the report on the fixture's own problem, not on a copy, so a test can look at the variable
// slots afterwards.
Printed run_statistics(FitFixture& f, const std::vector<double>& res) {
  std::ostringstream out;
  Printed p;
  FitProblem& problem = f.problem;  // its X slots as the report leaves them
  // One entry per point, filled with -1, which is no fitted value in the tests that compare ycalc.
  // An entry the report failed to write would therefore show up.
  problem.ycalc.assign(problem.x1.size(), -1.0);
  p.stats = output_statistics(out, problem, res, f.model);
  p.ycalc = problem.ycalc;
  p.lines = split_lines(out.str());
  return p;
}

// Observed minus calculated, the sign the printed table uses. The loop runs over y, so f must be
// at least as long.
std::vector<double> residuals_of(const std::vector<double>& y, const std::vector<double>& f) {
  std::vector<double> r;
  for (std::size_t i = 0; i < y.size(); ++i) r.push_back(y[i] - f[i]);
  return r;
}

const char* const kHeader = "      X              Y_obs          Y_calc         Residual";

// y = 3.1, 4.9, 7.2, 8.8 against the line 1 + 2x: residuals 0.1, -0.1, 0.2, -0.2, SSR 0.1,
// mean 6, SST 18.9, R^2 1 - 0.1/18.9, SE sqrt(0.1/2), AICc 4 ln(0.025) + 4 + 12.
TEST(OutputStatistics, BlockAndTableForAStraightLine) {
  const std::vector<double> ys = {3.1, 4.9, 7.2, 8.8};
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, ys);
  const Printed p = run_statistics(f, residuals_of(ys, {3, 5, 7, 9}));
  EXPECT_EQ(p.ycalc, (std::vector<double>{3, 5, 7, 9}));
  EXPECT_NEAR(p.stats.mean, 6.0, 1e-14);
  EXPECT_NEAR(p.stats.ssr, 0.1, 1e-14);
  EXPECT_NEAR(p.stats.sst, 18.9, 1e-13);
  EXPECT_NEAR(p.stats.r2, 1.0 - 0.1 / 18.9, 1e-14);
  EXPECT_NEAR(p.stats.se, std::sqrt(0.05), 1e-14);
  EXPECT_NEAR(p.stats.aicc, 4 * std::log(0.025) + 16, 1e-12);
  const std::vector<std::string> expected = {
      "",
      " Statistics:",
      "   R-squared:   0.994709",
      "   Standard error:  0.22361E+00",
      "   Sum of squares:  0.10000E+00",
      "   Corrected AIC:   0.12445E+01",
      "",
      " Data comparison:",
      kHeader,
      "      1.000000       3.100000       3.000000       0.100000",
      "      2.000000       4.900000       5.000000      -0.100000",
      "      3.000000       7.200000       7.000000       0.200000",
      "      4.000000       8.800000       9.000000      -0.200000",
  };
  EXPECT_EQ(p.lines, expected);
  EXPECT_EQ(f.problem.vars[2], 4.0);  // the X slot holds the last point
}

// find counts from 0, so a label's start plus its length is the 1-based column of its last
// character: Y_obs starts at index 21, and 21 + 5 = 26.
TEST(OutputStatistics, HeaderColumns) {
  const std::string header = kHeader;
  EXPECT_EQ(header.find('X'), 6u);              // column 7
  EXPECT_EQ(header.find("Y_obs") + 5, 26u);     // ends in column 26
  EXPECT_EQ(header.find("Y_calc") + 6, 42u);    // column 42
  EXPECT_EQ(header.find("Residual") + 8, 59u);  // column 59
}

TEST(OutputStatistics, ResidualColumnShowsTheCallersVector) {
  const std::vector<double> ys = {3.1, 4.9, 7.2, 8.8};
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, ys);
  // These residuals do not belong to the data: their squares sum to about 0.3125, not 0.1. The
  // last two are too small for six decimals, yet the negative one keeps its sign and prints as
  // -0.000000.
  const Printed p = run_statistics(f, {0.5, -0.25, 1e-9, -1e-9});
  EXPECT_EQ(p.lines[9], "      1.000000       3.100000       3.000000       0.500000");
  EXPECT_EQ(p.lines[10], "      2.000000       4.900000       5.000000      -0.250000");
  EXPECT_EQ(p.lines[11], "      3.000000       7.200000       7.000000       0.000000");
  EXPECT_EQ(p.lines[12], "      4.000000       8.800000       9.000000      -0.000000");
  EXPECT_NEAR(p.stats.ssr, 0.1, 1e-14);  // the figures come from the model, not from res
}

// The data lie exactly on 1 + 2x in whole numbers, so the residuals are exactly zero and SSR can
// be compared without a tolerance. Only the AICc needs the floor, as the logarithm of zero is not
// finite.
TEST(OutputStatistics, PerfectFit) {
  const std::vector<double> ys = {3, 5, 7, 9};
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, ys);
  const Printed p = run_statistics(f, {0, 0, 0, 0});
  EXPECT_EQ(p.stats.ssr, 0.0);
  EXPECT_EQ(p.lines[2], "   R-squared:   1.000000");
  EXPECT_EQ(p.lines[3], "   Standard error:  0.00000E+00");
  EXPECT_EQ(p.lines[4], "   Sum of squares:  0.00000E+00");
  // 4 ln(1e-30/4) + 4 + 12 = -265.855...
  EXPECT_NEAR(p.stats.aicc, -265.85538860376504, 1e-10);
  EXPECT_EQ(p.lines[5], "   Corrected AIC:  -0.26586E+03");
}

// With no scatter about the mean, SST is 0 and 1 - SSR/SST would be 0/0. The report gives 0 here,
// even though the model meets every point.
TEST(OutputStatistics, AllObservationsEqualGiveZeroRSquared) {
  const std::vector<double> ys = {5, 5, 5, 5};
  FitFixture f("Y=P1+P2*X1", {5.0, 0.0}, {1, 2, 3, 4}, ys);
  const Printed p = run_statistics(f, {0, 0, 0, 0});
  EXPECT_EQ(p.stats.sst, 0.0);
  EXPECT_EQ(p.lines[2], "   R-squared:   0.000000");
}

// Both parameters are zero, so every fitted value is 0 and the residuals are the observations
// themselves, which is why ys is passed as res.
TEST(OutputStatistics, FitWorseThanTheMeanHasNegativeRSquared) {
  const std::vector<double> ys = {3.1, 4.9, 7.2, 8.8};
  FitFixture f("Y=P1+P2*X1", {0.0, 0.0}, {1, 2, 3, 4}, ys);
  const Printed p = run_statistics(f, ys);
  // SSR = 3.1^2 + 4.9^2 + 7.2^2 + 8.8^2 = 162.9 against SST = 18.9
  EXPECT_NEAR(p.stats.r2, 1.0 - 162.9 / 18.9, 1e-12);
  EXPECT_EQ(p.lines[2], "   R-squared:  -7.619048");
}

TEST(OutputStatistics, OnePointToSparePrintsTheLargestDouble) {
  const std::vector<double> ys = {3.1, 4.9, 7.2};
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3}, ys);
  const Printed p = run_statistics(f, residuals_of(ys, {3, 5, 7}));
  EXPECT_EQ(p.stats.aicc, kHuge);
  // The exponent needs three digits, so the letter E gives way and the field keeps its width:
  // 0.17977+309 stands for 0.17977 times 10^309.
  EXPECT_EQ(p.lines[5], "   Corrected AIC:   0.17977+309");
  // SSR 0.06 on one degree of freedom
  EXPECT_EQ(p.lines[3], "   Standard error:  0.24495E+00");
}

// n - k is 0, so the standard error is the root of SSR/0: infinity for an SSR of 0.02, NaN for an
// SSR of 0. Both words are right-aligned in the 13 characters a number takes.
TEST(OutputStatistics, AsManyPointsAsParametersHaveNoFiniteStandardError) {
  {
    const std::vector<double> ys = {3.1, 4.9};
    FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2}, ys);
    const Printed p = run_statistics(f, residuals_of(ys, {3, 5}));
    EXPECT_EQ(p.lines[3], "   Standard error:     Infinity");
    EXPECT_EQ(p.lines[5], "   Corrected AIC:   0.17977+309");
  }
  {
    const std::vector<double> ys = {3, 5};
    FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2}, ys);
    const Printed p = run_statistics(f, {0, 0});
    EXPECT_EQ(p.lines[3], "   Standard error:          NaN");
  }
}

// With two X columns the model reads X2 from its slot, while the table still shows X1.
TEST(OutputStatistics, SecondXColumnFeedsTheModel) {
  // The model gives 2 * 3 + 1 = 7 and 2 * 3.5 + 2 = 9, so the fit is exact only if X2 is loaded
  // afresh for each point.
  const std::vector<double> ys = {7, 9};
  FitFixture f("Y=P1*X2+P2*X1", {2.0, 1.0}, {1, 2}, ys, {3, 3.5});
  const Printed p = run_statistics(f, {0, 0});
  EXPECT_EQ(p.ycalc, (std::vector<double>{7, 9}));
  EXPECT_EQ(p.lines[9], "      1.000000       7.000000       7.000000       0.000000");
  EXPECT_EQ(p.lines[10], "      2.000000       9.000000       9.000000       0.000000");
  // The slot keeps the X2 of the last point, just as the X1 slot keeps its last value.
  EXPECT_EQ(f.problem.vars[3], 3.5);
}

}  // namespace
}  // namespace rivo
