// The replicates test against hand computations: the treated Puromycin data (duplicates at every
// concentration) with their published sum of squares, and a table of small cases for what counts
// as a replicate, the weights, and the two ways the F ratio is left undefined.
#include "reports/replicates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace rivo {
namespace {

[[nodiscard]] FitProblem problem_of(const std::vector<double>& x1, const std::vector<double>& y,
                                    int fitted, const std::vector<double>& x2 = {}) {
  FitProblem p;
  p.ndata = static_cast<int>(x1.size());
  p.layout.np = fitted;
  p.layout.nx = x2.empty() ? 1 : 2;
  p.x1 = x1;
  p.x2 = x2.empty() ? std::vector<double>(x1.size(), 0.0) : x2;
  p.x3.assign(x1.size(), 0.0);
  p.y1 = y;
  p.bounds.unmasked = fitted;
  return p;
}

TEST(Replicates, PuromycinAgainstTheHandComputation) {
  // Bates & Watts (1988), Puromycin, treated: two rates at each of six concentrations.
  const std::vector<double> conc = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                                    0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
  const std::vector<double> rate = {76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};
  // Each pair about its mean: (a - b)^2 / 2; 29, 10, 16, 7, 10 and 7 apart.
  const double pure_error = (29.0 * 29 + 10 * 10 + 16 * 16 + 7 * 7 + 10 * 10 + 7 * 7) / 2.0;
  EXPECT_EQ(pure_error, 697.5);
  const double ssr = 1195.449;  // the published residual sum of squares of the two-parameter fit
  const std::optional<LackOfFitTest> t = lack_of_fit_test(problem_of(conc, rate, 2), ssr);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->groups, 6);
  EXPECT_EQ(t->replicated, 6);
  EXPECT_DOUBLE_EQ(t->pure_error_ss, pure_error);
  EXPECT_EQ(t->pure_error_df, 6);
  EXPECT_EQ(t->lack_of_fit_df, 4);
  EXPECT_DOUBLE_EQ(t->lack_of_fit_ss, ssr - pure_error);
  const double f = ((ssr - pure_error) / 4.0) / (pure_error / 6.0);
  EXPECT_NEAR(t->f, 124.48725 / 116.25, 1e-12);  // 497.949 / 4 over 697.5 / 6
  EXPECT_DOUBLE_EQ(t->f, f);
  // P(F(4, 6) > f) = I_x(3, 2) at x = 6 / (6 + 4 f), which for whole a and b is a binomial sum:
  // 4 x^3 (1 - x) + x^4.
  const double x = 6.0 / (6.0 + 4.0 * f);
  const double p = 4.0 * x * x * x * (1.0 - x) + x * x * x * x;
  EXPECT_NEAR(t->p, p, 1e-12);
  EXPECT_NEAR(t->p, 0.44683, 1e-5);
  EXPECT_EQ(t->gap, LackOfFitGap::none);

  std::ostringstream text;
  print_lack_of_fit(text, *t);
  EXPECT_EQ(text.str(),
            "\n Replicates test (lack of fit against the scatter of 6 replicated X values):\n"
            "   pure error: SS 0.697500E+03 on 6 df; lack of fit: SS 0.497949E+03 on 4 df (6 "
            "distinct X values)\n"
            "   F(4, 6) =       1.0709   p =  0.44683\n");
}

TEST(Replicates, WhatCountsAndWhenTheRatioIsUndefined) {
  struct Case {
    const char* what;
    std::vector<double> x1, x2, y, weights;
    int fitted;
    double ssr;
    bool has_test;
    int groups, replicated;
    double pure_error;
    LackOfFitGap gap;
  };
  const std::vector<Case> cases{
      {"no replicated X",
       {1, 2, 3, 4},
       {},
       {1, 2, 3, 5},
       {},
       2,
       1.0,
       false,
       0,
       0,
       0.0,
       LackOfFitGap::none},
      // The same X1 beside another X2 is another point of the design.
      {"X2 tells them apart",
       {1, 1, 2, 2},
       {0, 5, 0, 5},
       {1, 2, 3, 5},
       {},
       2,
       1.0,
       false,
       0,
       0,
       0.0,
       LackOfFitGap::none},
      // Three points about 2: 1 + 0 + 1; the replicated group need not be next to each other.
      {"one group of three",
       {1, 3, 1, 2, 1},
       {},
       {1, 7, 3, 4, 2},
       {},
       2,
       5.0,
       true,
       3,
       1,
       2.0,
       LackOfFitGap::none},
      {"as many X values as parameters",
       {1, 1, 2, 2},
       {},
       {1, 2, 3, 5},
       {},
       2,
       3.0,
       true,
       2,
       2,
       0.5 + 2.0,
       LackOfFitGap::no_lack_of_fit_df},
      {"replicates that agree",
       {1, 1, 2, 3, 4},
       {},
       {2, 2, 3, 5, 6},
       {},
       2,
       1.0,
       true,
       4,
       1,
       0.0,
       LackOfFitGap::no_pure_error},
      // Weighted: the mean (1*1 + 3*3) / 4 = 2.5; 1 * 1.5^2 + 3 * 0.5^2 = 3.
      {"weighted about the weighted mean",
       {1, 1, 2, 3, 4},
       {},
       {1, 3, 4, 5, 7},
       {1, 3, 1, 1, 1},
       2,
       10.0,
       true,
       4,
       1,
       3.0,
       LackOfFitGap::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FitProblem p = problem_of(c.x1, c.y, c.fitted, c.x2);
    p.weights = c.weights;
    const std::optional<LackOfFitTest> t = lack_of_fit_test(p, c.ssr);
    ASSERT_EQ(t.has_value(), c.has_test);
    if (!t) continue;
    EXPECT_EQ(t->groups, c.groups);
    EXPECT_EQ(t->replicated, c.replicated);
    EXPECT_DOUBLE_EQ(t->pure_error_ss, c.pure_error);
    EXPECT_EQ(t->pure_error_df, static_cast<int>(c.x1.size()) - c.groups);
    EXPECT_EQ(t->lack_of_fit_df, c.groups - c.fitted);
    EXPECT_EQ(t->gap, c.gap);
    EXPECT_EQ(std::isnan(t->f), c.gap != LackOfFitGap::none);
    if (c.gap == LackOfFitGap::none) {
      const double f = ((c.ssr - c.pure_error) / (c.groups - c.fitted)) /
                       (c.pure_error / (static_cast<double>(c.x1.size()) - c.groups));
      EXPECT_DOUBLE_EQ(t->f, f);
    }
  }
}

TEST(Replicates, FixedParametersLeaveMoreLackOfFitDegrees) {
  const std::vector<double> x = {1, 1, 2, 2, 3, 3};
  const std::vector<double> y = {1, 2, 3, 5, 6, 6};
  FitProblem p = problem_of(x, y, 2);
  p.bounds.unmasked = 1;  // one of the two held by the mask
  const std::optional<LackOfFitTest> t = lack_of_fit_test(p, 4.0);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->lack_of_fit_df, 2);
}

}  // namespace
}  // namespace rivo
