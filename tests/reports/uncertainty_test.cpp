// Parameter uncertainty: the in-place inverse against hand-computed inverses, the t table and its
// bands, the correlation print, and stderrpar on exact and published cases (including a
// least-squares check on the Puromycin "treated" data refined inside the test).
#include "reports/uncertainty.hpp"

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

// ---- lumatinv -------------------------------------------------------------------------------

void expect_matrix_near(const std::vector<double>& actual, const std::vector<double>& expected,
                        double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
  }
}

TEST(Lumatinv, InvertsHandComputedMatrices) {
  struct Case {
    const char* name;
    int n;
    std::vector<double> a, inverse;  // column-major
  };
  const std::vector<Case> cases = {
      {"1x1", 1, {4.0}, {0.25}},
      // [4 7; 2 6]: det 10, inverse [0.6 -0.7; -0.2 0.4]
      {"2x2", 2, {4, 2, 7, 6}, {0.6, -0.2, -0.7, 0.4}},
      // a zero in the leading position needs the row exchange
      {"2x2 exchange", 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
      // [1 2; 3 4]: the second row is the pivot; inverse [-2 1; 1.5 -0.5]
      {"2x2 pivot", 2, {1, 3, 2, 4}, {-2, 1.5, 1, -0.5}},
      // the second-difference matrix: inverse (1/4)[3 2 1; 2 4 2; 1 2 3]
      {"3x3 tridiagonal",
       3,
       {2, -1, 0, -1, 2, -1, 0, -1, 2},
       {0.75, 0.5, 0.25, 0.5, 1.0, 0.5, 0.25, 0.5, 0.75}},
      // [0 2 0; 1 0 0; 0 0 4]: inverse [0 1 0; 0.5 0 0; 0 0 0.25]
      {"3x3 permutation", 3, {0, 1, 0, 2, 0, 0, 0, 0, 4}, {0, 0.5, 0, 1, 0, 0, 0, 0, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a = c.a;
    EXPECT_EQ(lumatinv(a, c.n), 0);
    expect_matrix_near(a, c.inverse, 1e-15);
  }
}

TEST(Lumatinv, ProductWithTheOriginalIsTheIdentity) {
  const int n = 6;
  std::vector<double> a(n * n);
  // A non-symmetric matrix whose elimination needs row exchanges at several steps.
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      a[i + j * n] = std::sin(1.0 + i * 7.0 + j * 3.0) * (i == (j + 2) % n ? 5.0 : 1.0);
    }
  }
  std::vector<double> inv = a;
  ASSERT_EQ(lumatinv(inv, n), 0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double left = 0.0, right = 0.0;
      for (int k = 0; k < n; ++k) {
        left += a[i + k * n] * inv[k + j * n];
        right += inv[i + k * n] * a[k + j * n];
      }
      EXPECT_NEAR(left, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
      EXPECT_NEAR(right, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
  }
}

TEST(Lumatinv, ZeroPivotReportsItsStepAndLeavesTheMatrixAlone) {
  struct Case {
    const char* name;
    int n;
    std::vector<double> a;
    int info;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"1x1 zero", 1, {0.0}, 1},
      {"zero first column", 2, {0, 0, 1, 2}, 1},
      {"dependent rows", 2, {1, 2, 2, 4}, 2},
      {"equal columns", 3, {1, 2, 4, 1, 2, 4, 0, 1, 5}, 2},
      {"last pivot", 3, {1, 0, 0, 0, 1, 0, 0, 0, 0}, 3},
      // NaN entries are passed over by the pivot search, so the zero below is chosen
      {"NaN above a zero", 2, {nan, 0, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> a = c.a;
    EXPECT_EQ(lumatinv(a, c.n), c.info);
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(c.a[i])) {
        EXPECT_TRUE(std::isnan(a[i]));
      } else {
        EXPECT_EQ(a[i], c.a[i]);
      }
    }
  }
}

TEST(Lumatinv, AllNaNColumnTakesTheFirstRow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> a = {nan, nan, 1, 1};
  EXPECT_EQ(lumatinv(a, 2), 0);  // a NaN pivot is not an exact zero
}

// ---- t2t95 ----------------------------------------------------------------------------------

TEST(T2t95, TableForUpToTwentyDegrees) {
  const std::vector<double> table = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                                     2.306,  2.262, 2.228, 2.201, 2.179, 2.160, 2.145,
                                     2.131,  2.120, 2.110, 2.101, 2.093, 2.086};
  for (int dof = 1; dof <= 20; ++dof) EXPECT_EQ(t2t95(dof), table[dof - 1]) << dof;
}

TEST(T2t95, BandsMeetTheTableAndFallTowardsTheNormalValue) {
  EXPECT_NEAR(t2t95(21), 2.08186, 5e-6);
  EXPECT_NEAR(t2t95(30), 2.045, 1e-15);
  EXPECT_NEAR(t2t95(60), 2.000, 1e-15);
  EXPECT_NEAR(t2t95(100), 1.96 + 0.04 * std::exp(-0.4), 1e-15);
  EXPECT_NEAR(t2t95(100), 1.98681, 5e-6);
  EXPECT_EQ(t2t95(1000), 1.96);
  EXPECT_EQ(t2t95(123456), 1.96);
  // each band ends close to where the next begins
  EXPECT_NEAR(t2t95(29), 2.045 * std::exp(std::log(2.086 / 2.045) / 10), 1e-12);
  EXPECT_NEAR(t2t95(59), 2.000 * std::exp(std::log(2.045 / 2.000) / 30), 1e-12);
  EXPECT_GT(t2t95(999), 1.96);
  for (int dof = 1; dof < 1000; ++dof) EXPECT_GE(t2t95(dof), t2t95(dof + 1)) << dof;
}

// ---- corrprint ------------------------------------------------------------------------------

TEST(Corrprint, TwoParametersWithStrongNegativeCorrelation) {
  std::ostringstream out;
  corrprint(out, 2, std::vector<double>{1.0, -0.95, -0.95, 1.0}, "Correlation");
  EXPECT_EQ(out.str(),
            " Correlation MATRIX:\n"
            "   P(1)      0.1000D+01\n"
            "   P(2)      -.9500D+00     0.1000D+01\n"
            "\n\n");
}

TEST(Corrprint, RowsBeyondTenValuesContinueOnAFurtherLine) {
  const int n = 12;
  std::vector<double> r(n * n, 0.0);
  for (int i = 0; i < n; ++i) r[i + i * n] = 1.0;
  r[10 + 9 * n] = 0.5;  // row 11, column 10: the last value of the first line
  std::ostringstream out;
  corrprint(out, n, r, "Correlation   ");
  const auto lines = split_lines(out.str());
  const std::string zero = "     0.0000D+00";
  const std::string one = "     0.1000D+01";
  ASSERT_EQ(lines.size(), 1u + 10u + 2u * 2u + 2u);  // rows 11 and 12 take two lines
  EXPECT_EQ(lines[0], " Correlation MATRIX:");
  EXPECT_EQ(lines[1], "   P(1) " + one);
  EXPECT_EQ(
      lines[9], "   P(9) " + [&] {
        std::string s;
        for (int k = 0; k < 8; ++k) s += zero;
        return s + one;
      }());
  std::string ten;
  for (int k = 0; k < 9; ++k) ten += zero;
  EXPECT_EQ(lines[10], "   P(10) " + ten + one);  // the number takes the room it needs
  EXPECT_EQ(lines[11], "   P(11) " + ten + "     0.5000D+00");
  EXPECT_EQ(lines[12], one);
  EXPECT_EQ(lines[13], "   P(12) " + ten + zero);
  EXPECT_EQ(lines[14], zero + one);
  EXPECT_EQ(lines[15], "");
  EXPECT_EQ(lines[16], "");
}

TEST(Corrprint, NoRowsPrintsTitleAndSpacing) {
  std::ostringstream out;
  corrprint(out, 0, {}, "Correlation");
  EXPECT_EQ(out.str(), " Correlation MATRIX:\n\n\n");
}

// ---- stderrpar ------------------------------------------------------------------------------

MaskBounds all_free(int np) {
  MaskBounds b;
  b.pboundlo.assign(static_cast<std::size_t>(np), -1e10);
  b.pboundhi.assign(static_cast<std::size_t>(np), 1e10);
  b.pmask.assign(static_cast<std::size_t>(np), 1);
  b.maskidx.assign(static_cast<std::size_t>(np), 0);
  b.unmasked = np;
  return b;
}

MaskBounds with_mask(std::vector<int> pmask) {
  MaskBounds b = all_free(static_cast<int>(pmask.size()));
  b.pmask = std::move(pmask);
  b.masked = 0;
  for (std::size_t i = 0; i < b.pmask.size(); ++i) {
    if (b.pmask[i] == 0) {
      ++b.masked;
      b.maskidx[i] = static_cast<int>(i) + 1;
    }
  }
  b.unmasked = static_cast<int>(b.pmask.size()) - b.masked;
  return b;
}

struct Outcome {
  Uncertainty result;
  std::string printed;
};

Outcome run_stderrpar(FitFixture& f, const MaskBounds& bounds) {
  std::ostringstream out;
  Outcome run;
  FitProblem& problem = f.problem;  // its X slots as the report leaves them
  problem.bounds = bounds;
  run.result = stderrpar(problem, f.model);
  print_uncertainty(out, problem, run.result);
  run.printed = out.str();
  return run;
}

// y = 1 + 2 x exactly: every residual is 0. For the straight line the normal matrix is
// [4 10; 10 30] (columns -1 and -x), whose inverse is [1.5 -0.5; -0.5 0.2].
TEST(Stderrpar, PerfectFitGivesSmallButNonZeroErrors) {
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, {3, 5, 7, 9});
  const Outcome run = run_stderrpar(f, all_free(2));
  ASSERT_FALSE(run.result.aborted);
  const double sigma = std::sqrt(2.22e-16 / 2.0);
  EXPECT_NEAR(run.result.se[0] / (sigma * std::sqrt(1.5)), 1.0, 1e-7);
  EXPECT_NEAR(run.result.se[1] / (sigma * std::sqrt(0.2)), 1.0, 1e-7);
  EXPECT_GT(run.result.se[1], 0.0);
  EXPECT_EQ(run.result.ci[0], run.result.se[0] * 4.303);
  EXPECT_EQ(run.result.ci[1], run.result.se[1] * 4.303);
  ASSERT_EQ(run.result.correlation.size(), 4u);
  EXPECT_NEAR(run.result.correlation[1], -0.5 / std::sqrt(0.3), 1e-7);
  EXPECT_NEAR(run.result.correlation[2], -0.5 / std::sqrt(0.3), 1e-7);
  EXPECT_NEAR(run.result.correlation[0], 1.0, 1e-12);
  EXPECT_EQ(run.printed,
            "\n"
            " Number of masked parameters:  0\n"
            "\n"
            " Model: Y=P1+P2*X1\n"
            "\n"
            " Correlation MATRIX:\n"
            "   P(1)      0.1000D+01\n"
            "   P(2)      -.9129D+00     0.1000D+01\n"
            "\n\n");
  // the X slot holds the last point; the parameters are untouched
  EXPECT_EQ(f.problem.vars[0], 1.0);
  EXPECT_EQ(f.problem.vars[1], 2.0);
  EXPECT_EQ(f.problem.vars[2], 4.0);
  EXPECT_EQ(f.problem.vars[3], 1.0);
}

// Residuals 0.1, -0.1, 0.2, -0.2: S = 0.1 on the degrees of freedom left by the free parameters.
TEST(Stderrpar, MaskedParameterTakesNoRowAndHasZeroErrors) {
  const std::vector<double> ys = {3.1, 4.9, 7.2, 8.8};
  {
    FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, ys);
    const Outcome run = run_stderrpar(f, with_mask({1, 0}));
    EXPECT_NEAR(run.result.se[0], std::sqrt(0.1 / 3.0) * 0.5, 1e-9);
    EXPECT_EQ(run.result.ci[0], run.result.se[0] * 3.182);
    EXPECT_EQ(run.result.se[1], 0.0);
    EXPECT_EQ(run.result.ci[1], 0.0);
    EXPECT_EQ(run.result.correlation.size(), 1u);
    EXPECT_EQ(run.printed,
              "\n Number of masked parameters:  1\n\n Model: Y=P1+P2*X1\n\n"
              " Correlation MATRIX:\n   P(1)      0.1000D+01\n\n\n");
  }
  {
    FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, ys);
    const Outcome run = run_stderrpar(f, with_mask({0, 1}));
    EXPECT_EQ(run.result.se[0], 0.0);
    EXPECT_EQ(run.result.ci[0], 0.0);
    EXPECT_NEAR(run.result.se[1], std::sqrt(0.1 / 3.0) * std::sqrt(1.0 / 30.0), 1e-9);
    // the free parameter is labelled by its free-parameter number
    EXPECT_NE(run.printed.find("   P(1)      0.1000D+01\n"), std::string::npos);
    EXPECT_EQ(run.printed.find("P(2)"), std::string::npos);
  }
}

TEST(Stderrpar, NoFreeParameterSkipsTheInversion) {
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2, 3, 4}, {3.1, 4.9, 7.2, 8.8});
  const Outcome run = run_stderrpar(f, with_mask({0, 0}));
  EXPECT_FALSE(run.result.aborted);
  EXPECT_EQ(run.result.se, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(run.result.ci, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(run.printed,
            "\n Number of masked parameters:  2\n\n Model: Y=P1+P2*X1\n\n"
            " Correlation MATRIX:\n\n\n");
}

TEST(Stderrpar, FewerPointsThanParametersPlusOneUseOneDegreeOfFreedom) {
  FitFixture f("Y=P1+P2*X1", {1.0, 2.0}, {1, 2}, {3.5, 5});
  const Outcome run = run_stderrpar(f, all_free(2));
  // normal matrix [2 3; 3 5], inverse [5 -3; -3 2]; S = 0.25 on one degree of freedom
  EXPECT_NEAR(run.result.se[0], std::sqrt(0.25) * std::sqrt(5.0), 1e-8);
  EXPECT_NEAR(run.result.se[1], std::sqrt(0.25) * std::sqrt(2.0), 1e-8);
  EXPECT_EQ(run.result.ci[0], run.result.se[0] * 12.706);
}

// P1 and P2 enter only as their sum, both at 0, and the first two points have X = 1: the
// Jacobian's columns are exactly equal (the diagonal adjustment leaves -1 unchanged), so the
// second pivot is exactly zero.
TEST(Stderrpar, IdenticalJacobianColumnsAbortTheAnalysis) {
  FitFixture f("Y=(P1+P2)*X1", {0.0, 0.0}, {1, 1, 2, 4}, {1, 2, 3, 4});
  const Outcome run = run_stderrpar(f, all_free(2));
  EXPECT_TRUE(run.result.aborted);
  EXPECT_EQ(run.result.se, (std::vector<double>{99999.999999, 99999.999999}));
  EXPECT_EQ(run.result.ci, (std::vector<double>{99999.9999, 99999.9999}));
  EXPECT_TRUE(run.result.correlation.empty());
  const std::string message =
      " *** MATRIX INVERSION: Matrix Inversion Error!         "
      "...Analysis Aborted!";
  ASSERT_EQ(message.size(), 75u);
  EXPECT_EQ(run.printed, " " + message + "\n\n");
}

TEST(Stderrpar, AbortValuesCoverMaskedParametersToo) {
  FitFixture f("Y=(P1+P2)*X1*P3", {0.0, 0.0, 1.0}, {1, 1, 2, 4}, {1, 2, 3, 4});
  const Outcome run = run_stderrpar(f, with_mask({1, 1, 0}));
  EXPECT_TRUE(run.result.aborted);
  EXPECT_EQ(run.result.se, (std::vector<double>(3, 99999.999999)));
  EXPECT_EQ(run.result.ci, (std::vector<double>(3, 99999.9999)));
}

// Puromycin, treated cells: rate = Vmax conc / (conc + Km), P1 = Km, P2 = Vmax. The published
// least-squares standard errors are 6.947 (Vmax) and 0.008281 (Km), residual standard error
// 10.93 on 10 degrees of freedom.
class Puromycin : public ::testing::Test {
 protected:
  const std::vector<double> conc = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                                    0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
  const std::vector<double> rate = {76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};
  double km = 0.06412, vmax = 212.68;
  double ssr = 0.0;
  double cov_km = 0.0, cov_vmax = 0.0, cov_cross = 0.0;  // (J'J)^-1 with analytic derivatives

  // Gauss-Newton with analytic derivatives refines the published values to the optimum.
  void SetUp() override {
    for (int iteration = 0; iteration < 50; ++iteration) {
      double a11 = 0, a12 = 0, a22 = 0, g1 = 0, g2 = 0;
      ssr = 0.0;
      for (std::size_t i = 0; i < conc.size(); ++i) {
        const double d = conc[i] + km;
        const double f = vmax * conc[i] / d;
        const double dk = -vmax * conc[i] / (d * d);
        const double dv = conc[i] / d;
        const double r = rate[i] - f;
        a11 += dk * dk;
        a12 += dk * dv;
        a22 += dv * dv;
        g1 += dk * r;
        g2 += dv * r;
        ssr += r * r;
      }
      const double det = a11 * a22 - a12 * a12;
      cov_km = a22 / det;
      cov_vmax = a11 / det;
      cov_cross = -a12 / det;
      km += (a22 * g1 - a12 * g2) / det;
      vmax += (a11 * g2 - a12 * g1) / det;
    }
  }
};

TEST_F(Puromycin, StandardErrorsMatchThePublishedFit) {
  FitFixture f("Y=P2*X1/(X1+P1)", {km, vmax}, conc, rate);
  const Outcome run = run_stderrpar(f, all_free(2));
  ASSERT_FALSE(run.result.aborted);
  EXPECT_NEAR(km, 0.06412, 5e-6);
  EXPECT_NEAR(vmax, 212.68, 5e-3);

  const double sigma = std::sqrt(ssr / 10.0);
  EXPECT_NEAR(sigma, 10.93, 5e-3);
  EXPECT_NEAR(run.result.se[1], 6.947, 5e-4);
  EXPECT_NEAR(run.result.se[0], 0.008281, 5e-7);
  // the same figures from the analytic Jacobian
  EXPECT_NEAR(run.result.se[0] / (sigma * std::sqrt(cov_km)), 1.0, 1e-7);
  EXPECT_NEAR(run.result.se[1] / (sigma * std::sqrt(cov_vmax)), 1.0, 1e-7);
  EXPECT_EQ(run.result.ci[0], run.result.se[0] * 2.228);
  EXPECT_EQ(run.result.ci[1], run.result.se[1] * 2.228);

  const double correlation = cov_cross / std::sqrt(cov_km * cov_vmax);
  EXPECT_NEAR(run.result.correlation[1], correlation, 1e-7);
  // the printed value, read back from its D10.4 field
  const auto lines = split_lines(run.printed);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], " Model: Y=P2*X1/(X1+P1)");
  ASSERT_EQ(lines[7].size(), 38u);
  EXPECT_EQ(lines[7].substr(0, 13), "   P(2)      ");
  std::string field = lines[7].substr(13, 10);
  field[6] = 'E';
  EXPECT_NEAR(std::stod(field), correlation, 5e-5);
}

// The covariance from the analytic Jacobian, sigma^2 (J'J)^-1: the matrix whose diagonal the
// standard errors are the roots of.
TEST_F(Puromycin, CovarianceIsTheVarianceTimesTheInverseNormalMatrix) {
  FitFixture f("Y=P2*X1/(X1+P1)", {km, vmax}, conc, rate);
  const Outcome run = run_stderrpar(f, all_free(2));
  const std::vector<double> c = covariance(run.result, std::vector<int>{1, 1});
  ASSERT_EQ(c.size(), 4u);
  const double variance = ssr / 10.0;
  EXPECT_NEAR(c[0] / (variance * cov_km), 1.0, 1e-7);
  EXPECT_NEAR(c[3] / (variance * cov_vmax), 1.0, 1e-7);
  EXPECT_NEAR(c[1] / (variance * cov_cross), 1.0, 1e-7);
  EXPECT_NEAR(c[1], c[2], std::abs(c[1]) * 1e-12);
}

TEST(Covariance, FreeParametersOnlyAndNoneAfterAnAbort) {
  Uncertainty u;
  u.se = {2.0, 0.0, 3.0};
  u.correlation = {1.0, 0.5, 0.5, 1.0};
  EXPECT_EQ(covariance(u, std::vector<int>{1, 0, 1}), (std::vector<double>{4.0, 3.0, 3.0, 9.0}));
  u.aborted = true;
  EXPECT_TRUE(covariance(u, std::vector<int>{1, 0, 1}).empty());
}

}  // namespace
}  // namespace rivo
