// The automatic start for tables, on small data sets whose answer can be read off by hand.
#include "batch/auto_start.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rivo {
namespace {

using V = std::vector<double>;

[[nodiscard]] V first(const std::array<double, parameter_slots>& a, int n) {
  return V(a.begin(), a.begin() + n);
}

TEST(AutomaticStart, DocumentedRule) {
  struct Case {
    const char* what;
    int model;
    V x1, x2, y;
    V start, lower, upper;
  };
  const std::vector<Case> cases{
      // Largest Y 200, half 100: the nearest Y is 97 at X1 0.06.
      {"Michaelis-Menten",
       1,
       {0.02, 0.06, 0.11, 0.56},
       {0, 0, 0, 0},
       {47, 97, 123, 200},
       {0.06, 200},
       {0.06 / 1000, 0.2},
       {60, 200000}},
      {"Hill exponent starts at 1 in 0.1 ... 10",
       2,
       {1, 2, 4},
       {},
       {10, 50, 90},
       {2, 90, 1},
       {0.002, 0.09, 0.1},
       {2000, 90000, 10}},
      // Lowest X2 is 0: its points are X1 1, 2, 4 with Y 20, 30, 40; half of 40 is 20 -> X1 1.
      // X2 levels above 0: 5, 10, 20 -> the middle one 10.
      {"competitive",
       3,
       {1, 2, 4, 1, 2, 4, 4, 4},
       {0, 0, 0, 5, 5, 10, 20, 10},
       {20, 30, 40, 9, 19, 25, 20, 26},
       {1, 40, 10},
       {0.001, 0.04, 0.01},
       {1000, 40000, 10000}},
      // Half of 10 is 5, nearest Y 4 at X1 2. Two levels above 0 (3, 8): the lower middle
      // one, 3; Ki1 and Ki2 alike.
      {"mixed",
       6,
       {2, 8, 2, 8},
       {0, 0, 3, 8},
       {4, 10, 3, 5},
       {2, 10, 3, 3},
       {0.002, 0.01, 0.003, 0.003},
       {2000, 10000, 3000, 3000}},
      // A tie (Y 4 and 6 are both 1 from 5) goes to the first point in row order.
      {"ties go to the first point",
       1,
       {3, 1, 2},
       {0, 0, 0},
       {6, 4, 10},
       {3, 10},
       {0.003, 0.01},
       {3000, 10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const V x2 = c.x2.empty() ? V(c.x1.size(), 0.0) : c.x2;
    const AutoStart a = automatic_start(c.model, c.x1, x2, c.y);
    ASSERT_TRUE(a.ok) << a.error;
    const int np = static_cast<int>(c.start.size());
    EXPECT_EQ(first(a.start, np), c.start);
    EXPECT_EQ(first(a.lower, np), c.lower);
    EXPECT_EQ(first(a.upper, np), c.upper);
  }
}

TEST(AutomaticStart, NoStartWithoutPositiveValues) {
  EXPECT_EQ(automatic_start(1, V{1, 2}, V{0, 0}, V{-1, -2}).error,
            "the largest Y is not above 0, so Vmax has no start");
  EXPECT_EQ(automatic_start(1, V{0, 2}, V{0, 0}, V{5, 10}).error,
            "the X1 where Y is nearest half of its largest value is not above 0, so Km has no "
            "start");
  EXPECT_EQ(automatic_start(4, V{1, 2}, V{0, 0}, V{5, 10}).error,
            "no X2 (inhibitor) value is above 0, so Ki has no start");
  EXPECT_EQ(automatic_start(1, V{}, V{}, V{}).error, "no data points");
}

}  // namespace
}  // namespace rivo
