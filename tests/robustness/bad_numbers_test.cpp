// Data whose numbers trouble the fit: model values that are infinite or NaN at some points, Y all
// zero, X all alike, crossed bounds and start values outside the bounds. None of them ends the
// program; each run reaches the closing prompt with the reports as defined for such numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "robustness_support.hpp"

namespace rivo {
namespace {

using namespace robustness;

Session fit(const std::string& content) {
  TempDir dir;
  dir.write("data.dat", content);
  return run_session(dir, fit_first_file);
}

// The plot rows: one blank, then the frame column.
std::vector<std::string> plot_rows(const std::string& screen) {
  std::vector<std::string> rows;
  for (const std::string& line : testing::split_lines(screen)) {
    if (line.starts_with(" |")) rows.push_back(line);
  }
  return rows;
}

TEST(BadNumbers, ModelInfiniteAtAPointStartsFromAnInfiniteSumOfSquares) {
  // At the start P1 = 1, so the point X1 = -1 divides by zero; the bounds let P1 move away.
  const Session s = fit("1\n1 10\n-10 0.1\n10 100\n-1 3\n0.5 2\n1 3.3\n2 5\n4 6.7\n8 8\n");
  expect_complete_fit(s);
  EXPECT_TRUE(s.shows("\nIter    0 SSR:     Infinity\n"));
}

TEST(BadNumbers, ModelNanAtAPointStartsFromANanSumOfSquares) {
  // At the start P1 = 0, so the point X1 = 0 gives 0/0.
  const Session s = fit("1\n0 10\n-10 0.1\n10 100\n0 0\n1 3.3\n2 5\n4 6.7\n8 8\n");
  expect_complete_fit(s);
  EXPECT_TRUE(s.shows("\nIter    0 SSR:          NaN\n"));
}

TEST(BadNumbers, NanAndInfiniteXGoThroughTheSortAndTheFit) {
  const Session s =
      fit("1\n1 1\n0.01 0.01\n100 100\nnan 1\n2 2\nnan 3\n1 4\nnan 5\n-inf 6\ninf 7\n");
  expect_complete_fit(s);
  EXPECT_TRUE(s.shows(" Data points:           7\n"));
  EXPECT_EQ(s.count("\n           NaN "), 3u);  // the rows of the three NaN X values
}

TEST(BadNumbers, AllZeroYGivesRSquaredZero) {
  const Session s = fit("1\n1 1\n0.01 0.01\n100 100\n1 0\n2 0\n4 0\n8 0\n");
  expect_complete_fit(s);
  EXPECT_TRUE(s.shows("\n   R-squared:   0.000000\n"));
}

TEST(BadNumbers, IdenticalNonZeroXIsFitted) {
  const Session s = fit("1\n1 1\n0.01 0.01\n100 100\n2 1\n2 2\n2 3\n2 4\n");
  expect_complete_fit(s);
  // Every point falls in the same plot column.
  for (const std::string& row : plot_rows(s.screen)) {
    const auto first = row.find_first_of("ox*");
    if (first != std::string::npos) {
      EXPECT_EQ(row.find_last_of("ox*"), first) << row;
    }
  }
}

// With every X1 zero the model is 0 whatever the parameters: no trial step lowers the sum of
// squares, the damping climbs to its ceiling, the normal matrix of the uncertainty is singular
// after its floor, and the plot's X scale is infinite. Every number below follows by hand.
TEST(BadNumbers, IdenticalZeroXStopsAtTheDampingCeilingAndAbortsTheInversion) {
  const Session s = fit("1\n2 1\n0 0\n10 10\n0 1\n0 2\n0 3\n0 4\n");
  expect_complete_fit(s);
  EXPECT_TRUE(
      s.shows("\nIter    0 SSR:  0.30000E+02\nIter    1 SSR:  0.30000E+02\n"
              " Lambda too large, stopping\n\n Maximum iterations reached\n"
              "  *** MATRIX INVERSION: Matrix Inversion Error!         ...Analysis Aborted!\n\n" +
              final_heading +
              "   P(1) = 0.200000E+01 +/- 0.100000E+06  [-.999980E+05, 0.100002E+06]\n"
              "   P(2) = 0.100000E+01 +/- 0.100000E+06  [-.999990E+05, 0.100001E+06]\n"));
  EXPECT_TRUE(
      s.shows("   R-squared:  -5.000000\n   Standard error:  0.38730E+01\n"
              "   Sum of squares:  0.30000E+02\n   Corrected AIC:   0.24060E+02\n"));
  // All keys equal: the sort leaves the rows in its own defined order.
  EXPECT_TRUE(
      s.shows("      0.000000       3.000000       0.000000       3.000000\n"
              "      0.000000       4.000000       0.000000       4.000000\n"
              "      0.000000       1.000000       0.000000       1.000000\n"
              "      0.000000       2.000000       0.000000       2.000000\n"));
  EXPECT_FALSE(s.shows("Lambda: "));
  const std::vector<std::string> rows = plot_rows(s.screen);
  EXPECT_EQ(rows.size(), 31u);
  for (const std::string& row : rows) EXPECT_EQ(row.find_first_of("ox*"), std::string::npos);
  EXPECT_TRUE(
      s.shows("\n     0" + std::string(28, ' ') + "    0" + std::string(27, ' ') + "    0\n"));
}

TEST(BadNumbers, LowerBoundsAboveUpperBoundsAreUsedAsRead) {
  const Session s = fit("1\n2 2\n5 5\n1 1\n1 5\n2 6.7\n4 8\n8 8.9\n");
  expect_complete_fit(s);
  EXPECT_TRUE(
      s.shows(" Model lower and upper bounds:\n  5.000000E+00  5.000000E+00\n"
              "  1.000000E+00  1.000000E+00\n"));
  EXPECT_TRUE(s.shows("\nIter    0 SSR:  0.14900E+03\n"));
}

TEST(BadNumbers, StartValuesOutsideTheBoundsStartFromTheirOwnSumOfSquares) {
  const Session s = fit("1\n50 50\n0.1 0.1\n10 10\n1 5\n2 6.7\n4 8\n8 8.9\n");
  expect_complete_fit(s);
  EXPECT_TRUE(s.shows("\nIter    0 SSR:  0.61448E+02\n"));
}

}  // namespace
}  // namespace rivo
