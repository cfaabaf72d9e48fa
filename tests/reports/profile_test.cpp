// Profile-likelihood limits: the held-parameter refit against closed forms written in the test,
// the limits against an independent profile search and against the symmetric limits of a model
// that is linear in its parameters (where the two must agree), and the open and failed sides.
#include "reports/profile.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/fit_run.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/levenberg_marquardt.hpp"
#include "reports/uncertainty.hpp"
#include "support/fit_fixture.hpp"
#include "support/fit_support.hpp"
#include "support/same_bits.hpp"
#include "support/student_t.hpp"

namespace rivo {
namespace {

using testing::FitData;
using testing::same_bits;
using testing::set_up;

// The Puromycin rates of the untreated cells (Treloar 1974; Bates & Watts 1988).
const std::vector<double> untreated_conc = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                                            0.22, 0.22, 0.56, 0.56, 1.10};
const std::vector<double> untreated_rate = {67, 51, 84, 86, 98, 115, 131, 124, 144, 158, 160};

// ---- An independent Michaelis-Menten profile ------------------------------------------------
// With Km held, Vmax*g(x) with g = x / (Km + x) is linear in Vmax: the best Vmax is
// sum(y g) / sum(g^2), and the sum of squares sum(y^2) - sum(y g)^2 / sum(g^2).

struct Closed {
  double vmax;
  double ssr;
};

Closed vmax_with_km_held(const std::vector<double>& x, const std::vector<double>& y, double km) {
  double yg = 0.0, gg = 0.0, yy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double g = x[i] / (km + x[i]);
    yg += y[i] * g;
    gg += g * g;
    yy += y[i] * y[i];
  }
  return {yg / gg, yy - yg * yg / gg};
}

double ssr_at(const std::vector<double>& x, const std::vector<double>& y, double km, double vmax) {
  double s = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double e = y[i] - vmax * x[i] / (km + x[i]);
    s += e * e;
  }
  return s;
}

// The minimum of f on [a, b] by golden-section search (f unimodal there).
double golden_minimum(const std::function<double(double)>& f, double a, double b) {
  const double r = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = b - r * (b - a), d = a + r * (b - a);
  for (int i = 0; i < 300; ++i) {
    if (f(c) < f(d)) {
      b = d;
    } else {
      a = c;
    }
    c = b - r * (b - a);
    d = a + r * (b - a);
  }
  return 0.5 * (a + b);
}

// The point in [inside, outside] where g changes sign, by bisection to the last bit.
double crossing(const std::function<double(double)>& g, double inside, double outside) {
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (inside + outside);
    (g(m) < 0.0 ? inside : outside) = m;
  }
  return 0.5 * (inside + outside);
}

// ---- The program's fit ------------------------------------------------------------------

// A problem set up as a run sets it up, fitted by the program's fit, with its uncertainty.
struct Fitted {
  FitProblem problem;
  Uncertainty uncertainty;

  explicit Fitted(const FitData& d) : problem(set_up(d)) {
    ParserEvaluator model(problem);
    static_cast<void>(levenberg_marquardt(problem, model));
    uncertainty = stderrpar(problem, model);
  }
};

// Michaelis-Menten (catalogue model 1) from these data, start values and bounds.
FitData michaelis_menten_data(std::vector<double> x, std::vector<double> y,
                              std::vector<double> start, std::vector<double> lower,
                              std::vector<double> upper) {
  return {.model = 1,
          .equation = "",
          .layout = {2, 1, 1},
          .x1 = std::move(x),
          .x2 = {},
          .y = std::move(y),
          .start = std::move(start),
          .lower = std::move(lower),
          .upper = std::move(upper)};
}

FitData untreated(std::vector<double> lower = {0.001, 1.0},
                  std::vector<double> upper = {10.0, 1000.0}) {
  return michaelis_menten_data(untreated_conc, untreated_rate, {0.1, 200.0}, std::move(lower),
                               std::move(upper));
}

// ---- The held-parameter refit -----------------------------------------------------------

using testing::identical_bits;

// The held evaluator is the whole equation with the held value in its place: in every sweep the
// bits of the parser's evaluation of the whole problem, and the central differences of the other
// parameters numbered as the problem less the held one numbers them.
TEST(HeldEvaluator, GivesTheWholeEquationsBitsWithTheValuePutBack) {
  std::vector<double> x1, x2, y;
  for (int i = 0; i < 300; ++i) {
    x1.push_back(0.5 + 0.25 * (i % 23));
    x2.push_back(10.0 * (i % 4));
    y.push_back(1.0 + 0.001 * i);
  }
  const FitProblem whole = set_up({.model = 3,
                                   .equation = "",
                                   .layout = {3, 2, 1},
                                   .x1 = x1,
                                   .x2 = x2,
                                   .y = y,
                                   .start = {2.0, 10.0, 7.0},
                                   .lower = {0.1, 0.1, 0.1},
                                   .upper = {100.0, 100.0, 100.0}});
  const double held_value = 11.5;
  FitProblem reduced = whole;  // P2 (Vmax) held: P1 and P3 are left
  reduced.layout.np = 2;
  HeldEvaluator held(reduced, {false, true, false}, std::vector<double>{0.0, 0.0, 0.0});
  held.hold_at(1, held_value);
  ParserEvaluator full(whole);
  std::vector<double> rv{2.5, 6.5, 0.0, 0.0, 1.0}, wv{2.5, held_value, 6.5, 0.0, 0.0, 1.0};
  const std::size_t n = x1.size();
  std::vector<double> fr(n), fw(n);

  held.values(rv, fr);
  full.values(wv, fw);
  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(identical_bits(fr[i], fw[i])) << i;
  EXPECT_EQ(rv[2], wv[3]);  // the X slots at the last point
  EXPECT_EQ(rv[3], wv[4]);
  EXPECT_TRUE(identical_bits(held.squares(rv, reduced.y1, fr), full.squares(wv, whole.y1, fw)));
  EXPECT_TRUE(identical_bits(held.value(rv), full.value(wv)));

  const std::vector<double> plus{2.6, 6.6}, minus{2.4, 6.4};
  const std::vector<double> whole_plus{2.6, 0.0, 6.6}, whole_minus{2.4, 0.0, 6.4};
  const testing::CentralValues h = testing::central_values(held, rv, plus, minus);
  const testing::CentralValues w = testing::central_values(full, wv, whole_plus, whole_minus);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(identical_bits(h.plus[i], w.plus[i])) << i;  // P1
    ASSERT_TRUE(identical_bits(h.minus[i], w.minus[i])) << i;
    ASSERT_TRUE(identical_bits(h.plus[n + i], w.plus[2 * n + i])) << i;  // P3
    ASSERT_TRUE(identical_bits(h.minus[n + i], w.minus[2 * n + i])) << i;
  }
  EXPECT_EQ(held.take_printed(), "");
}

TEST(HeldEvaluator, HoldsSeveralParametersInTheirPlaces) {
  // Of P1 ... P4, P1 and P3 held: the reduced vector (P2, P4, X1, C1) is the whole one
  // (P1, P2, P3, P4, X1, C1) with the held values put back.
  std::vector<double> x1, y;
  for (int i = 0; i < 40; ++i) {
    x1.push_back(0.3 + 0.1 * i);
    y.push_back(1.0);
  }
  const FitProblem whole = set_up({.equation = "Y = P1*X1/(P2 + X1) + P3*X1 - P4",
                                   .layout = {4, 1, 1},
                                   .x1 = x1,
                                   .x2 = {},
                                   .y = y,
                                   .start = {2.0, 3.0, 0.5, 0.25},
                                   .lower = {-10.0, -10.0, -10.0, -10.0},
                                   .upper = {10.0, 10.0, 10.0, 10.0}});
  const std::vector<bool> marked{true, false, true, false};
  const FitProblem reduced = without_parameters(whole, marked);
  HeldEvaluator held(reduced, marked, std::vector<double>{2.5, 0.0, 0.75, 0.0});
  ParserEvaluator full(whole);
  std::vector<double> rv{3.5, 0.125, 0.0, 1.0}, wv{2.5, 3.5, 0.75, 0.125, 0.0, 1.0};
  std::vector<double> fr(x1.size()), fw(x1.size());
  held.values(rv, fr);
  full.values(wv, fw);
  for (std::size_t i = 0; i < x1.size(); ++i) ASSERT_TRUE(same_bits(fr[i], fw[i])) << i;
  EXPECT_EQ(rv[2], wv[4]);
  const std::vector<double> plus{3.6, 0.2}, minus{3.4, 0.1};
  const std::vector<double> whole_plus{0.0, 3.6, 0.0, 0.2}, whole_minus{0.0, 3.4, 0.0, 0.1};
  const testing::CentralValues h = testing::central_values(held, rv, plus, minus);
  const testing::CentralValues w = testing::central_values(full, wv, whole_plus, whole_minus);
  const std::size_t n = x1.size();
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(same_bits(h.plus[i], w.plus[n + i])) << i;          // P2
    ASSERT_TRUE(same_bits(h.plus[n + i], w.plus[3 * n + i])) << i;  // P4
    ASSERT_TRUE(same_bits(h.minus[n + i], w.minus[3 * n + i])) << i;
  }
}

TEST(RefitHolding, TheOthersReachTheirOptimumWithTheHeldOnesInPlace) {
  Fitted r(untreated());
  FitProblem p = r.problem;
  p.vars[0] = 0.05;
  const std::array<std::size_t, 1> km{0};
  const std::vector<double> refitted = refit_holding(p, {}, km);
  ASSERT_EQ(refitted.size(), 2U);
  EXPECT_EQ(refitted[0], 0.05);
  const Closed c = vmax_with_km_held(untreated_conc, untreated_rate, 0.05);
  EXPECT_NEAR(refitted[1], c.vmax, 1e-7 * c.vmax);
  // Nothing left to refit: the values as they are.
  const std::array<std::size_t, 2> both{0, 1};
  const std::vector<double> kept = refit_holding(p, {}, both);
  EXPECT_EQ(kept, (std::vector<double>{0.05, p.vars[1]}));
}

TEST(HeldParameterFit, KmHeldGivesTheClosedFormVmax) {
  Fitted r(untreated());
  HeldParameterFit held(r.problem, 0);
  for (const double km : {0.01, 0.03, 0.05, 0.08, 0.3, 2.0}) {
    SCOPED_TRACE(km);
    const HeldFit h = held(km);
    const Closed c = vmax_with_km_held(untreated_conc, untreated_rate, km);
    ASSERT_TRUE(h.ok);
    ASSERT_EQ(h.parameters.size(), 2u);
    EXPECT_EQ(h.parameters[0], km);
    EXPECT_NEAR(h.parameters[1], c.vmax, 1e-6 * c.vmax);
    EXPECT_NEAR(h.ssr, c.ssr, 1e-10 * c.ssr);
  }
}

TEST(HeldParameterFit, VmaxHeldGivesTheBestKm) {
  Fitted r(untreated());
  HeldParameterFit held(r.problem, 1);
  for (const double vmax : {120.0, 150.0, 160.0, 180.0, 220.0}) {
    SCOPED_TRACE(vmax);
    const HeldFit h = held(vmax);
    const double km = golden_minimum(
        [&](double k) { return ssr_at(untreated_conc, untreated_rate, k, vmax); }, 1e-4, 1.0);
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.parameters[1], vmax);
    EXPECT_NEAR(h.parameters[0], km, 1e-6 * km);
    const double ssr = ssr_at(untreated_conc, untreated_rate, km, vmax);
    EXPECT_NEAR(h.ssr, ssr, 1e-10 * ssr);
  }
}

TEST(HeldParameterFit, TheOthersStayInsideTheirBounds) {
  Fitted r(untreated({0.001, 1.0}, {10.0, 170.0}));
  // With Km held high the best Vmax would be above its upper bound of 170.
  HeldParameterFit held(r.problem, 0);
  const HeldFit h = held(0.5);
  ASSERT_TRUE(h.ok);
  EXPECT_LE(h.parameters[1], 170.0);
  EXPECT_GT(h.parameters[1], 169.0);
}

// ---- The limits -------------------------------------------------------------------------

// The program's t for 9 degrees of freedom, from its three-decimal table (the symmetric limits').
constexpr double t9 = 2.262;

TEST(ProfileLimits, MichaelisMentenAgreesWithAnIndependentProfile) {
  Fitted r(untreated());
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);

  const double km0 = golden_minimum(
      [](double k) { return vmax_with_km_held(untreated_conc, untreated_rate, k).ssr; }, 1e-3, 1.0);
  const double s0 = vmax_with_km_held(untreated_conc, untreated_rate, km0).ssr;
  const double f9 = testing::f95_one(9);
  const double threshold = s0 * (1.0 + f9 / 9.0);
  EXPECT_EQ(limits.dof, 9);
  EXPECT_EQ(limits.t, t9);
  EXPECT_NEAR(limits.f, f9, 1e-13 * f9);
  EXPECT_NEAR(limits.ssr, s0, 1e-9 * s0);
  EXPECT_NEAR(limits.threshold, threshold, 1e-9 * threshold);

  const auto km_rise = [&](double k) {
    return vmax_with_km_held(untreated_conc, untreated_rate, k).ssr - threshold;
  };
  const auto vmax_rise = [&](double v) {
    const double k = golden_minimum(
        [&](double kk) { return ssr_at(untreated_conc, untreated_rate, kk, v); }, 1e-4, 1.0);
    return ssr_at(untreated_conc, untreated_rate, k, v) - threshold;
  };
  const double vmax0 = vmax_with_km_held(untreated_conc, untreated_rate, km0).vmax;
  struct Side {
    const char* what;
    ProfileSide side;
    double expected;
  };
  const Side sides[] = {
      {"Km lower", limits.parameters[0].lower, crossing(km_rise, km0, 0.001)},
      {"Km upper", limits.parameters[0].upper, crossing(km_rise, km0, 1.0)},
      {"Vmax lower", limits.parameters[1].lower, crossing(vmax_rise, vmax0, 100.0)},
      {"Vmax upper", limits.parameters[1].upper, crossing(vmax_rise, vmax0, 250.0)},
  };
  for (const Side& s : sides) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.side.end, ProfileEnd::found);
    EXPECT_NEAR(s.side.value, s.expected, 2e-6 * s.expected);
  }
  // The exact limits of Km (Vmax eliminated in closed form, the exact F threshold).
  EXPECT_NEAR(limits.parameters[0].lower.value, 0.0313669, 1e-6);
  EXPECT_NEAR(limits.parameters[0].upper.value, 0.0700571, 1e-6);
}

TEST(ProfileLimits, RescaledUnitsGiveTheLimitsInTheFilesUnits) {
  // The same rates in units a million times smaller and the concentrations a million times
  // larger: the run fits in units of ordinary size, the refits run in them too, and the limits
  // come back in the file's units, a million times and a millionth of the ordinary ones.
  Fitted ordinary(untreated());
  const ProfileLimits expected = profile_limits(ordinary.problem, {}, ordinary.uncertainty.se);

  std::vector<double> x = untreated_conc, y = untreated_rate;
  for (double& v : x) v *= 1e6;
  for (double& v : y) v *= 1e-6;
  std::ostringstream out;
  std::istringstream keyboard;
  Console con{keyboard, out, out, [](int) {}};
  const FitRun run = fit_and_report(
      con, set_up(michaelis_menten_data(x, y, {0.1e6, 200e-6}, {1e3, 1e-6}, {1e7, 1e-3})));
  ASSERT_TRUE(run.scale.rescales());
  const ProfileLimits limits = profile_limits(run.problem, run.scale, run.uncertainty.se);

  EXPECT_NEAR(limits.ssr, expected.ssr * 1e-12, 1e-9 * expected.ssr * 1e-12);
  const double factor[] = {1e6, 1e-6};
  for (std::size_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const double low = expected.parameters[j].lower.value * factor[j];
    const double high = expected.parameters[j].upper.value * factor[j];
    EXPECT_NEAR(limits.parameters[j].lower.value, low, 4e-6 * low);
    EXPECT_NEAR(limits.parameters[j].upper.value, high, 4e-6 * high);
  }
}

TEST(ProfileLimits, AStraightLineHasTheSymmetricLimitsOfTheExactT) {
  // A model linear in its parameters has a parabolic sum of squares: the profile limits are
  // exactly value -/+ t * standard error, t the exact 97.5% point (the symmetric limits take
  // the three-decimal one).
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<double> y = {2.9, 5.2, 6.8, 9.1, 11.2, 12.8, 15.1};
  Fitted r({.equation = "Y=P1+P2*X1",
            .layout = {2, 1, 1},
            .x1 = x,
            .x2 = {},
            .y = y,
            .start = {1.0, 1.0},
            .lower = {-100.0, -100.0},
            .upper = {100.0, 100.0}});
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  const double t5 = testing::student_quantile(0.95, 5);
  for (std::size_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const double p = r.problem.vars[j];
    const double ci = r.uncertainty.se[j] * t5;
    EXPECT_NEAR(limits.parameters[j].lower.value, p - ci, 2e-6 * std::abs(p - ci));
    EXPECT_NEAR(limits.parameters[j].upper.value, p + ci, 2e-6 * std::abs(p + ci));
  }
}

TEST(ProfileLimits, KmOfDataThatNeverSaturateIsOpenAbove) {
  // 60 X1 / (5 + X1) with errors of 3 to 5% at concentrations far below Km: the rates hardly
  // bend, so a Km far above the data fits about as well (with a Vmax to match) and Km has no
  // upper limit within its bound of 1000. Its symmetric interval reaches below zero.
  const std::vector<double> x = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  const std::vector<double> y = {1.2353, 2.2154, 3.4981, 4.2222, 5.6727, 6.2357, 7.7368, 7.9448};
  Fitted r(michaelis_menten_data(x, y, {1.0, 10.0}, {0.001, 0.1}, {1000.0, 1e6}));
  ASSERT_LT(r.problem.vars[0], 10.0);
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  EXPECT_EQ(limits.parameters[0].upper.end, ProfileEnd::bound);
  EXPECT_EQ(limits.parameters[0].upper.value, 1000.0);
  EXPECT_EQ(limits.parameters[0].lower.end, ProfileEnd::found);
  EXPECT_GT(limits.parameters[0].lower.value, 0.0);
  EXPECT_LT(limits.parameters[0].lower.value, r.problem.vars[0]);
  // Along the open side the refitted sum of squares levels off below the threshold.
  HeldParameterFit held(r.problem, 0);
  const HeldFit far = held(1000.0);
  ASSERT_TRUE(far.ok);
  EXPECT_LT(far.ssr, limits.threshold);
  EXPECT_NEAR(far.ssr, vmax_with_km_held(x, y, 1000.0).ssr, 1e-9 * far.ssr);
}

TEST(ProfileLimits, ARefitStoppedFarFromItsOptimumGivesNoLimit) {
  // The same data with bounds far out. With Km held at 10^7 the best Vmax is about 10^8, but the
  // iteration's absolute floors stop the refit near the optimum's Vmax of about 50, at a sum of
  // squares far above the threshold: that is no limit. Vmax itself never reaches the threshold.
  const std::vector<double> x = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
  const std::vector<double> y = {1.2353, 2.2154, 3.4981, 4.2222, 5.6727, 6.2357, 7.7368, 7.9448};
  Fitted r(michaelis_menten_data(x, y, {1.0, 10.0}, {0.001, 0.1}, {1e30, 1e40}));
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  const ProfileSide km = limits.parameters[0].upper;
  EXPECT_EQ(km.end, ProfileEnd::refit_not_at_optimum);
  EXPECT_LT(vmax_with_km_held(x, y, km.value).ssr, limits.threshold);
  EXPECT_EQ(limits.parameters[1].upper.end, ProfileEnd::beyond_search);
  EXPECT_EQ(limits.parameters[0].lower.end, ProfileEnd::found);
}

TEST(ProfileLimits, ARefitThatDoesNotReachItsOptimumGivesNoLimit) {
  // 1004 points of a Michaelis-Menten curve fitted with P3*0.0001 + P4*0.0001 added, two
  // parameters the data cannot tell apart (bounds far out): with P3 held anywhere, P4 takes up
  // the difference and the sum of squares stays the optimum's, so P3 has no limit on either
  // side. The refits far out end where the iteration's absolute rules stop them, short of P4's
  // optimum, at sums of squares above the threshold; none of them may make a limit.
  std::vector<double> x, y;
  for (int i = 0; i < 1004; ++i) {
    x.push_back(0.05 + 0.01 * i);
    y.push_back(10.0 * x.back() / (2.0 + x.back()) * (1.0 + 0.03 * std::sin(1.7 * i)));
  }
  const std::vector<double> far(4, 1e300);
  const std::vector<double> below(4, -1e300);
  Fitted r({.equation = "Y = P2*X1/(P1+X1) + P3*0.0001 + P4*0.0001",
            .layout = {4, 1, 1},
            .x1 = x,
            .x2 = {},
            .y = y,
            .start = {1.0, 5.0, 1.0, 1.0},
            .lower = below,
            .upper = far});
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  for (const std::size_t j : {std::size_t{2}, std::size_t{3}}) {
    SCOPED_TRACE(j);
    EXPECT_NE(limits.parameters[j].lower.end, ProfileEnd::found)
        << limits.parameters[j].lower.value;
    EXPECT_NE(limits.parameters[j].upper.end, ProfileEnd::found)
        << limits.parameters[j].upper.value;
  }
  // With Km or Vmax held, P3 and P4 are still the same column: such a refit is undetermined, so
  // it makes no limit either.
  for (const std::size_t j : {std::size_t{0}, std::size_t{1}}) {
    SCOPED_TRACE(j);
    EXPECT_EQ(limits.parameters[j].lower.end, ProfileEnd::refit_not_at_optimum);
    EXPECT_EQ(limits.parameters[j].lower.refit, VerdictKind::undetermined);
  }
}

TEST(ProfileLimits, ABoundInsideTheIntervalOpensThatSide) {
  // Km's lower limit is about 0.0314: a lower bound of 0.035 is reached first.
  Fitted r(untreated({0.035, 1.0}));
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  EXPECT_EQ(limits.parameters[0].lower.end, ProfileEnd::bound);
  EXPECT_EQ(limits.parameters[0].lower.value, 0.035);
  EXPECT_EQ(limits.parameters[0].upper.end, ProfileEnd::found);
}

TEST(ProfileLimits, NoDegreesOfFreedomGiveNoLimits) {
  Fitted r(
      michaelis_menten_data({0.1, 1.0}, {80.0, 150.0}, {0.1, 200.0}, {0.001, 1.0}, {10.0, 1000.0}));
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  EXPECT_EQ(limits.dof, 0);
  for (const ProfileInterval& p : limits.parameters) {
    EXPECT_EQ(p.lower.end, ProfileEnd::no_degrees_of_freedom);
    EXPECT_EQ(p.upper.end, ProfileEnd::no_degrees_of_freedom);
    EXPECT_TRUE(p.lower.open());
  }
}

TEST(ProfileLimits, ARefitWithoutASumOfSquaresIsReportedNotFollowed) {
  // The square root is not a number for Km below 0.035, inside Km's lower limit of about 0.031:
  // the refit there fails, and the side says so instead of taking a limit from it.
  FitData d = untreated();
  d.model = 0;
  d.equation = "Y = P2*X1/(X1 + P1) + 0*SQRT(P1 - 0.035)";
  Fitted r(d);
  const ProfileLimits limits = profile_limits(r.problem, {}, r.uncertainty.se);
  EXPECT_EQ(limits.parameters[0].lower.end, ProfileEnd::refit_failed);
  EXPECT_LT(limits.parameters[0].lower.value, 0.035);
  EXPECT_EQ(limits.parameters[0].upper.end, ProfileEnd::found);
}

}  // namespace
}  // namespace rivo
