// The mixed model on the vmkmki data, whose unconstrained optimum has a negative 1/Ki1: the
// bounded fit must end inside the bounds, with the competitive constant Ki1 (P3) pressed against
// its upper bound, and still print every report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "fitting/levenberg_marquardt.hpp"
#include "validation/example_session.hpp"
#include "validation/least_squares.hpp"

namespace rivo::validation {
namespace {

constexpr double lower = 0.1;
constexpr double upper = 1000.0;
// A parameter on or beyond a bound and moving further out is put this far inside it.
constexpr double inset = (upper - lower) * 0.010000000000000009;

// The best fit with Ki1 held at `ki1`, the other three free.
LeastSquaresFit profile(double ki1) {
  return least_squares(mixed(), vmkmki(), {20, 20, ki1, 50}, {false, false, true, false});
}

TEST(ValidationMixedModel, TheUnconstrainedOptimumLiesBeyondTheUpperBoundOfKi1) {
  // In the reciprocal constants the optimum is an ordinary interior one, with 1/Ki1 < 0.
  const LeastSquaresFit free_fit =
      least_squares(mixed_reciprocal(), vmkmki(), {20, 20, 1.0 / 50, 1.0 / 50});
  EXPECT_LT(free_fit.p[2], 0.0);
  EXPECT_GT(free_fit.p[3], 0.0);
  // Inside the bounds 1/Ki1 is smallest at Ki1 = 1000, and the sum still falls there as Ki1
  // grows: the bound is active and the bounded optimum sits on it.
  const LeastSquaresFit at_bound = profile(upper);
  EXPECT_LT(at_bound.ssr, profile(upper - 1.0).ssr);
  EXPECT_GT(at_bound.ssr, free_fit.ssr);
}

TEST(ValidationMixedModel, BoundedFitEndsInsideTheBoundsWithEveryReport) {
  const Report r = run_example("inhibition_mixed.dat");
  expect_complete_session(r);
  expect_table_holds(r, vmkmki());
  EXPECT_NE(r.screen.find("\n MIXED NONCOMPETITIVE MODEL\n"), std::string::npos);
  EXPECT_EQ(r.stop_message, "");
  EXPECT_EQ(r.end_message, " Convergence achieved!");
  EXPECT_EQ(r.correlation.size(), 4u);
  EXPECT_FALSE(r.sum_of_squares.empty());
  EXPECT_FALSE(r.corrected_aic.empty());
  ASSERT_EQ(r.parameters.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("P(" + std::to_string(k + 1) + ")");
    const double printed = field_value(r.parameters[k].value);
    EXPECT_GE(printed, lower);
    EXPECT_LE(printed, upper);
  }
  // Ki1 reached its bound from inside, never through the inset of a parameter already on it.
  EXPECT_GT(field_value(r.parameters[2].value), upper - inset);
  EXPECT_EQ(r.parameters[2].value, e_field(upper, 6));
}

// The bound rule shortens the whole step by one factor when a parameter would leave the box, so
// while Ki1 creeps towards 1000 (each pass covers 99% of the remaining gap, its own step asking
// for some 2300 beyond the bound) Km, Vmax and Ki2 move by the same small fraction of their
// steps. When Ki1 lands on 1000 in the eighth pass the sum changes by less than 2.22e-16
// relative and the relative-change rule ends the fit as converged: inside the bounds, but short
// of the bounded optimum (Km 28.0117 for 27.4699, Vmax 21.7950 for 21.6384, Ki2 73.7655 for
// 74.2789, sum of squares 42.7049 for 42.6195). The standard error of Ki1 (about 2109) makes its
// printed 95% interval reach far below the lower bound; the report prints it as computed.
TEST(ValidationMixedModel, RelativeChangeRuleEndsTheFitShortOfTheBoundedOptimum) {
  const FitRun run = fit_example("inhibition_mixed.dat");
  ASSERT_TRUE(run.fitted);
  EXPECT_EQ(run.fit.stop, FitStop::converged);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_GE(run.problem.vars[k], lower);
    EXPECT_LE(run.problem.vars[k], upper);
  }
  EXPECT_GT(run.problem.vars[2], upper - inset);
  const LeastSquaresFit bounded = profile(upper);
  // No point inside the bounds does better than the bounded optimum.
  EXPECT_GE(run.fit.ssr, bounded.ssr);
  // How far short: 0.2% in the sum of squares, 2% in Km.
  EXPECT_LT(run.fit.ssr, 1.005 * bounded.ssr);
  EXPECT_NEAR(run.problem.vars[0], bounded.p[0], 0.03 * bounded.p[0]);
  EXPECT_NEAR(run.problem.vars[1], bounded.p[1], 0.01 * bounded.p[1]);
  EXPECT_NEAR(run.problem.vars[3], bounded.p[3], 0.01 * bounded.p[3]);
}

}  // namespace
}  // namespace rivo::validation
