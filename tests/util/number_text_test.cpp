// The short number texts: the shortest round-trip digits (checked by reading them back) and a
// layout field without its blanks.
#include "util/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

namespace rivo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ShortestDigits, TheFewestDigitsThatReadBackToTheSameDouble) {
  struct Case {
    double v;
    const char* text;
  };
  for (const Case& c :
       {Case{0.1, "0.1"}, Case{-2.5, "-2.5"}, Case{200.0, "200"}, Case{0.0, "0"},
        Case{1e300, "1e+300"}, Case{0.1 + 0.2, "0.30000000000000004"}, Case{5e-324, "5e-324"}}) {
    EXPECT_EQ(shortest_digits(c.v), c.text);
    EXPECT_EQ(shortest_text(c.v), c.text);
    EXPECT_EQ(std::strtod(shortest_digits(c.v).c_str(), nullptr), c.v) << c.text;
  }
}

TEST(ShortestDigits, ACellLeavesWhatIsNotANumberEmptyAMessageNamesIt) {
  for (const double v : {inf, -inf, nan}) EXPECT_EQ(shortest_digits(v), "");
  EXPECT_EQ(shortest_text(inf), "infinity");
  EXPECT_EQ(shortest_text(-inf), "-infinity");
  EXPECT_EQ(shortest_text(nan), "NaN");
}

// 12.345 in E12.4 is "  0.1235E+02" (its double lies a little above 12.345), in E12.6
// "0.123450E+02".
TEST(EText, TheFieldWithoutItsLeadingBlanks) {
  EXPECT_EQ(e_text(12.345, 12, 4), "0.1235E+02");
  EXPECT_EQ(e_text(-0.000123, 12, 4), "-0.1230E-03");
  EXPECT_EQ(e_text(12.345, 12, 6), "0.123450E+02");
  EXPECT_EQ(e_text(0.0, 12, 4), "0.0000E+00");
}

}  // namespace
}  // namespace rivo
