// Whole fits through the program's model function (the parser) on catalogue models: exact data,
// the example data file of the help screen, and published reference problems.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "support/fit_support.hpp"

namespace rivo {
namespace {

using testing::FitRun;
using testing::Problem;

struct ParserFit {
  FitRun run;
  std::string parser_lines;
};

// The fit through the parser; the parser's lines of the set-up's trial and of the fit.
ParserFit fit_with_parser(int model, const Problem& problem) {
  ParserFit fit;
  std::string trial_lines;
  const FitProblem set_up = problem.fit_problem(model, &trial_lines);
  fit.run = testing::run_fit_with(set_up, [](const FitProblem& fp) { return ParserEvaluator(fp); });
  fit.parser_lines = trial_lines + fit.run.result.log.printed();
  EXPECT_EQ(fit.run.eqn, set_up.eqn);
  return fit;
}

TEST(CatalogueFit, ExactMichaelisMentenDataRecoverTheGeneratingParameters) {
  const double km = 3.5, vmax = 42.0;
  std::vector<double> x{0.25, 0.5, 1, 2, 4, 8, 16, 32}, y;
  for (const double xi : x) y.push_back(vmax * xi / (xi + km));
  const Problem p(2, 1, x, {}, y, {1.0, 1.0}, {0.01, 0.01}, {1000, 1000});
  const ParserFit fit = fit_with_parser(1, p);
  EXPECT_EQ(fit.parser_lines, "");
  EXPECT_EQ(fit.run.lines.back(), " Convergence achieved!");
  EXPECT_NEAR(fit.run.vars[0], km, 1e-6);
  EXPECT_NEAR(fit.run.vars[1], vmax, 1e-6);
}

// The example data file of the help screen, in file order: model 4, five curves of seven points.
Problem help_screen_example() {
  const std::vector<double> s{50, 100, 200, 250, 333, 500, 700};
  const std::vector<double> inhibitor{0, 100, 200, 300, 400};
  const std::vector<std::vector<double>> rates{{0.032, 0.055, 0.080, 0.090, 0.102, 0.116, 0.130},
                                               {0.017, 0.028, 0.045, 0.050, 0.065, 0.072, 0.078},
                                               {0.010, 0.018, 0.030, 0.036, 0.041, 0.048, 0.052},
                                               {0.006, 0.012, 0.019, 0.023, 0.027, 0.030, 0.035},
                                               {0.004, 0.008, 0.012, 0.014, 0.015, 0.022, 0.024}};
  std::vector<double> x1, x2, y;
  for (std::size_t c = 0; c < rates.size(); ++c) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      x1.push_back(s[i]);
      x2.push_back(inhibitor[c]);
      y.push_back(rates[c][i]);
    }
  }
  return Problem(3, 2, x1, x2, y, {100, 100, 100}, {0.1, 0.1, 0.1}, {1000, 1000, 1000});
}

TEST(CatalogueFit, HelpScreenExampleConverges) {
  const ParserFit fit = fit_with_parser(4, help_screen_example());
  ASSERT_GE(fit.run.lines.size(), 4u);
  EXPECT_EQ(fit.run.lines[0].substr(0, 14), "Iter    0 SSR:");
  EXPECT_EQ(fit.run.lines[1].substr(0, 14), "Iter    1 SSR:");
  EXPECT_EQ(fit.run.lines[fit.run.lines.size() - 2], "");
  EXPECT_EQ(fit.run.lines.back(), " Convergence achieved!");
  EXPECT_TRUE(fit.run.result.converged());
  // The least-squares minimum found by an independent Gauss-Newton iteration with analytic
  // derivatives: Km 244.3302, Vmax 0.1784226, Ki 118.1255, SSR 5.543953e-4.
  EXPECT_NEAR(fit.run.vars[0], 244.3302, 0.05);
  EXPECT_NEAR(fit.run.vars[1], 0.1784226, 2e-5);
  EXPECT_NEAR(fit.run.vars[2], 118.1255, 0.02);
  EXPECT_NEAR(fit.run.result.ssr, 5.543953e-4, 1e-9);
}

TEST(CatalogueFit, PuromycinMatchesThePublishedFit) {
  // Treloar's puromycin data (treated cells); published Vm = 212.68, K = 0.06412 and a residual
  // sum of squares of 1195.449.
  const std::vector<double> conc{0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                                 0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
  const std::vector<double> rate{76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};
  const Problem p(2, 1, conc, {}, rate, {0.1, 200.0}, {0.001, 1.0}, {10.0, 1000.0});
  const ParserFit fit = fit_with_parser(1, p);
  // At this minimum neither the gradient nor the relative change meets its threshold before
  // the damping reaches its ceiling, so the end message is not the point here.
  EXPECT_EQ(fit.run.lines[fit.run.lines.size() - 2], "");
  EXPECT_NEAR(fit.run.vars[0], 0.06412, 0.000005);
  EXPECT_NEAR(fit.run.vars[1], 212.68, 0.005);
  EXPECT_NEAR(fit.run.result.ssr, 1195.449, 0.0005);
}

TEST(CatalogueFit, Misra1dMatchesTheCertifiedValues) {
  // NIST Misra1d, y = b1 b2 x / (1 + b2 x), i.e. Vmax = b1 and Km = 1/b2; certified
  // b1 = 437.36970754, b2 = 3.0227324449e-4, residual sum of squares 5.6419295283e-2.
  const std::vector<double> x{77.6,  114.9, 141.1, 190.8, 239.9, 289.0, 332.8,
                              378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0};
  const std::vector<double> y{10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02,
                              44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78};
  const Problem p(2, 1, x, {}, y, {10000.0, 500.0}, {1.0, 1.0}, {1e5, 1e4});
  const ParserFit fit = fit_with_parser(1, p);
  EXPECT_EQ(fit.run.lines.back(), " Convergence achieved!");
  // The sum is flat along the valley: a 1e-7 match of the sum allows 1e-5 in the parameters.
  EXPECT_NEAR(fit.run.vars[1], 437.36970754, 437.37 * 1e-5);
  EXPECT_NEAR(fit.run.vars[0], 1.0 / 3.0227324449e-4, 3308.27 * 1e-5);
  EXPECT_NEAR(fit.run.result.ssr, 5.6419295283e-2, 5.64e-2 * 1e-7);
}

// The hand-written models of the tests and benchmark compute the catalogue equations in the
// parser's order, so a fit through either gives the same log to the last digit.
TEST(CatalogueFit, HandWrittenModelsReproduceTheParserFitExactly) {
  const Problem example = help_screen_example();
  const ParserFit parsed = fit_with_parser(4, example);
  const FitRun direct = testing::run_fit(example, testing::noncompetitive());
  EXPECT_EQ(direct.lines, parsed.run.lines);
  EXPECT_EQ(direct.vars, parsed.run.vars);
  EXPECT_EQ(direct.result.r, parsed.run.result.r);
  EXPECT_EQ(direct.result.log.entries(), parsed.run.result.log.entries());
}

TEST(CatalogueFit, HillFitOnTwoPointsEndsNormally) {
  // Three parameters and two data points: the Jacobian has no third diagonal entry.
  const Problem p(3, 1, {1.0, 4.0}, {}, {2.0, 8.0}, {2.0, 10.0, 1.0}, {0.1, 0.1, 0.1},
                  {100, 100, 10});
  const ParserFit fit = fit_with_parser(2, p);
  ASSERT_GE(fit.run.lines.size(), 4u);
  EXPECT_EQ(fit.run.lines[fit.run.lines.size() - 2], "");
  const std::string& end = fit.run.lines.back();
  EXPECT_TRUE(end == " Convergence achieved!" || end == " Maximum iterations reached") << end;
  ASSERT_EQ(fit.run.result.r.size(), 2u);
  // Two points, three parameters: the fit passes through both points.
  EXPECT_LT(fit.run.result.ssr, 1e-10);
}

}  // namespace
}  // namespace rivo
