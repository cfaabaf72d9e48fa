// The Levenberg-Marquardt iteration with hand-written models: the log and end messages, the
// stop rules, the pass numbering, the relative-change reference, the per-pass freeze, and the
// final parameter lines. Every expected path is traced by hand in the comments.
#include "fitting/levenberg_marquardt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/nelder_mead.hpp"
#include "support/fit_support.hpp"

namespace rivo {
namespace {

using testing::FitRun;
using testing::HandModel;
using testing::Problem;
using testing::run_fit;

using Lines = std::vector<std::string>;

// Michaelis-Menten data computed with the model's own arithmetic, so the residuals at the
// generating parameters are exactly zero.
Problem exact_michaelis_menten(double km, double vmax, std::vector<double> start) {
  const std::vector<double> x{0.5, 1, 2, 4, 8, 16};
  std::vector<double> y;
  for (const double xi : x) y.push_back(vmax * xi / (xi + km));
  return Problem(2, 1, x, {}, y, std::move(start), {0.1, 0.1}, {1000, 1000});
}

TEST(LevenbergMarquardt, EveryTrialRejectedRaisesLambdaToTheCeiling) {
  // At the exact solution g = 0, so every trial is the current point and is rejected:
  // lambda 0.1, 1, ..., 1e15 in passes 2 to 18; pass 19 caps 1e16 at 4.5e15 and stops.
  auto model = testing::michaelis_menten();
  const FitRun run = run_fit(exact_michaelis_menten(2.0, 10.0, {2.0, 10.0}), model);
  EXPECT_EQ(run.lines, (Lines{"Iter    0 SSR:  0.00000E+00", "Iter    1 SSR:  0.00000E+00",
                              " Lambda too large, stopping", "", " Maximum iterations reached"}));
  EXPECT_EQ(run.result.stop, FitStop::lambda_too_large);
  EXPECT_EQ(run.result.iter, 19);
  // Passes 2 to 19 each made a Jacobian and a trial step; the start and the simplex's result
  // were the first two sums.
  EXPECT_EQ(run.result.jacobian_sweeps, 18);
  EXPECT_EQ(run.result.residual_sweeps, 20);
  EXPECT_EQ(run.vars[0], 2.0);
  EXPECT_EQ(run.vars[1], 10.0);
}

TEST(LevenbergMarquardt, NanJacobianStopsWithNoSensitiveParameters) {
  const HandModel broken{
      [](std::span<const double>, int) { return std::numeric_limits<double>::quiet_NaN(); }};
  const Problem p(2, 1, {1, 2, 3}, {}, {1, 2, 3}, {5.0, 7.0}, {0.1, 0.1}, {1000, 1000});
  const FitRun run = run_fit(p, broken);
  EXPECT_EQ(run.lines,
            (Lines{"Iter    0 SSR:          NaN", "Iter    1 SSR:          NaN",
                   " No sensitive parameters, stopping", "", " Maximum iterations reached"}));
  EXPECT_EQ(run.result.stop, FitStop::no_sensitive);
  EXPECT_EQ(run.result.iter, 2);
  EXPECT_EQ(run.result.jacobian_sweeps, 1);
  EXPECT_EQ(run.result.residual_sweeps, 2);
  // The simplex result (all values NaN: its first point, the start) stays.
  EXPECT_EQ(run.vars[0], 5.0);
  EXPECT_EQ(run.vars[1], 7.0);
}

TEST(LevenbergMarquardt, FirstAcceptedStepIsComparedWithTheStartValuesSum) {
  // f = 0.5 below p = 1.01 and p - 0.01 above; y = 0; bounds [1, 3]; start 0.5.
  // Start: f = 0.5, SSR 0.25. The simplex clamps both points to 1 + 2 * 0.01 = 1.02
  // (SSR 1.01^2 = 1.0201) and is flat. Pass 2: J = -1, delta = 1.01 / 1.01 = 1, the step to
  // 0.02 is cut at 99% of the way to the lower bound: 1.0002, where f = 0.5 and SSR = 0.25.
  // Against the start sum the relative change is 0: converged. Against the simplex sum it
  // would not be.
  const HandModel kinked{
      [](std::span<const double> v, int) { return v[0] < 1.01 ? 0.5 : v[0] - 0.01; }};
  const Problem p(1, 1, {1.0}, {}, {0.0}, {0.5}, {1.0}, {3.0});
  const FitRun run = run_fit(p, kinked);
  EXPECT_EQ(run.lines, (Lines{"Iter    0 SSR:  0.25000E+00", "Iter    1 SSR:  0.10201E+01",
                              "Iter    2 SSR:  0.25000E+00 Lambda:  0.10000E-02", "",
                              " Convergence achieved!"}));
  EXPECT_TRUE(run.result.converged());
  EXPECT_EQ(run.result.iter, 2);
  EXPECT_NEAR(run.vars[0], 1.0002, 1e-12);
  EXPECT_NEAR(run.start[0], 1.02, 1e-15);  // the simplex result in the start buffer
  // The same lines as data.
  const std::vector<IterationLine> log = run.result.log.iterations();
  ASSERT_EQ(log.size(), 3U);
  EXPECT_EQ(log[0].pass, 0);
  EXPECT_EQ(log[0].ssr, 0.25);
  EXPECT_FALSE(log[0].lambda.has_value());
  EXPECT_EQ(log[1].pass, 1);
  EXPECT_NEAR(log[1].ssr, 1.0201, 1e-14);
  EXPECT_FALSE(log[1].lambda.has_value());
  EXPECT_EQ(log[2].pass, 2);
  EXPECT_EQ(log[2].ssr, 0.25);
  ASSERT_TRUE(log[2].lambda.has_value());
  EXPECT_DOUBLE_EQ(*log[2].lambda, 0.001);
  EXPECT_EQ(run.result.log.printed(), "");
}

TEST(LevenbergMarquardt, RejectedPassesLeaveGapsInTheLog) {
  // f = p - 1.49 except 10 on (1.49, 1.59); y = 0; bounds [1, 100]; start 0.5 (SSR 0.9801).
  // The simplex clamps to 1 + 99 * 0.01 = 1.99 (f 0.5, SSR 0.25). A step from p with damping
  // lambda lands at 1.49 + (p - 1.49) * lambda / (1 + lambda):
  //   pass 2 (0.01) 1.49495 bump, pass 3 (0.1) 1.5355 bump, pass 4 (1) 1.74 accepted;
  //   pass 5 (0.1) 1.5127 bump, pass 6 (1) 1.615 accepted;
  //   pass 7 (0.1) 1.5014 bump, pass 8 (1) 1.5525 bump, pass 9 (10) 1.60364 accepted.
  const HandModel bump{[](std::span<const double> v, int) {
    return (v[0] > 1.49 && v[0] < 1.59) ? 10.0 : v[0] - 1.49;
  }};
  const Problem p(1, 1, {1.0}, {}, {0.0}, {0.5}, {1.0}, {100.0});
  const FitRun run = run_fit(p, bump);
  ASSERT_GE(run.lines.size(), 5u);
  EXPECT_EQ(Lines(run.lines.begin(), run.lines.begin() + 5),
            (Lines{"Iter    0 SSR:  0.98010E+00", "Iter    1 SSR:  0.25000E+00",
                   "Iter    4 SSR:  0.62500E-01 Lambda:  0.10000E+00",
                   "Iter    6 SSR:  0.15625E-01 Lambda:  0.10000E+00",
                   // (1.25 / 11)^2 = 0.0129132...
                   "Iter    9 SSR:  0.12913E-01 Lambda:  0.10000E+01"}));
  // Pass numbers only grow, and the run ends with the end message.
  int last = 1;
  for (const std::string& line : run.lines) {
    if (line.rfind("Iter ", 0) != 0) continue;
    const int iter = std::stoi(line.substr(5, 4));
    if (iter > 1) {
      EXPECT_GT(iter, last);
    }
    last = iter;
  }
  ASSERT_GE(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "");
}

TEST(LevenbergMarquardt, SingularSystemAtTheCeilingStops) {
  // f = a P1 + b P2 with a^2 just below the largest double: A(1,1) (1 + lambda) overflows, the
  // scaled matrix has a NaN pivot and a zero below it, and every solve fails. Lambda climbs
  // 0.01 -> 1e15 over passes 2..18, pass 19 raises it to the 4.5e15 ceiling, pass 20 stops.
  const double a = 1.338e154;
  const double b = 1e149;
  ASSERT_TRUE(std::isinf(a * a * 1.01));
  ASSERT_TRUE(std::isfinite(a * a));
  const HandModel huge{[a, b](std::span<const double> v, int) { return a * v[0] + b * v[1]; }};
  const Problem p(2, 1, {1.0}, {}, {0.0}, {1e-3, 1e-3}, {1e-6, 1e-6}, {1e-2, 1e-2});
  const FitRun run = run_fit(p, huge);
  ASSERT_EQ(run.lines.size(), 5u);
  EXPECT_EQ(
      Lines(run.lines.begin() + 2, run.lines.end()),
      (Lines{" Singular system at lambda limit, stopping", "", " Maximum iterations reached"}));
  EXPECT_EQ(run.result.stop, FitStop::singular_at_limit);
  EXPECT_EQ(run.result.iter, 20);
}

TEST(LevenbergMarquardt, InsensitiveParameterKeepsItsSimplexValue) {
  // f = P1 X1 does not depend on P2: its Jacobian column holds only the 2.22e-16 of the
  // diagonal adjustment, far below 1e-12 of the first column, so P2 is frozen in every pass.
  const HandModel linear{
      [](std::span<const double> v, int np) { return v[0] * v[static_cast<std::size_t>(np)]; }};
  const Problem p(2, 1, {1, 2, 3}, {}, {2.5, 5.0, 7.5}, {1.0, 4.0}, {0.1, 0.1}, {100, 100});

  // The simplex alone, with the fit's settings.
  std::vector<double> simplex_point = p.start;
  std::vector<double> vars = p.vars();
  const std::vector<double> step{0.1, 0.1};
  FitProblem fp = p.fit_problem();
  auto m = testing::hand_evaluator(fp, linear);
  (void)nelder_mead(fp, std::span<const double>(simplex_point.data(), 2), vars, step, 1e-8, 100,
                    std::span<double>(simplex_point.data(), 2), m);

  const FitRun run = run_fit(p, linear);
  EXPECT_EQ(run.vars[1], simplex_point[1]);
  EXPECT_NEAR(run.vars[0], 2.5, 1e-9);
  EXPECT_TRUE(run.result.converged());
}

TEST(LevenbergMarquardt, ExactMichaelisMentenDataRecoverTheParameters) {
  auto model = testing::michaelis_menten();
  const FitRun run = run_fit(exact_michaelis_menten(2.5, 12.0, {100.0, 100.0}), model);
  EXPECT_EQ(run.lines.back(), " Convergence achieved!");
  EXPECT_NEAR(run.vars[0], 2.5, 1e-7);
  EXPECT_NEAR(run.vars[1], 12.0, 1e-7);
  EXPECT_LT(run.result.ssr, 1e-16);  // stopped by the gradient threshold
  ASSERT_EQ(run.result.r.size(), 6u);
  for (const double ri : run.result.r) EXPECT_LT(std::abs(ri), 1e-8);
}

TEST(LevenbergMarquardt, HillFitOnFewerPointsThanParametersRunsToAnEnd) {
  // Two points, three parameters: J is 2 x 3 and has no J(3,3).
  auto model = testing::hill();
  const Problem p(3, 1, {1.0, 4.0}, {}, {2.0, 8.0}, {2.0, 10.0, 1.0}, {0.1, 0.1, 0.1},
                  {100, 100, 10});
  const FitRun run = run_fit(p, model);
  ASSERT_GE(run.lines.size(), 4u);
  EXPECT_EQ(run.lines[run.lines.size() - 2], "");
  const std::string& end = run.lines.back();
  EXPECT_TRUE(end == " Convergence achieved!" || end == " Maximum iterations reached") << end;
  EXPECT_EQ(run.result.r.size(), 2u);
}

// The parser's lines stay where the sweeps printed them among the "Iter" lines. An unmatched ")"
// warns at every build of the parser and still evaluates, so each sweep's rebuild prints it: one
// before Iter 0, one per simplex point and one for the simplex result before Iter 1, and the
// Jacobians' (two per parameter) and the trial steps' after.
TEST(LevenbergMarquardt, ParserLinesFallBetweenTheIterationLines) {
  const Problem exact = exact_michaelis_menten(2.5, 12.0, {100.0, 100.0});
  FitProblem problem = testing::set_up({.equation = "Y=P2*X1/(X1+P1))",
                                        .layout = {2, 1, 1},
                                        .x1 = exact.x1,
                                        .x2 = {},
                                        .y = exact.y,
                                        .start = {100.0, 100.0},
                                        .lower = exact.lower,
                                        .upper = exact.upper});
  ParserEvaluator model(problem);
  const FitResult fit = levenberg_marquardt(problem, model);
  std::ostringstream out;
  print_iteration_log(out, fit);
  const Lines lines = testing::split_lines(out.str());
  const std::string warning = " WARNING: attempt to pop from empty TokenStack";
  const auto warnings = [&](std::size_t from, std::size_t to) {
    return std::count(lines.begin() + static_cast<std::ptrdiff_t>(from),
                      lines.begin() + static_cast<std::ptrdiff_t>(to), warning);
  };
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines[0], warning);
  EXPECT_EQ(lines[1].substr(0, 9), "Iter    0");
  const auto iter1 = static_cast<std::size_t>(
      std::find_if(lines.begin(), lines.end(),
                   [](const std::string& l) { return l.starts_with("Iter    1"); }) -
      lines.begin());
  ASSERT_LT(iter1, lines.size());
  EXPECT_EQ(warnings(2, iter1), fit.simplex_evaluations + 1);
  EXPECT_EQ(warnings(0, lines.size()),
            fit.residual_sweeps + fit.simplex_evaluations + 2 * 2 * fit.jacobian_sweeps);
  EXPECT_TRUE(fit.converged());
  // The log as data holds the same text: its parser lines, and its "Iter" lines in order.
  std::string printed;
  for (const std::string& line : lines) {
    if (line == warning) printed += line + "\n";
  }
  EXPECT_EQ(fit.log.printed(), printed);
  const std::vector<IterationLine> iterations = fit.log.iterations();
  EXPECT_EQ(
      static_cast<std::size_t>(std::count_if(
          lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Iter "); })),
      iterations.size());
  EXPECT_EQ(iterations.back().pass, fit.logged_pass);
}

TEST(PrintFinalParameters, HeadingAndOneLinePerParameter) {
  std::ostringstream out;
  const std::vector<double> p{12.3456, -0.5}, se{0.123456, 0.25}, ci{0.242, 1.0};
  print_final_parameters(out, p, se, ci);
  EXPECT_EQ(testing::split_lines(out.str()),
            (Lines{" Final parameters, standard errors, and 95% CL:",
                   "   P(1) = 0.123456E+02 +/- 0.123456E+00  [0.121036E+02, 0.125876E+02]",
                   "   P(2) = -.500000E+00 +/- 0.250000E+00  [-.150000E+01, 0.500000E+00]"}));
}

TEST(PrintFinalParameters, TheTenthParameterShowsItsNumber) {
  std::ostringstream out;
  const std::vector<double> p(10, 1.0), se(10, 0.5), ci(10, 1.0);
  print_final_parameters(out, p, se, ci);
  const Lines lines = testing::split_lines(out.str());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[9], "   P(9) = 0.100000E+01 +/- 0.500000E+00  [0.000000E+00, 0.200000E+01]");
  EXPECT_EQ(lines[10], "   P(10) = 0.100000E+01 +/- 0.500000E+00  [0.000000E+00, 0.200000E+01]");
}

}  // namespace
}  // namespace rivo
