// Parameters held by the mask: the problem less them, the evaluator that puts several held values
// back (the whole equation's bits), and the fit of the free ones, which with a parameter held at
// the free optimum's value stays at that optimum and with nothing held is the plain iteration.
#include "fitting/held_parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/fit_fixture.hpp"
#include "support/fit_support.hpp"
#include "support/same_bits.hpp"

namespace rivo {
namespace {

using testing::identical_bits;
using testing::set_up;

// Mixed inhibition (model 6: Km, Vmax, Ki1, Ki2) on a grid of [S] and [I], exact data of
// Km 2, Vmax 10, Ki1 4, Ki2 8, so that the fit has a known optimum.
[[nodiscard]] FitProblem mixed_problem(std::vector<double> start) {
  std::vector<double> x1, x2, y;
  for (const double i : {0.0, 3.0, 9.0}) {
    for (const double s : {0.5, 1.0, 2.0, 4.0, 8.0, 16.0}) {
      x1.push_back(s);
      x2.push_back(i);
      y.push_back(10.0 * s / (2.0 * (1.0 + i / 4.0) + s * (1.0 + i / 8.0)));
    }
  }
  return set_up({.model = 6,
                 .equation = "",
                 .layout = {4, 2, 1},
                 .x1 = x1,
                 .x2 = x2,
                 .y = y,
                 .start = std::move(start),
                 .lower = {0.01, 0.01, 0.01, 0.01},
                 .upper = {100.0, 100.0, 100.0, 100.0}});
}

void hold(FitProblem& p, std::size_t k) {
  p.bounds.pmask[k] = 0;
  ++p.bounds.masked;
  --p.bounds.unmasked;
}

TEST(HeldParameters, TheProblemLessTwoHeldParameters) {
  FitProblem whole = mixed_problem({1.5, 9.0, 4.0, 7.0});
  hold(whole, 1);
  hold(whole, 3);
  const std::vector<bool> held = masked_parameters(whole);
  EXPECT_EQ(held, (std::vector<bool>{false, true, false, true}));
  const FitProblem reduced = without_parameters(whole, held);
  EXPECT_EQ(reduced.layout.np, 2);
  EXPECT_EQ(reduced.vars.size(), whole.vars.size() - 2);
  EXPECT_EQ(reduced.vars[0], 1.5);
  EXPECT_EQ(reduced.vars[1], 4.0);
  EXPECT_EQ(reduced.vars[2], whole.vars[4]);  // X1, X2 and C1 move up behind them
  EXPECT_EQ(reduced.start[1], 4.0);
  EXPECT_EQ(reduced.start[2], 0.0);
  EXPECT_EQ(reduced.bounds.pboundlo, (std::vector<double>{0.01, 0.01}));
  EXPECT_EQ(reduced.bounds.pmask, (std::vector<int>{1, 1}));
  EXPECT_EQ(reduced.bounds.masked, 0);
  EXPECT_EQ(reduced.bounds.unmasked, 2);

  // Its evaluator gives the whole equation's bits with 9 and 7 put back.
  HeldEvaluator model(reduced, held, whole.vars);
  ParserEvaluator full(whole);
  std::vector<double> rv = reduced.vars, wv = whole.vars;
  std::vector<double> fr(reduced.y1.size()), fw(whole.y1.size());
  model.values(rv, fr);
  full.values(wv, fw);
  for (std::size_t i = 0; i < fr.size(); ++i) ASSERT_TRUE(identical_bits(fr[i], fw[i])) << i;
  const std::vector<double> plus{1.6, 4.1}, minus{1.4, 3.9};
  const std::vector<double> whole_plus{1.6, 0.0, 4.1, 0.0}, whole_minus{1.4, 0.0, 3.9, 0.0};
  const testing::CentralValues h = testing::central_values(model, rv, plus, minus);
  const testing::CentralValues w = testing::central_values(full, wv, whole_plus, whole_minus);
  const std::size_t n = fr.size();
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(identical_bits(h.plus[i], w.plus[i])) << i;                // Km
    ASSERT_TRUE(identical_bits(h.minus[n + i], w.minus[2 * n + i])) << i;  // Ki1
  }
}

TEST(HeldParameters, HeldAtTheOptimumTheOthersFitToIt) {
  FitProblem p = mixed_problem({1.0, 6.0, 2.0, 20.0});
  // Vmax and Ki2 held at their true values; Km and Ki1 start away from theirs.
  p.vars[1] = 10.0;
  p.vars[3] = 8.0;
  hold(p, 1);
  hold(p, 3);
  ParserEvaluator model(p);
  const FitResult fit = fit_free_parameters(p, model);
  EXPECT_EQ(p.vars[1], 10.0);
  EXPECT_EQ(p.vars[3], 8.0);
  EXPECT_NEAR(p.vars[0], 2.0, 1e-6);
  EXPECT_NEAR(p.vars[2], 4.0, 1e-6);
  EXPECT_LT(fit.ssr, 1e-12);
  ASSERT_EQ(fit.clipped.size(), 4U);
  EXPECT_EQ(fit.clipped[1], BoundHit::none);
}

TEST(HeldParameters, NothingHeldIsThePlainIteration) {
  FitProblem a = mixed_problem({1.0, 6.0, 2.0, 20.0});
  FitProblem b = a;
  ParserEvaluator ma(a);
  ParserEvaluator mb(b);
  const FitResult fa = fit_free_parameters(a, ma);
  const FitResult fb = levenberg_marquardt(b, mb);
  EXPECT_TRUE(identical_bits(fa.ssr, fb.ssr));
  for (std::size_t j = 0; j < 4; ++j) EXPECT_TRUE(identical_bits(a.vars[j], b.vars[j])) << j;
  EXPECT_EQ(fa.logged_pass, fb.logged_pass);
}

}  // namespace
}  // namespace rivo
