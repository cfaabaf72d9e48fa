// The choice of the powers of two that put each data column into units of ordinary size, the
// guard that keeps every rescaled value exact, and the way back into the file's units.
#include "fitting/unit_scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {
namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double smallest_normal = std::numeric_limits<double>::min();

struct RmsCase {
  const char* name;
  std::vector<double> values;
  int expected;
};

TEST(UnitScale, ColumnExponentComesFromTheRootMeanSquare) {
  // Hand calculations: 1e-6 = 0.524288 * 2^-19; rms(3e6, 4e6) = sqrt(12.5e12) = 3.5355e6
  // = 0.843 * 2^22; 1500 = 0.732 * 2^11; 0.01 = 0.64 * 2^-6.
  const std::vector<RmsCase> cases{
      {"ordinary", {1.0, 2.0, 3.0}, 0},
      {"rms exactly 1024 is ordinary", {1024.0, -1024.0}, 0},
      {"rms exactly 2^-6 is ordinary", {0.015625}, 0},
      {"just above the range", {1500.0}, -11},
      {"just below the range", {0.01, -0.01}, 6},
      {"micro units", {1e-6}, 19},
      {"rms of mixed values", {3e6, 4e6}, -22},
      {"zero column", {0.0, 0.0}, 0},
      {"no values", {}, 0},
      {"an infinite value", {1e9, inf}, 0},
      {"a value that is not a number", {1e9, nan}, 0},
      {"sum of squares overflows", {1e200, 1e200}, 0},
  };
  for (const RmsCase& c : cases) EXPECT_EQ(rms_exponent(c.values), c.expected) << c.name;
}

TEST(UnitScale, ExactOnlyInsideTheNormalRange) {
  EXPECT_TRUE(scales_exactly(std::vector<double>{1.0, -1.5}, 1023));
  EXPECT_FALSE(scales_exactly(std::vector<double>{1.0, -1.5}, 1024));  // 2^1024 overflows
  EXPECT_TRUE(scales_exactly(std::vector<double>{1.0}, -1022));        // the smallest normal
  EXPECT_FALSE(scales_exactly(std::vector<double>{2.0, 1.0}, -1023));  // 2^-1023 is subnormal
  EXPECT_FALSE(scales_exactly(std::vector<double>{smallest_normal / 4}, 1));
  EXPECT_TRUE(scales_exactly(std::vector<double>{0.0, -0.0, inf, -inf, nan}, 2000));
}

// The competitive inhibition model (Km, Vmax, Ki) or the Hill model (K, Vmax, n): X1 in micro
// units, X2 ordinary, Y in the thousands.
constexpr int competitive = 3;
constexpr int hill = 2;

struct Fixture {
  std::vector<double> x1{1e-6, 2e-6, 4e-6, 8e-6};
  std::vector<double> x2{1.0, 2.0, 3.0, 4.0};
  std::vector<double> y{1000.0, 2000.0, 3000.0, 3500.0};
  std::vector<double> start{2e-6, 4000.0, 1.0};
  std::vector<double> lower{1e-9, 1.0, 0.1};
  std::vector<double> upper{1e-3, 1e6, 10.0};

  [[nodiscard]] FitProblem problem(int model, int ndata = 4) const {
    FitProblem p;
    p.model = model;
    p.layout = {3, model == hill ? 1 : 2, 1};
    p.ndata = ndata;
    p.x1 = x1;
    p.x2 = x2;
    p.x3 = x2;
    p.y1 = y;
    std::copy(start.begin(), start.end(), p.start.begin());
    p.bounds = make_mask_bounds(lower, upper, 3);
    p.vars = {start[0], start[1], start[2], 0.0, 0.0, 1.0};
    return p;
  }
  [[nodiscard]] UnitScale choose(int model, int ndata = 4) const {
    return choose_unit_scale(problem(model, ndata));
  }
};

TEST(UnitScale, EachColumnInUseGetsItsOwnExponent) {
  // rms(X1) = sqrt(85/4) 1e-6 = 4.61e-6 = 0.604 * 2^-17; rms(Y) = 2562 = 0.625 * 2^12.
  Fixture f;
  EXPECT_EQ(f.choose(competitive), (UnitScale{17, 0, -12}));

  // X2 counts only for a model with two X columns.
  f.x2 = {1e9, 2e9, 3e9, 4e9};
  EXPECT_EQ(f.choose(hill), (UnitScale{17, 0, -12}));
  EXPECT_EQ(f.choose(competitive).x2, -32);  // rms 2.74e9 = 0.638 * 2^32

  // Only the points fitted count.
  EXPECT_EQ(f.choose(hill, 0), UnitScale{});
}

TEST(UnitScale, ColumnStaysWhenAValueCarryingItsUnitsWouldNotBeExact) {
  // X1 would be multiplied by 2^17 and Y by 2^-12.
  struct GuardCase {
    const char* name;
    void (*spoil)(Fixture&);
    UnitScale expected;
  };
  const std::vector<GuardCase> cases{
      {"a subnormal data value would stay subnormal",
       [](Fixture& f) { f.x1[0] = 1e-320; },
       {0, 0, -12}},
      {"upper bound of Km overflows", [](Fixture& f) { f.upper[0] = 1e304; }, {0, 0, -12}},
      {"start of Vmax leaves the normal range",
       [](Fixture& f) { f.start[1] = 1e-306; },
       {17, 0, 0}},
      {"lower bound of Vmax leaves the normal range",
       [](Fixture& f) { f.lower[1] = 3 * smallest_normal; },
       {17, 0, 0}},
      {"an infinite bound is no obstacle", [](Fixture& f) { f.upper[1] = inf; }, {17, 0, -12}},
      {"a zero bound is no obstacle", [](Fixture& f) { f.lower[0] = 0.0; }, {17, 0, -12}},
  };
  for (const GuardCase& c : cases) {
    Fixture f;
    c.spoil(f);
    EXPECT_EQ(f.choose(competitive), c.expected) << c.name;
  }

  // A pure number is never rescaled, so its bounds do not hold any column back.
  Fixture f;
  f.lower[2] = 1e-310;
  EXPECT_EQ(f.choose(hill), (UnitScale{17, 0, -12}));
}

TEST(UnitScale, AnEquationOfTheUsersOwnKeepsTheFilesUnits) {
  Fixture f;
  FitProblem p = f.problem(competitive);
  p.equation = "P2*X1/(P1+X1)";
  EXPECT_EQ(choose_unit_scale(p), UnitScale{});
}

// SDs are often known up to a common factor only: SD weights get an exponent of their own, from
// their rms as Y's exponent leaves them; weights made from Y follow Y alone.
TEST(UnitScale, SdWeightsGetAnExponentOfTheirOwn) {
  // Y's 2^-12 multiplies 1/SD^2 by 2^24; 1e12 = 0.909 * 2^40, so the weights' rms is
  // 0.909 * 2^64 and their own exponent -64. Without Y's factor (an equation): -40.
  Fixture f;
  FitProblem sd = f.problem(competitive);
  sd.weighting = Weighting::sd;
  sd.weights.assign(4, 1e12);
  EXPECT_EQ(choose_unit_scale(sd), (UnitScale{17, 0, -12, -64}));
  FitProblem own = sd;
  own.equation = "P2*X1/(P1+X1)";
  EXPECT_EQ(choose_unit_scale(own), (UnitScale{0, 0, 0, -40}));
  // Weights of ordinary size (rms 0.25 after Y's factor) keep theirs.
  sd.weights.assign(4, std::ldexp(0.25, -24));
  EXPECT_EQ(choose_unit_scale(sd), (UnitScale{17, 0, -12, 0}));
  // Relative weights carry Y's unit and nothing else.
  FitProblem relative = f.problem(competitive);
  relative.weighting = Weighting::relative;
  relative.weights = {1e-6, 2.5e-7, 1.1e-7, 8.2e-8};
  EXPECT_EQ(choose_unit_scale(relative).weights, 0);

  // Rescaled: 2^(24 - 64) per weight; the weighted sum of squares has no unit of Y, so it
  // comes back by the weights' factor alone.
  sd.weights.assign(4, 1e12);
  const FitProblem q = rescaled_problem(sd, UnitScale{17, 0, -12, -64});
  EXPECT_EQ(q.weights, std::vector<double>(4, std::ldexp(1e12, -40)));
  EXPECT_EQ(ssr_in_file_units(1.0, q), std::ldexp(1.0, 64));
}

TEST(UnitScale, ParametersFollowTheirColumnsAndComeBackExactly) {
  Fixture f;
  const FitProblem file = f.problem(competitive);
  const UnitScale scale{17, -5, -12};
  const FitProblem q = rescaled_problem(file, scale);
  EXPECT_EQ(q.scale, scale);
  EXPECT_EQ(q.x1,
            (std::vector<double>{1e-6 * 131072, 2e-6 * 131072, 4e-6 * 131072, 8e-6 * 131072}));
  EXPECT_EQ(q.x2, (std::vector<double>{1.0 / 32, 2.0 / 32, 3.0 / 32, 4.0 / 32}));
  EXPECT_EQ(q.y1,
            (std::vector<double>{1000.0 / 4096, 2000.0 / 4096, 3000.0 / 4096, 3500.0 / 4096}));
  // Km with [S], Vmax with the rate, Ki with [I]; the X slots and the constant stay.
  const std::vector<double> rescaled{2e-6 * 131072, 4000.0 / 4096, 1.0 / 32};
  EXPECT_EQ(std::vector<double>(q.start.begin(), q.start.begin() + 3), rescaled);
  EXPECT_EQ(q.vars, (std::vector<double>{rescaled[0], rescaled[1], rescaled[2], 0.0, 0.0, 1.0}));
  EXPECT_EQ(q.bounds.pboundlo, (std::vector<double>{1e-9 * 131072, 1.0 / 4096, 0.1 / 32}));
  EXPECT_EQ(q.bounds.pboundhi, (std::vector<double>{1e-3 * 131072, 1e6 / 4096, 10.0 / 32}));

  std::vector<double> back = rescaled;
  parameters_to_file_units(back, q);
  EXPECT_EQ(back, f.start);

  // The Hill exponent is a pure number.
  const FitProblem h = rescaled_problem(f.problem(hill), scale);
  EXPECT_EQ(h.start[2], 1.0);
  EXPECT_EQ(h.bounds.pboundhi[2], 10.0);

  // Squares of Y: 2^-12 per value is 2^-24 in a sum of squares.
  EXPECT_EQ(ssr_in_file_units(1.0, scale), 16777216.0);
  EXPECT_EQ(ssr_in_file_units(1234.5, UnitScale{3, 4, 0}), 1234.5);
}

}  // namespace
}  // namespace rivo
