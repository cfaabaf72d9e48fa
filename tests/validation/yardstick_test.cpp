// The measuring tools of the validation checked on their own: the independently written number
// fields against the layout examples, the analytic derivatives against central differences, and
// the independent least-squares fit on exact data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "validation/example_session.hpp"
#include "validation/least_squares.hpp"

namespace rivo::validation {
namespace {

// With six digits the twelve-character field has no column left for a sign, so a negative value
// gives up its leading zero, whereas five digits leave room for both.
TEST(ValidationYardstick, NumberFieldsAreWrittenAsTheLayoutExamplesShow) {
  EXPECT_EQ(e_field(123.45, 5), " 0.12345E+03");
  EXPECT_EQ(e_field(-123.45, 5), "-0.12345E+03");
  EXPECT_EQ(e_field(0.0, 5), " 0.00000E+00");
  // Rounding to five digits carries into a new leading digit: 0.999999 becomes 1.00000, which is
  // written as 0.10000 with the exponent raised to 1.
  EXPECT_EQ(e_field(0.999999, 5), " 0.10000E+01");
  EXPECT_EQ(e_field(123.456, 6), "0.123456E+03");
  EXPECT_EQ(e_field(-0.000123456, 6), "-.123456E-03");
  EXPECT_EQ(e_field(1.0, 4, 10), "0.1000E+01");
  EXPECT_EQ(e_field(-0.98765, 4, 10), "-.9877E+00");
  EXPECT_EQ(f_field(0.987654321, 10, 6), "  0.987654");
  EXPECT_EQ(f_field(-1.5, 10, 6), " -1.500000");
  EXPECT_DOUBLE_EQ(field_value("0.7651D+00"), 0.7651);
  EXPECT_DOUBLE_EQ(field_value("-.123456E-03"), -0.000123456);
  // The unit follows from exponent and digit count: 10^(2-6) = 1e-4 here, and 10^(-1-5) = 1e-6 in
  // the next case.
  EXPECT_DOUBLE_EQ(last_digit_unit("0.321054E+02", 6), 1e-4);
  EXPECT_DOUBLE_EQ(last_digit_unit(" 0.56419E-01", 5), 1e-6);
  EXPECT_EQ(rounded("0.212684E+03", 2), "212.68");
}

TEST(ValidationYardstick, TValuesFollowTheTableAndItsBands) {
  EXPECT_DOUBLE_EQ(t95(10), 2.228);
  EXPECT_DOUBLE_EQ(t95(12), 2.179);
  // The expected figure is written to five decimals, so half a unit of the fifth is the tolerance.
  EXPECT_NEAR(t95(21), 2.08186, 5e-6);
  EXPECT_NEAR(t95(30), 2.045, 1e-12);
  EXPECT_NEAR(t95(60), 2.000, 1e-12);
  EXPECT_NEAR(t95(160), 1.96 + 0.04 * std::exp(-1.0), 1e-15);
}

struct DerivativeCase {
  const char* name;
  Model model;
  // Must hold exactly as many values as the model has parameters, because the gradient buffer and
  // the loop over k are sized from it.
  Params p;
  double x1, x2;
};

TEST(ValidationYardstick, AnalyticDerivativesAgreeWithCentralDifferences) {
  const std::vector<DerivativeCase> cases{
      {"michaelis-menten", michaelis_menten(), {3300.0, 437.0}, 289.0, 0.0},
      {"hill", hill(), {0.086, 238.0, 0.74}, 0.22, 0.0},
      {"competitive", competitive(), {15.0, 18.0, 22.0}, 50.0, 25.0},
      {"noncompetitive", noncompetitive(), {22.8, 20.6, 101.0}, 25.0, 12.5},
      {"uncompetitive", uncompetitive(), {28.0, 21.8, 72.0}, 100.0, 50.0},
      {"mixed", mixed(), {28.0, 21.8, 900.0, 74.0}, 12.5, 100.0},
      {"mixed reciprocal", mixed_reciprocal(), {28.0, 21.8, -0.001, 0.014}, 200.0, 6.25},
  };
  for (const DerivativeCase& c : cases) {
    std::vector<double> g(c.p.size());
    c.model.gradient(c.p, c.x1, c.x2, g);
    for (std::size_t k = 0; k < c.p.size(); ++k) {
      // The step scales with the parameter but never drops below 1e-9: Km = 28 is moved by 2.8e-5,
      // and 1/Ki1 = -0.001 by 1e-9.
      const double h = 1e-6 * std::fmax(std::fabs(c.p[k]), 1e-3);
      Params up = c.p, down = c.p;
      up[k] += h;
      down[k] -= h;
      const double numeric = (c.model.f(up, c.x1, c.x2) - c.model.f(down, c.x1, c.x2)) / (2 * h);
      // The tolerance is relative, with a floor of 1e-12 so that a derivative near zero does not
      // demand an exact match.
      EXPECT_NEAR(g[k], numeric, 1e-6 * std::fmax(std::fabs(numeric), 1e-6))
          << c.name << " parameter " << k + 1;
    }
  }
}

TEST(ValidationYardstick, LeastSquaresRecoversTheParametersOfExactData) {
  // Exact competitive-inhibition data, started well away from the generating values.
  const Params truth{12.0, 30.0, 40.0};
  std::vector<Observation> data;
  for (const double s : {5.0, 10.0, 25.0, 50.0, 100.0}) {
    // The rows without inhibitor depend on Km and Vmax alone; the other two levels are what
    // determine Ki.
    for (const double i : {0.0, 20.0, 80.0}) {
      data.push_back({s, i, competitive().f(truth, s, i)});
    }
  }
  const LeastSquaresFit fit = least_squares(competitive(), data, {20.0, 20.0, 50.0});
  for (std::size_t k = 0; k < truth.size(); ++k) EXPECT_NEAR(fit.p[k], truth[k], 1e-9 * truth[k]);
  // The data come from the fitted model itself without noise, so only rounding error can remain in
  // the sum.
  EXPECT_LT(fit.ssr, 1e-20);
  // A held parameter keeps its value and has no standard error.
  const LeastSquaresFit held =
      least_squares(competitive(), data, {20.0, 20.0, 40.0}, {false, false, true});
  // Compared exactly, since a held parameter must not move at all. It is held at its generating
  // value, so the free ones can still reach theirs.
  EXPECT_EQ(held.p[2], 40.0);
  EXPECT_EQ(held.se[2], 0.0);
  EXPECT_NEAR(held.p[0], truth[0], 1e-9 * truth[0]);
}

}  // namespace
}  // namespace rivo::validation
