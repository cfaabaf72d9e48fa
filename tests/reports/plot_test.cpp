// The console plot and its axis texts: the real2str table, the four-point example line by line,
// overlap and range rules read back from the printed canvas, and the label cut.
#include "reports/plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::split_lines;

TEST(Real2str, TrimsGeneralFormToItsSignificantCharacters) {
  struct Case {
    double value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0.5, ".5"},           {1.0, "1"},           {1.05, "1.05"},      {10.5, "10.5"},
      {12345.6, "12346"},    {123456, ".12346E6"}, {0.0525, ".525E-1"}, {1e-5, ".1E-4"},
      {-2.5, "-2.5"},        {-1e-5, "-0.1E-4"},   {1.5e10, ".15E11"},  {1e-30, ".1E-29"},
      {1e100, ".10000+101"}, {0.9999999, "1"},     {0.0, "0"},          {-0.0, "0"},
      {4.2, "4.2"},          {2.1, "2.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string result = real2str(c.value);
    ASSERT_EQ(result.size(), 25u);
    EXPECT_EQ(result, padded(c.text, 25));
  }
}

std::string plot(std::string_view title, const std::vector<double>& x, const std::vector<double>& y,
                 const std::vector<double>& ycalc) {
  std::ostringstream out;
  plot2scrn(out, title, x, y, ycalc);
  return out.str();
}

// The bare canvas row r as printed (69 characters): dotted rows 0, 16 and 30, the frame in
// columns 0 and 66, the middle bar in column 34 of rows 1..29.
std::string bare_row(int r) {
  const char fill = (r == 0 || r == 16 || r == 30) ? '.' : ' ';
  std::string row(69, ' ');
  for (int c = 0; c <= 66; ++c) row[c] = fill;
  row[0] = row[66] = '|';
  if (r >= 1 && r <= 29) row[34] = '|';
  return row;
}

// The canvas cell (r, c) read back from the printed lines: rows 30..0 are lines 4..34, column c
// is character c + 1.
char cell(const std::vector<std::string>& lines, int r, int c) {
  return lines.at(static_cast<std::size_t>(4 + 30 - r)).at(static_cast<std::size_t>(c + 1));
}

int count_marks(const std::vector<std::string>& lines, char mark) {
  int n = 0;
  for (int r = 0; r <= 30; ++r) {
    for (int c = 0; c <= (r == 30 || r == 16 ? 66 : 68); ++c) n += cell(lines, r, c) == mark;
  }
  return n;
}

TEST(Plot2scrn, FourPointExampleLineByLine) {
  const std::string title = "Test model";
  const auto lines =
      split_lines(plot(padded(title, 512), {1, 2, 3, 4}, {1, 2, 3, 4}, {1.1, 2, 2.9, 4}));
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], std::string(17, ' ') + padded(title, 56));
  EXPECT_EQ(lines[3], std::string(68, ' ') + "Y-VALUE");

  // xe = ye = 4.2: X = 1, 2, 3, 4 fall in columns 16, 31, 47, 62; Y = 1 and 1.1 in row 7, 2 in
  // row 14, 3 in row 21, 2.9 in row 20, 4 in row 27.
  std::vector<std::string> rows(31);
  for (int r = 0; r <= 30; ++r) rows[r] = bare_row(r);
  rows[7][16] = '*';
  rows[14][31] = '*';
  rows[21][47] = 'o';
  rows[20][47] = 'x';
  rows[27][62] = '*';
  EXPECT_EQ(lines[4],
            " |.................................................................| 4.2      ");
  for (int r = 29; r >= 1; --r) {
    SCOPED_TRACE(r);
    const std::string expected =
        r == 16 ? " " + rows[r].substr(0, 67) + " 2.1      " : " " + rows[r];
    EXPECT_EQ(lines[4 + 30 - r], expected);
  }
  EXPECT_EQ(lines[18],
            " |.................................|...............................| 2.1      ");
  EXPECT_EQ(lines[34],
            " |.................................................................|   0        ");
  EXPECT_EQ(lines[35], "     0                              2.1                             4.2");
  EXPECT_EQ(lines[36], "");
  EXPECT_EQ(lines[37], std::string(32, ' ') + "X-VALUE");
  EXPECT_EQ(lines[38], "");
  EXPECT_EQ(lines[39], "  Legend: o = observed    x = fitted    * = overlap");
  EXPECT_EQ(lines[4].size(), 78u);
  EXPECT_EQ(lines[18].size(), 78u);
  EXPECT_EQ(lines[34].size(), 80u);
  EXPECT_EQ(lines[5].size(), 70u);
}

TEST(Plot2scrn, TitleIsCutToFiftySixCharacters) {
  const std::string title(70, 'M');
  const auto lines = split_lines(plot(title, {1}, {1}, {1}));
  EXPECT_EQ(lines[2], std::string(17, ' ') + std::string(56, 'M'));
}

TEST(Plot2scrn, TwoObservedPointsInOneCellOverlap) {
  // the fitted values sit on row 0's dots: two in one cell overlap as well
  const auto lines = split_lines(plot("", {1, 1, 4}, {2, 2, 4}, {0, 0, 0.1}));
  // xe = ye = 4.2: X = 1 in column 16, Y = 2 in row 14, Y = 4 in row 27, Y = 0 and 0.1 in row 0
  EXPECT_EQ(cell(lines, 14, 16), '*');
  EXPECT_EQ(cell(lines, 27, 62), 'o');
  EXPECT_EQ(cell(lines, 0, 16), '*');
  EXPECT_EQ(cell(lines, 0, 62), 'x');
  EXPECT_EQ(count_marks(lines, 'o'), 1);
  EXPECT_EQ(count_marks(lines, 'x'), 1);
  EXPECT_EQ(count_marks(lines, '*'), 2);
}

TEST(Plot2scrn, NegativeValuesNearZeroLandOnTheFrame) {
  // xe = ye = 4.2; the bounds are -(0.01 + 1/65) xe = -0.1066 and -(0.01 + 1/29) ye = -0.1868
  const auto lines =
      split_lines(plot("", {-0.05, -0.2, 4, 2}, {2, 2, 4, -0.1}, {-1, -1, -1, -0.3}));
  EXPECT_EQ(cell(lines, 14, 0), 'o');     // X = -0.05 lands in column 0, over the frame
  EXPECT_EQ(cell(lines, 0, 31), 'o');     // Y = -0.1 lands in row 0
  EXPECT_EQ(count_marks(lines, 'o'), 3);  // X = -0.2 is not drawn
  EXPECT_EQ(count_marks(lines, 'x'), 0);  // Y = -1 and -0.3 are not drawn
  EXPECT_EQ(cell(lines, 14, 66), '|');
}

TEST(Plot2scrn, NaNDropsOutOfTheMaximaAndIsNotDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto lines = split_lines(plot("", {1, nan, 4}, {1, 2, nan}, {1.1, 2, 4}));
  EXPECT_EQ(lines[4].substr(68), " 4.2      ");
  EXPECT_EQ(lines[35], "     0                              2.1                             4.2");
  EXPECT_EQ(cell(lines, 7, 16), '*');
  EXPECT_EQ(cell(lines, 27, 62), 'x');
  EXPECT_EQ(count_marks(lines, 'o'), 0);
  EXPECT_EQ(count_marks(lines, 'x'), 1);
  EXPECT_EQ(count_marks(lines, '*'), 1);
}

TEST(Plot2scrn, LongAxisTextsAreCutToFiveCharacters) {
  // xe = 129628.8 (.12963E6) and 0.5 xe = 64814.4 (64814)
  const auto lines = split_lines(plot("", {1000, 123456}, {1, 2}, {1, 2}));
  EXPECT_EQ(lines[35], "     0" + std::string(28, ' ') + "64814" + std::string(27, ' ') + ".1296");
  // ye = 2.1: the Y labels are 2.1 and 1.05
  EXPECT_EQ(lines[4].substr(68), " 2.1      ");
  EXPECT_EQ(lines[18].substr(68), " 1.05     ");
}

TEST(Plot2scrn, ZeroMaximumDrawsNothingAndLabelsZero) {
  const auto lines = split_lines(plot("", {0, 0}, {1, 2}, {1, 2}));
  EXPECT_EQ(lines[35], "     0" + std::string(28, ' ') + "    0" + std::string(27, ' ') + "    0");
  EXPECT_EQ(count_marks(lines, 'o') + count_marks(lines, 'x') + count_marks(lines, '*'), 0);
}

}  // namespace
}  // namespace rivo
