// The model ranking: the incomplete beta function against its closed forms, the F distribution's
// upper tail against Student's t and tabled critical values, Akaike weights by hand, and the
// printed ranking table.
#include "reports/model_ranking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/student_t.hpp"

namespace rivo {
namespace {

// Checks the statistics behind the ranking from the bottom up, then the ranking and its printed
// form. The F distribution's tail and quantile are compared with closed forms and tables, and the
// extra-sum-of-squares test and Akaike weights with values worked out by hand. ModelScore values
// then go through rank_models, and the result goes with the FTest values to print_ranking. Two
// conditions recur along that path: a model may have no AICc, and a fit may be marked not
// comparable. In both cases the model must rank last, without a difference or weight.
struct BetaCase {
  const char* what;
  double a, b, x;
  double expected;
};

TEST(RegularizedIncompleteBeta, MatchesClosedForms) {
  const double pi = std::numbers::pi;
  // Each expected value comes from the formula in its label. The row at 0.95 uses the I_x(2,2)
  // polynomial again, which gives 2.7075 - 1.71475 = 0.99275.
  const std::vector<BetaCase> cases = {
      {"I_x(1,1) = x", 1.0, 1.0, 0.37, 0.37},
      {"I_x(a,1) = x^a", 3.5, 1.0, 0.8, std::pow(0.8, 3.5)},
      {"I_x(1,b) = 1-(1-x)^b", 1.0, 4.5, 0.2, 1.0 - std::pow(0.8, 4.5)},
      {"I_x(2,2) = 3x^2 - 2x^3", 2.0, 2.0, 0.3, 3 * 0.09 - 2 * 0.027},
      {"I_x(1/2,1/2) = (2/pi) asin(sqrt x)", 0.5, 0.5, 0.7, 2.0 / pi * std::asin(std::sqrt(0.7))},
      {"I_1/2(a,a) = 1/2", 7.25, 7.25, 0.5, 0.5},
      {"near 1, the other side of the fraction", 2.0, 2.0, 0.95, 3 * 0.9025 - 2 * 0.857375},
      {"large parameters, I_1/2(50,50)", 50.0, 50.0, 0.5, 0.5},
      {"x = 0", 2.0, 3.0, 0.0, 0.0},
      {"x = 1", 2.0, 3.0, 1.0, 1.0},
  };
  for (const BetaCase& c : cases) {
    // The tolerance is absolute, so it also works for the expected value 0.
    EXPECT_NEAR(regularized_incomplete_beta(c.a, c.b, c.x), c.expected, 1e-13) << c.what;
  }
}

TEST(RegularizedIncompleteBeta, IsSymmetricInItsArguments) {
  for (const double x : {0.01, 0.2, 0.5, 0.77, 0.999}) {
    // The identity is I_x(a,b) = 1 - I_(1-x)(b,a): the parameters change places and x is mirrored
    // at the same time.
    EXPECT_NEAR(regularized_incomplete_beta(4.5, 0.5, x),
                1.0 - regularized_incomplete_beta(0.5, 4.5, 1.0 - x), 1e-13)
        << x;
  }
}

TEST(RegularizedIncompleteBeta, OutsideItsDomainIsNaN) {
  // A parameter must be above zero, so 0 itself is already outside, while x may be exactly 0 or 1,
  // as the closed-form cases show. Bad input gives NaN, not an exception.
  EXPECT_TRUE(std::isnan(regularized_incomplete_beta(0.0, 1.0, 0.5)));
  EXPECT_TRUE(std::isnan(regularized_incomplete_beta(1.0, -1.0, 0.5)));
  EXPECT_TRUE(std::isnan(regularized_incomplete_beta(1.0, 1.0, -0.1)));
  EXPECT_TRUE(std::isnan(regularized_incomplete_beta(1.0, 1.0, 1.1)));
  EXPECT_TRUE(
      std::isnan(regularized_incomplete_beta(1.0, 1.0, std::numeric_limits<double>::quiet_NaN())));
}

// The square of a Student's t variable with d degrees of freedom follows F(1, d), so the upper
// tail at t * t equals the two-sided tail of t. At t = 12.706 with one degree of freedom that is
// about 0.05.
TEST(FDistributionUpperTail, F1nIsTheTwoSidedTTest) {
  const double pi = std::numbers::pi;
  for (const double t : {0.3, 1.0, 2.0, 4.0, 12.706}) {
    // Student's t with 1 degree of freedom is the Cauchy distribution.
    EXPECT_NEAR(f_distribution_upper_tail(t * t, 1, 1), 1.0 - 2.0 / pi * std::atan(t), 1e-13) << t;
    // With 2 degrees of freedom: P(|T| > t) = 1 - t / sqrt(2 + t^2).
    EXPECT_NEAR(f_distribution_upper_tail(t * t, 1, 2), 1.0 - t / std::sqrt(2.0 + t * t), 1e-13)
        << t;
  }
}

TEST(FDistributionUpperTail, TwoNumeratorDegreesHaveAClosedForm) {
  // P(F(2, m) > f) = (1 + 2f/m)^(-m/2).
  for (const double m : {1.0, 5.0, 9.0, 40.0}) {
    for (const double f : {0.1, 1.0, 3.7, 25.0}) {
      // For example, m = 1 and f = 1 give 3^(-1/2), about 0.577.
      EXPECT_NEAR(f_distribution_upper_tail(f, 2, m), std::pow(1.0 + 2.0 * f / m, -m / 2.0), 1e-13)
          << m << " " << f;
    }
  }
}

TEST(FDistributionUpperTail, TabledCriticalValues) {
  struct Critical {
    double f, d1, d2, p;
  };
  // Upper 5% and 1% points of the F distribution from printed tables (3 or 4 digits).
  const std::vector<Critical> table = {
      {5.117, 1, 9, 0.05},  {10.56, 1, 9, 0.01},  {4.103, 2, 10, 0.05},
      {3.098, 3, 20, 0.05}, {2.534, 5, 30, 0.05}, {161.4, 1, 1, 0.05},
  };
  for (const Critical& c : table) {
    // The tolerance is relative to p because the tabled points are rounded: 1e-4 at p = 0.05 and
    // 2e-5 at p = 0.01.
    EXPECT_NEAR(f_distribution_upper_tail(c.f, c.d1, c.d2), c.p, c.p * 2e-3)
        << "F(" << c.d1 << ", " << c.d2 << ") = " << c.f;
  }
}

TEST(FDistributionUpperTail, EdgesOfTheRange) {
  // An F variable is not negative, so the whole probability lies above zero or any negative f, and
  // none lies above infinity. These limits are compared exactly.
  EXPECT_EQ(f_distribution_upper_tail(0.0, 1, 9), 1.0);
  EXPECT_EQ(f_distribution_upper_tail(-3.0, 1, 9), 1.0);
  EXPECT_EQ(f_distribution_upper_tail(std::numeric_limits<double>::infinity(), 1, 9), 0.0);
  EXPECT_TRUE(std::isnan(f_distribution_upper_tail(2.0, 0, 9)));
  EXPECT_TRUE(std::isnan(f_distribution_upper_tail(std::nan(""), 1, 9)));
}

TEST(FDistributionUpperQuantile, MatchesStudentsTAndTheClosedFormOfTwoDegrees) {
  // F(0.95; 1, d) = t(0.975; d)^2, t from the closed forms of Student's distribution.
  for (const int d : {1, 2, 3, 4, 5, 9, 10, 17, 30, 60, 120}) {
    SCOPED_TRACE(d);
    const double f = f_distribution_upper_quantile(0.05, 1.0, d);
    const double expected = testing::f95_one(d);
    EXPECT_NEAR(f, expected, 1e-13 * expected);
    // Feeding the quantile back into the upper tail checks that the two functions are inverses of
    // each other.
    EXPECT_NEAR(f_distribution_upper_tail(f, 1.0, d), 0.05, 1e-15);
  }
  // P(F(2, d) > f) = (1 + 2 f / d)^(-d/2), so the quantile is d/2 (alpha^(-2/d) - 1).
  for (const double d : {3.0, 8.0, 25.0}) {
    for (const double alpha : {0.05, 0.01, 0.5}) {
      // With d = 8 and alpha = 0.05 this is 4 * (0.05^(-1/4) - 1), about 4.459.
      const double expected = d / 2.0 * (std::pow(alpha, -2.0 / d) - 1.0);
      EXPECT_NEAR(f_distribution_upper_quantile(alpha, 2.0, d), expected, 1e-13 * expected);
    }
  }
  // Alpha must lie strictly between 0 and 1, since the quantile at either end is not a usable
  // number. Zero degrees of freedom also give NaN.
  EXPECT_TRUE(std::isnan(f_distribution_upper_quantile(0.0, 1.0, 9.0)));
  EXPECT_TRUE(std::isnan(f_distribution_upper_quantile(1.0, 1.0, 9.0)));
  EXPECT_TRUE(std::isnan(f_distribution_upper_quantile(0.05, 0.0, 9.0)));
}

TEST(ExtraSumOfSquaresTest, AFitNotAtItsOptimumIsNotComparable) {
  const ModelScore mm{1, "MM", 12, 2, 1195.449, 0.0};
  ModelScore hill{2, "HILL", 12, 3, 809.862, 0.0};
  // The reason is stored as text in the score, and from there it has to reach the test's message,
  // the model's row and the test's printed line unchanged.
  hill.not_comparable = "not comparable: model 2 did not reach its optimum";
  const FTest t = extra_sum_of_squares_test(mm, hill);
  // valid and comparable are separate answers. There are 1 and 9 degrees of freedom, so an F value
  // exists, but it must not be used to compare these fits.
  EXPECT_TRUE(t.valid);
  EXPECT_FALSE(t.comparable);
  EXPECT_EQ(t.message, hill.not_comparable);
  // The general fit above the nested one.
  const FTest above = extra_sum_of_squares_test(ModelScore{5, "U", 72, 3, 42.1, 0.0},
                                                ModelScore{6, "M", 72, 4, 42.7, 0.0});
  // Neither score carries a reason here. The model with 4 parameters has the larger sum of
  // squares, 42.7 against 42.1, which a general model at its optimum cannot have, so the standard
  // text is used.
  EXPECT_FALSE(above.comparable);
  EXPECT_EQ(above.message, not_comparable_text);
  std::ostringstream out;
  print_ranking(out, "Models:", rank_models(std::vector<ModelScore>{mm, hill}),
                std::vector<FTest>{t});
  EXPECT_NE(out.str().find("   1 in 2:  not comparable: model 2 did not reach its optimum\n"),
            std::string::npos)
      << out.str();
  // The row of the model says so in the place of its difference and weight.
  EXPECT_NE(out.str().find("  0.80986E+03   0.00000E+00  not comparable: model 2 did not reach "
                           "its optimum\n"),
            std::string::npos)
      << out.str();
}

TEST(RankModels, AModelNotComparableGetsNoDifferenceOrWeight) {
  // AICc 10, 11 and 12; the one of 10 did not reach its optimum: the others share the weights
  // 1 : e^-0.5 and it ranks last.
  std::vector<ModelScore> scores = {
      {3, "C", 72, 3, 1.0, 12.0}, {4, "N", 72, 3, 1.0, 10.0}, {5, "U", 72, 3, 1.0, 11.0}};
  // The marked model has the lowest AICc on purpose. If it still served as the reference, the
  // other two would get differences of 1 and 2 instead of 0 and 1.
  scores[1].not_comparable = "not comparable: model 4 did not reach its optimum";
  EXPECT_FALSE(ranked(scores[1]));
  const std::vector<RankedModel> r = rank_models(scores);
  ASSERT_EQ(r.size(), 3U);
  EXPECT_EQ(r[0].score.model, 5);
  EXPECT_EQ(r[1].score.model, 3);
  EXPECT_EQ(r[2].score.model, 4);
  EXPECT_EQ(r[0].delta_aicc, 0.0);
  EXPECT_EQ(r[1].delta_aicc, 1.0);
  EXPECT_NEAR(r[0].weight, 1.0 / (1.0 + std::exp(-0.5)), 1e-15);
  EXPECT_TRUE(std::isnan(r[2].delta_aicc));
  EXPECT_TRUE(std::isnan(r[2].weight));
}

TEST(ExtraSumOfSquaresTest, PuromycinMichaelisMentenAgainstHill) {
  // 12 points; SSR 1195.449 with 2 parameters, 809.862 with 3.
  const ModelScore mm{1, "MM", 12, 2, 1195.449, 0.0};
  const ModelScore hill{2, "HILL", 12, 3, 809.862, 0.0};
  const FTest t = extra_sum_of_squares_test(mm, hill);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.simpler, 1);
  EXPECT_EQ(t.general, 2);
  EXPECT_EQ(t.df1, 1);
  EXPECT_EQ(t.df2, 9);
  // F is the drop in SSR per added parameter over the general model's SSR per degree of freedom:
  // 385.587 / 89.985 is about 4.285, with df1 = 3 - 2 and df2 = 12 - 3.
  EXPECT_NEAR(t.f, (1195.449 - 809.862) / (809.862 / 9.0), 1e-12);
  EXPECT_NEAR(t.f, 4.285, 5e-4);
  EXPECT_NEAR(t.p, 0.068, 1e-3);
}

TEST(ExtraSumOfSquaresTest, NoDegreesOfFreedomLeftIsNoTest) {
  const ModelScore simple{1, "A", 3, 2, 5.0, 0.0};
  const ModelScore general{2, "B", 3, 3, 1.0, 0.0};  // ndata - np = 0
  // The general model fits 3 points with 3 parameters, so df2 is 0 and the denominator of F does
  // not exist. f and p are then NaN, not left at some number.
  const FTest t = extra_sum_of_squares_test(simple, general);
  EXPECT_FALSE(t.valid);
  EXPECT_TRUE(std::isnan(t.f));
  EXPECT_TRUE(std::isnan(t.p));
  // The same number of parameters: no numerator degrees of freedom.
  EXPECT_FALSE(extra_sum_of_squares_test(ModelScore{3, "C", 20, 3, 2.0, 0.0},
                                         ModelScore{4, "D", 20, 3, 1.0, 0.0})
                   .valid);
}

TEST(ExtraSumOfSquaresTest, AWorseGeneralFitGivesNegativeFAndPOne) {
  const FTest t = extra_sum_of_squares_test(ModelScore{5, "U", 72, 3, 42.1, 0.0},
                                            ModelScore{6, "M", 72, 4, 42.7, 0.0});
  ASSERT_TRUE(t.valid);
  // F is -0.6 / (42.7 / 68), about -0.96. The test stays valid, and the upper tail of a negative F
  // is 1.
  EXPECT_LT(t.f, 0.0);
  EXPECT_EQ(t.p, 1.0);
}

TEST(AkaikeWeights, ByHand) {
  const std::vector<double> aicc{12.0, 10.0, 20.0};
  const std::vector<double> w = akaike_weights(aicc);
  // Each term is exp(-difference / 2) from the smallest AICc, so 12, 10 and 20 give e^-1, 1 and
  // e^-5. The weights come back in the order of the input, not by rank.
  const double total = 1.0 + std::exp(-1.0) + std::exp(-5.0);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w[0], std::exp(-1.0) / total, 1e-15);
  EXPECT_NEAR(w[1], 1.0 / total, 1e-15);
  EXPECT_NEAR(w[2], std::exp(-5.0) / total, 1e-15);
  EXPECT_TRUE(akaike_weights(std::vector<double>{}).empty());
  // Only differences count, so negative AICc values are ordinary input and two equal ones share
  // the weight evenly.
  const std::vector<double> equal = akaike_weights(std::vector<double>{-3.0, -3.0});
  EXPECT_EQ(equal[0], 0.5);
  EXPECT_EQ(equal[1], 0.5);
}

TEST(RankModels, OrdersByCorrectedAicWithDeltaAndWeight) {
  const double worst = std::numeric_limits<double>::max();  // aicc for n - k <= 1
  const std::vector<ModelScore> scores = {
      {3, "C", 72, 3, 177.0, 71.2}, {4, "N", 72, 3, 55.0, -13.1}, {5, "U", 72, 3, 42.1, -32.3},
      {6, "M", 72, 4, 42.7, -29.0}, {7, "W", 5, 4, 1.0, worst},   {8, "T", 72, 3, 50.0, -13.1},
  };
  const std::vector<RankedModel> r = rank_models(scores);
  ASSERT_EQ(r.size(), scores.size());
  // Models 4 and 8 tie at -13.1, so the sort has to be stable to keep 4 first.
  const std::vector<int> order{5, 6, 4, 8, 3, 7};  // equal AICc keep their given order
  double total = 0.0;
  // The loop stops one short because the last model has no AICc and its NaN weight would spoil the
  // total.
  for (std::size_t k = 0; k + 1 < r.size(); ++k) {
    EXPECT_EQ(r[k].score.model, order[k]) << k;
    EXPECT_EQ(r[k].rank, static_cast<int>(k) + 1);
    // The exact comparison relies on the difference being this same subtraction from the smallest
    // AICc.
    EXPECT_EQ(r[k].delta_aicc, r[k].score.aicc - (-32.3));
    total += r[k].weight;
  }
  EXPECT_NEAR(total, 1.0, 1e-15);
  EXPECT_EQ(r[0].delta_aicc, 0.0);
  // A difference of 3.3 gives a ratio of e^-1.65, about 0.19. The common total cancels out.
  EXPECT_NEAR(r[1].weight / r[0].weight, std::exp(-0.5 * (-29.0 + 32.3)), 1e-12);
  // Model 7 has no AICc (5 points, 4 parameters): last, with no difference and no weight.
  EXPECT_EQ(r[5].score.model, 7);
  EXPECT_EQ(r[5].rank, 6);
  EXPECT_TRUE(std::isnan(r[5].delta_aicc));
  EXPECT_TRUE(std::isnan(r[5].weight));
}

// Data too few or not numbers: a model without an AICc gets no difference and no weight, and
// the weights of the others still add up to one.
TEST(RankModels, ModelsWithoutACorrectedAicGetNoDifferenceOrWeight) {
  const double none = std::numeric_limits<double>::max();  // the statistics' aicc for n - k <= 1
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<ModelScore> scores;
    std::vector<bool> defined;  // in the given order
  } cases[] = {
      {"one point", {{1, "MM", 1, 2, 0.0, none}, {2, "HILL", 1, 3, 0.0, none}}, {false, false}},
      {"every value not a number",
       {{1, "MM", 12, 2, nan, 10.0}, {2, "HILL", 12, 3, nan, 12.0}},
       {false, false}},
      {"five points of an inhibition file",
       {{3, "C", 5, 3, 2.0, 30.1},
        {4, "N", 5, 3, 1.0, 26.6},
        {5, "U", 5, 3, 3.0, 32.1},
        {6, "M", 5, 4, 0.5, none}},
       {true, true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RankedModel> r = rank_models(c.scores);
    ASSERT_EQ(r.size(), c.scores.size());
    double total = 0.0;
    bool any = false;
    for (const RankedModel& m : r) {
      // The ranking has changed the order, so the position in the given list is found again by
      // model number. The numbers must therefore be distinct within a case.
      const auto given = static_cast<std::size_t>(
          std::find_if(c.scores.begin(), c.scores.end(),
                       [&](const ModelScore& s) { return s.model == m.score.model; }) -
          c.scores.begin());
      // A finite aicc field is not enough: the second case holds 10 and 12 there, but its sums of
      // squares are NaN and both models count as undefined.
      EXPECT_EQ(aicc_defined(m.score), c.defined[given]) << m.score.model;
      if (c.defined[given]) {
        EXPECT_TRUE(std::isfinite(m.delta_aicc));
        total += m.weight;
        any = true;
      } else {
        EXPECT_TRUE(std::isnan(m.delta_aicc)) << m.score.model;
        EXPECT_TRUE(std::isnan(m.weight)) << m.score.model;
      }
    }
    // Only the last case has defined models, so the hand values below belong to it. A new case
    // with a defined model would run into them as well.
    if (any) {
      EXPECT_NEAR(total, 1.0, 1e-15);
      // By hand: AICc 26.6, 30.1, 32.1 give weights 1 : e^-1.75 : e^-2.75.
      const double sum = 1.0 + std::exp(-1.75) + std::exp(-2.75);
      EXPECT_EQ(r[0].score.model, 4);
      EXPECT_NEAR(r[0].weight, 1.0 / sum, 1e-15);
      EXPECT_EQ(r[3].score.model, 6);
    }
  }
}

TEST(PrintRanking, OneRowPerModelInRankOrderThenTheTests) {
  const std::vector<ModelScore> scores = {
      {1, "ONE SITE MICHAELIS-MENTEN MODEL", 12, 2, 1195.449, 60.5498},
      {2, "ONE SITE SIGMOIDAL HILL MODEL", 12, 3, 809.862, 59.5434},
  };
  const std::vector<RankedModel> ranking = rank_models(scores);
  const std::vector<FTest> tests{extra_sum_of_squares_test(scores[0], scores[1])};
  std::ostringstream out;
  print_ranking(out, "Model comparison:", ranking, tests);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The eight lines are a blank, the title, the headings, two models, a blank, the F test heading
  // and one test. The assertion stops the test before the indexing below can run past the end.
  ASSERT_EQ(lines.size(), 8u) << out.str();
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " Model comparison:");
  const std::string& header = lines[2];
  const std::string& first = lines[3];
  // Rank, model number and the name in 31 columns.
  EXPECT_EQ(first.substr(0, 43), "    1  2  ONE SITE SIGMOIDAL HILL MODEL    ");
  EXPECT_EQ(lines[4].substr(0, 43), "    2  1  ONE SITE MICHAELIS-MENTEN MODEL  ");
  // Each number ends under the end of its heading.
  const auto ends_at = [](const std::string& text, const std::string& word) {
    // Gives the position just past the first match. AICc is also part of dAICc, so the AICc lookup
    // finds its own heading only because that column comes first.
    return text.find(word) + word.size();
  };
  // 11 is the length of the printed number, so the sum is the column just past its last digit.
  EXPECT_EQ(first.find("0.80986E+03") + 11, ends_at(header, "SSR"));
  EXPECT_EQ(first.find("0.59543E+02") + 11, ends_at(header, "AICc"));
  EXPECT_EQ(lines[4].find("0.60550E+02") + 11, ends_at(header, "AICc"));
  EXPECT_EQ(first.find("0.000") + 5, ends_at(header, "dAICc"));
  // The difference is 1.0064, so the better model's weight is 1 / (1 + e^-0.5032), printed as
  // 0.6232. Those six characters must end the row.
  const double w1 = 1.0 / (1.0 + std::exp(-0.5 * (60.5498 - 59.5434)));
  std::ostringstream weight;
  weight.precision(4);
  weight << std::fixed << w1;
  EXPECT_EQ(first.substr(first.size() - 6), weight.str());
  EXPECT_EQ(lines[4].find("1.006") + 5, ends_at(header, "dAICc"));
  EXPECT_EQ(lines[5], "");
  EXPECT_NE(lines[6].find("F test"), std::string::npos);
  // rfind with position 0 can match only at the start, so this tests how the line begins.
  EXPECT_EQ(lines[7].rfind("   1 in 2:  F(1, 9) =", 0), 0u) << lines[7];
  EXPECT_NE(lines[7].find("4.2850   p =  0.068"), std::string::npos) << lines[7];
}

TEST(PrintRanking, SmallPValuesInExponentFormAndMissingTests) {
  std::vector<FTest> tests(2);
  // The exponent form puts the first digit after the point, so 1.062e-22 is printed as 0.1062E-21.
  tests[0] = FTest{3, 6, 1, 68, 214.2436, 1.062e-22, true};
  // When valid is false the line reads "not available" and the NaN values do not reach the output.
  tests[1] = FTest{5, 6, 0, 0, std::nan(""), std::nan(""), false};
  std::ostringstream out;
  // An empty ranking is accepted, and the tests are still printed.
  print_ranking(out, "T", {}, tests);
  const std::string text = out.str();
  EXPECT_NE(text.find("   3 in 6:  F(1, 68) =     214.2436   p =  0.1062E-21\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("   5 in 6:  not available"), std::string::npos) << text;
}

}  // namespace
}  // namespace rivo
