// The choice of the powers of two that put each data column into units of ordinary size, the
// guard that keeps every rescaled value exact, and the way back into the file's units.
#include "fitting/unit_scale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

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

// A Michaelis-Menten or inhibition problem: X1 in micro units, X2 ordinary, Y in the thousands.
struct Fixture {
  std::vector<double> x1{1e-6, 2e-6, 4e-6, 8e-6};
  std::vector<double> x2{1.0, 2.0, 3.0, 4.0};
  std::vector<double> y{1000.0, 2000.0, 3000.0, 3500.0};
  std::vector<double> start{2e-6, 4000.0, 1.0, 1.0};
  std::vector<double> lower{1e-9, 1.0, 0.1, 0.1};
  std::vector<double> upper{1e-3, 1e6, 10.0, 10.0};

  [[nodiscard]] UnitScale choose(std::span<const ParameterUnit> units, int nx = 2,
                                 int ndata = 4) const {
    const int np = static_cast<int>(units.size());
    FitProblem problem;
    problem.layout = {np, nx, 1};
    problem.ndata = ndata;
    problem.x1 = x1;
    problem.x2 = x2;
    problem.x3 = x2;
    problem.y1 = y;
    std::copy(start.begin(), start.end(), problem.start.begin());
    problem.bounds = make_mask_bounds(lower, upper, np);
    return choose_unit_scale(problem, units);
  }
};

constexpr std::array<ParameterUnit, 3> inhibition{ParameterUnit::x1, ParameterUnit::y,
                                                  ParameterUnit::x2};
constexpr std::array<ParameterUnit, 3> hill{ParameterUnit::x1, ParameterUnit::y,
                                            ParameterUnit::none};

TEST(UnitScale, EachColumnInUseGetsItsOwnExponent) {
  // rms(X1) = sqrt(85/4) 1e-6 = 4.61e-6 = 0.604 * 2^-17; rms(Y) = 2562 = 0.625 * 2^12.
  Fixture f;
  EXPECT_EQ(f.choose(inhibition), (UnitScale{17, 0, -12}));

  // X2 counts only for a model with two X columns.
  f.x2 = {1e9, 2e9, 3e9, 4e9};
  EXPECT_EQ(f.choose(hill, 1), (UnitScale{17, 0, -12}));
  EXPECT_EQ(f.choose(inhibition, 2).x2, -32);  // rms 2.74e9 = 0.638 * 2^32

  // Only the points fitted count.
  EXPECT_EQ(f.choose(hill, 1, 0), UnitScale{});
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
    EXPECT_EQ(f.choose(inhibition), c.expected) << c.name;
  }

  // A pure number is never rescaled, so its bounds do not hold any column back.
  Fixture f;
  f.lower[2] = 1e-310;
  EXPECT_EQ(f.choose(hill, 1), (UnitScale{17, 0, -12}));
}

TEST(UnitScale, ParametersFollowTheirColumnsAndComeBackExactly) {
  const UnitScale scale{17, -5, -12};
  const std::array<ParameterUnit, 4> mixed{ParameterUnit::x1, ParameterUnit::y, ParameterUnit::x2,
                                           ParameterUnit::x2};
  const std::vector<double> file{0.1, 200.0, 3.0, 7.0};
  std::vector<double> p = file;
  parameters_to_rescaled_units(p, scale, mixed);
  EXPECT_EQ(p, (std::vector<double>{0.1 * 131072, 200.0 / 4096, 3.0 / 32, 7.0 / 32}));
  parameters_to_file_units(p, scale, mixed);
  EXPECT_EQ(p, file);

  std::vector<double> h{0.1, 200.0, 1.5};
  parameters_to_rescaled_units(h, scale, hill);
  EXPECT_EQ(h[2], 1.5);  // the Hill exponent

  std::vector<double> column{1.0, -3.0, 0.0};
  column_to_rescaled_units(column, -3);
  EXPECT_EQ(column, (std::vector<double>{0.125, -0.375, 0.0}));

  // Squares of Y: 2^-12 per value is 2^-24 in a sum of squares.
  EXPECT_EQ(ssr_in_file_units(1.0, scale), 16777216.0);
  EXPECT_EQ(ssr_in_file_units(1234.5, UnitScale{3, 4, 0}), 1234.5);
}

}  // namespace
}  // namespace rivo
