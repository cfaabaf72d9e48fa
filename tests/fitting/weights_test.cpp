// The weightings: their names, formulas and units, each point's weight, and the weighted
// residuals and Jacobian rows of the sweeps, through a hand-written model and through the
// parser's whole-sweep form alike.
#include "fitting/weights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/residuals.hpp"
#include "support/fit_support.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// Checks the weighting names and per-point weights by direct calls, then what those weights do to
// a fit's residuals and Jacobian. The sweep test builds the same three-point problem with and
// without weights, runs residuals and Jacobian on both, and compares them entry by entry. It does
// so once for each evaluator, so both routes have to apply the weights alike.
TEST(Weighting, NamesFormulasAndUnits) {
  struct Case {
    Weighting kind;
    const char* name;
    const char* formula;
    int power;
  };
  for (const Case c :
       {Case{Weighting::none, "none", "1", 0}, Case{Weighting::relative, "relative", "1/Y^2", -2},
        Case{Weighting::poisson, "poisson", "1/Y", -1}, Case{Weighting::sd, "sd", "1/SD^2", -2}}) {
    EXPECT_EQ(weighting_name(c.kind), c.name);
    EXPECT_EQ(weighting_from_name(c.name), c.kind);
    EXPECT_EQ(weight_formula(c.kind), c.formula);
    EXPECT_EQ(weight_unit_power(c.kind), c.power);
  }
  // The lookup is case sensitive, and an unknown or empty name gives nullopt rather than a default
  // weighting.
  EXPECT_EQ(weighting_from_name("Relative"), std::nullopt);
  EXPECT_EQ(weighting_from_name(""), std::nullopt);
}

TEST(Weighting, PointWeightsAndTheOnesNoFitCanUse) {
  // Each formula meets its division by zero once: y is 0 at the third point and sd is 0 at the
  // fourth.
  const std::vector<double> y{4.0, -2.0, 0.0, 0.5};
  const std::vector<double> sd{0.5, 2.0, 0.25, 0.0};
  // No weighting is an empty vector, not a vector of ones.
  EXPECT_TRUE(point_weights(Weighting::none, y, sd).empty());
  EXPECT_EQ(point_weights(Weighting::relative, y, sd),
            (std::vector<double>{1.0 / 16.0, 0.25, INFINITY, 4.0}));
  // point_weights only computes. A negative y gives 1/-2 = -0.5 and a zero gives infinity, and it
  // is usable_weight that turns such values down.
  EXPECT_EQ(point_weights(Weighting::poisson, y, sd),
            (std::vector<double>{0.25, -0.5, INFINITY, 2.0}));
  EXPECT_EQ(point_weights(Weighting::sd, y, sd), (std::vector<double>{4.0, 0.25, 16.0, INFINITY}));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double w : {0.0, -0.0, -1.0, inf, -inf, nan}) EXPECT_FALSE(usable_weight(w));
  for (const double w : {1e-300, 1.0, 1e300}) EXPECT_TRUE(usable_weight(w));
  EXPECT_EQ(first_unusable_weight(std::vector<double>{1.0, 2.0}), std::nullopt);
  // The result is a zero-based index of the first bad weight, so the NaN at 1 hides the zero at 2.
  EXPECT_EQ(first_unusable_weight(std::vector<double>{1.0, nan, 0.0}), 1U);
}

// Three points of P2*X1/(X1+P1) at P1 = 2, P2 = 10 with weights 4, 1/4 and 1 (square roots 2, 1/2
// and 1): each residual and each Jacobian row is the unweighted one times the square root.
struct WeightedSweeps : ::testing::Test {
  std::vector<double> x1{1, 2, 4}, zeros{0, 0, 0}, y{4, 4, 7};
  std::vector<double> vars{2, 10, 0, 1};
  [[nodiscard]] FitProblem problem(bool weighted) const {
    FitProblem p = testing::sweep_problem(x1, zeros, zeros, y, 3, {2, 1, 1});
    if (weighted) {
      p.weighting = Weighting::sd;
      p.weights = {4.0, 0.25, 1.0};
    }
    // Here a is P1, b is P2 and c is X1.
    p.eqn = padded("Y=b*c/(c+a)", text_length);
    return p;
  }
};

TEST_F(WeightedSweeps, ResidualsAndJacobianRowsCarryTheRootWeight) {
  const std::vector<double> root{2.0, 0.5, 1.0};
  for (const bool through_parser : {false, true}) {
    SCOPED_TRACE(through_parser ? "the parser's sweeps" : "a hand-written model");
    const FitProblem plain = problem(false), weighted = problem(true);
    // The Jacobian is stored by parameter: point i of parameter k is at k * 3 + i.
    std::vector<double> r0(3), r1(3), j0(6), j1(6);
    const auto sweeps = [&](const FitProblem& p, std::vector<double>& r, std::vector<double>& j) {
      if (through_parser) {
        ParserEvaluator parser(p);
        calculate_residuals(p, vars, r, parser);
        calculate_jacobian(p, vars, j, parser);
      } else {
        auto hand = testing::hand_evaluator(p, testing::michaelis_menten());
        calculate_residuals(p, vars, r, hand);
        calculate_jacobian(p, vars, j, hand);
      }
    };
    sweeps(plain, r0, j0);
    sweeps(weighted, r1, j1);
    // f = 10/3, 5, 20/3.
    EXPECT_NEAR(r0[0], 4.0 - 10.0 / 3.0, 1e-14);
    for (std::size_t i = 0; i < 3; ++i) {
      // Exact equality holds because roots of 2, 1/2 and 1 scale a double without rounding.
      EXPECT_EQ(r1[i], r0[i] * root[i]) << i;
      // The diagonal's nudge away from zero comes after the weights.
      for (std::size_t k = 0; k < 2; ++k) {
        // Undoes the nudge in reverse order, first the added term and then the factor. Both
        // Jacobians need this, because a term added after weighting does not scale with the root.
        const double nudged =
            i == k ? (j1[k * 3 + i] - 2.22e-16) / 1.0000000000000002 : j1[k * 3 + i];
        const double plain_entry =
            i == k ? (j0[k * 3 + i] - 2.22e-16) / 1.0000000000000002 : j0[k * 3 + i];
        EXPECT_NEAR(nudged, plain_entry * root[i], 1e-15 * std::abs(plain_entry)) << i << "," << k;
      }
    }
  }
}

}  // namespace
}  // namespace rivo
