// The bounded trust-region solver on hand-written models: its least-squares solve, the optimum of
// a free fit, a bound that holds a parameter, held parameters, and an end that does not depend on
// the units of the data.
#include "fitting/trust_region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fit_support.hpp"

namespace rivo {
namespace {

using testing::hand_evaluator;
using testing::michaelis_menten;
using testing::Problem;

TEST(TrustRegion, LeastSquaresSolveOfAnOverdeterminedSystem) {
  // x + y = 3, x - y = 1, 2x = 4.2 (column-major): the columns are orthogonal, so by hand
  // x = (3 + 1 + 8.4) / 6 and y = (3 - 1) / 2.
  std::vector<double> a{1.0, 1.0, 2.0, 1.0, -1.0, 0.0};
  std::vector<double> b{3.0, 1.0, 4.2};
  std::vector<double> x(2);
  ASSERT_TRUE(trust_region::least_squares_solve(a, b, 3, 2, x));
  EXPECT_NEAR(x[0], 12.4 / 6.0, 1e-14);
  EXPECT_NEAR(x[1], 1.0, 1e-14);
  // Two equal columns: no unique solution.
  std::vector<double> singular{1.0, 2.0, 3.0, 1.0, 2.0, 3.0};
  std::vector<double> c{1.0, 2.0, 3.0};
  EXPECT_FALSE(trust_region::least_squares_solve(singular, c, 3, 2, x));
}

// Puromycin (treated): the optimum Km 0.0641212, Vmax 212.684 of the independent fit in the
// validation; Vmax below it held at its bound 200 leaves Km at the optimum of Km alone, where
// sum_i (y_i - 200 x_i / (x_i + Km)) 200 x_i / (x_i + Km)^2 = 0.
const std::vector<double> conc{0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                               0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
const std::vector<double> rate{76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};

[[nodiscard]] double km_gradient(double km, double vmax) {
  double g = 0.0;
  for (std::size_t i = 0; i < conc.size(); ++i) {
    const double d = conc[i] + km;
    g += (rate[i] - vmax * conc[i] / d) * vmax * conc[i] / (d * d);
  }
  return g;
}

TEST(TrustRegion, ReachesTheOptimumAndKeepsABound) {
  const Problem free_fit(2, 1, conc, {}, rate, {1.0, 20.0}, {0.001, 1.0}, {10.0, 1000.0});
  const FitProblem p = free_fit.fit_problem();
  auto model = hand_evaluator(p, michaelis_menten());
  const TrustRegionResult t = trust_region_fit(p, std::vector<double>{1.0, 20.0}, model);
  EXPECT_TRUE(t.converged());
  EXPECT_NEAR(t.parameters[0], 0.0641212, 1e-6);
  EXPECT_NEAR(t.parameters[1], 212.684, 1e-3);
  EXPECT_EQ(t.at_bound[0], BoundHit::none);

  const Problem bounded(2, 1, conc, {}, rate, {1.0, 20.0}, {0.001, 1.0}, {10.0, 200.0});
  const FitProblem q = bounded.fit_problem();
  auto bounded_model = hand_evaluator(q, michaelis_menten());
  const TrustRegionResult b = trust_region_fit(q, std::vector<double>{1.0, 20.0}, bounded_model);
  EXPECT_TRUE(b.converged());
  EXPECT_EQ(b.parameters[1], 200.0);
  EXPECT_EQ(b.at_bound[1], BoundHit::upper);
  // The root of the gradient by bisection (it falls through zero once between the bounds).
  double low = 0.001, high = 10.0;
  for (int i = 0; i < 200; ++i) {
    const double mid = 0.5 * (low + high);
    (km_gradient(mid, 200.0) < 0.0 ? low : high) = mid;
  }
  EXPECT_NEAR(b.parameters[0], low, 1e-6 * low);
  EXPECT_LT(t.ssr, b.ssr);
}

TEST(TrustRegion, AHeldParameterKeepsItsStartValue) {
  Problem held(2, 1, conc, {}, rate, {0.05, 20.0}, {0.05, 1.0}, {0.05, 1000.0});
  FitProblem p = held.fit_problem();
  // Lower and upper bound equal: the set-up holds Km.
  auto model = hand_evaluator(p, michaelis_menten());
  const TrustRegionResult t = trust_region_fit(p, std::vector<double>{0.05, 20.0}, model);
  EXPECT_TRUE(t.converged());
  EXPECT_EQ(t.parameters[0], 0.05);
  // Vmax alone: the linear least-squares value sum(y u) / sum(u u), u = x / (x + 0.05).
  double yu = 0.0, uu = 0.0;
  for (std::size_t i = 0; i < conc.size(); ++i) {
    const double u = conc[i] / (conc[i] + 0.05);
    yu += rate[i] * u;
    uu += u * u;
  }
  EXPECT_NEAR(t.parameters[1], yu / uu, 1e-9 * yu / uu);
}

TEST(TrustRegion, TheSameMeasurementsInOtherUnitsEndAtTheConvertedOptimum) {
  // [S] in M instead of mM and rates times 1e-9: the stop rules are relative.
  std::vector<double> x, y;
  for (std::size_t i = 0; i < conc.size(); ++i) {
    x.push_back(conc[i] * 1e-3);
    y.push_back(rate[i] * 1e-9);
  }
  const Problem tiny(2, 1, x, {}, y, {1e-3, 2e-8}, {1e-6, 1e-9}, {1e-2, 1e-6});
  const FitProblem p = tiny.fit_problem();
  auto model = hand_evaluator(p, michaelis_menten());
  const TrustRegionResult t = trust_region_fit(p, std::vector<double>{1e-3, 2e-8}, model);
  EXPECT_TRUE(t.converged());
  EXPECT_NEAR(t.parameters[0], 0.0641212e-3, 1e-6 * 0.0641212e-3 * 10);
  EXPECT_NEAR(t.parameters[1], 212.684e-9, 1e-5 * 212.684e-9);
}

}  // namespace
}  // namespace rivo
