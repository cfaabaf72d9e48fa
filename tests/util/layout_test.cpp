// Layout codes and whole output statements: the fields of the single codes, the processing of a
// layout (groups, reversion, line ends, moves, open prompts), the free layout and text buffers.
#include "util/layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace rivo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

struct RealCase {
  char code;  // E, D, S (ES), F, G
  int w;
  int d;
  double value;
  const char* field;
};

// Calls the format function behind each letter. D has none of its own: it is format_e with the
// letter D in the exponent. A letter not listed, in the table only G, falls to the default.
std::string real_field(const RealCase& c) {
  switch (c.code) {
    case 'E':
      return format_e(c.value, c.w, c.d);
    case 'D':
      return format_e(c.value, c.w, c.d, 'D');
    case 'S':
      return format_es(c.value, c.w, c.d);
    case 'F':
      return format_f(c.value, c.w, c.d);
    default:
      return format_g(c.value, c.w, c.d);
  }
}

std::string layout_code(const RealCase& c) {
  const std::string letters = c.code == 'S' ? "ES" : std::string(1, c.code);
  return letters + std::to_string(c.w) + "." + std::to_string(c.d);
}

// The table of single fields; each is checked as a bare field and through a one-code layout.
const RealCase real_cases[] = {
    {'E', 12, 5, 123.45, " 0.12345E+03"},
    {'E', 12, 5, -123.45, "-0.12345E+03"},
    {'E', 12, 5, 0.0, " 0.00000E+00"},
    {'E', 12, 5, 0.999999, " 0.10000E+01"},
    {'E', 12, 5, 1e-120, " 0.10000-119"},
    {'E', 12, 5, inf, "    Infinity"},
    {'E', 12, 5, -inf, "   -Infinity"},
    {'E', 12, 5, nan_value, "         NaN"},
    {'E', 12, 6, 123.456, "0.123456E+03"},
    {'E', 12, 6, -0.000123456, "-.123456E-03"},
    {'E', 12, 6, -0.0, "-.000000E+00"},
    {'D', 10, 4, 1.0, "0.1000D+01"},
    {'D', 10, 4, -0.5, "-.5000D+00"},
    {'D', 10, 4, -0.98765, "-.9877D+00"},
    {'D', 10, 4, 0.0, "0.0000D+00"},
    {'S', 14, 6, 1234.5, "  1.234500E+03"},
    {'S', 14, 6, -0.00012345, " -1.234500E-04"},
    {'S', 14, 6, 0.0, "  0.000000E+00"},
    {'S', 14, 6, 1e300, "  1.000000+300"},
    {'F', 10, 6, 0.987654321, "  0.987654"},
    {'F', 10, 6, -1.5, " -1.500000"},
    {'F', 10, 6, -1e-9, " -0.000000"},
    {'F', 10, 6, 1234.5, "**********"},
    {'F', 14, 6, 1234.5, "   1234.500000"},
    {'F', 14, 6, -0.0, "     -0.000000"},
    {'F', 14, 6, 12345678.9, "**************"},
    {'G', 12, 5, 0.5, " 0.50000    "},
    {'G', 12, 5, 0.0, "  0.0000    "},
    {'G', 12, 5, -2.0, " -2.0000    "},
    {'G', 12, 5, 9.99996, "  10.000    "},
    {'G', 12, 5, 99999.6, " 0.10000E+06"},
    {'G', 12, 5, 0.01, " 0.10000E-01"},
    {'G', 12, 5, 123.45, "  123.45    "},
    {'G', 12, 5, 12345.6, "  12346.    "},
    {'G', 12, 5, 123456.0, " 0.12346E+06"},
    // Limits and special values worked out by hand from the rules of each code.
    {'F', 10, 6, 999.999999, "999.999999"},
    {'F', 10, 6, -99.999999, "-99.999999"},
    {'F', 10, 6, -100.0, "**********"},
    {'F', 10, 6, 999.9999996, "**********"},  // rounds to 1000.000000
    {'F', 14, 6, 9999999.999999, "9999999.999999"},
    {'F', 14, 6, -999999.999999, "-999999.999999"},
    {'F', 8, 6, 0.5, "0.500000"},
    {'F', 7, 6, 0.5, ".500000"},
    {'F', 7, 6, -0.5, "*******"},
    {'F', 8, 6, -0.5, "-.500000"},
    {'F', 4, 0, 2.5, "  2."},  // tie to even
    {'F', 4, 0, 3.5, "  4."},
    {'F', 5, 2, 0.125, " 0.12"},
    {'F', 5, 2, 0.375, " 0.38"},
    {'F', 3, 0, 0.25, " 0."},
    {'F', 10, 6, inf, "  Infinity"},
    {'F', 7, 6, inf, "    Inf"},
    {'F', 8, 3, -inf, "    -Inf"},
    {'F', 9, 3, -inf, "-Infinity"},
    {'F', 2, 1, inf, "**"},
    {'F', 3, 1, -inf, "***"},
    {'F', 2, 1, nan_value, "**"},
    {'F', 10, 6, -nan_value, "       NaN"},
    {'E', 12, 5, -1e-120, "-0.10000-119"},
    {'E', 12, 5, 1e120, " 0.10000+121"},
    {'E', 12, 5, 9.99999e99, " 0.10000+101"},  // rounding raises the exponent past 99
    {'E', 12, 5, 9.99994e98, " 0.99999E+99"},
    {'E', 12, 5, 4.9406564584124654e-324, " 0.49407-323"},
    {'E', 12, 5, 0.125, " 0.12500E+00"},
    {'E', 8, 1, 0.25, " 0.2E+00"},  // tie to even
    {'E', 8, 1, 0.35, " 0.3E+00"},  // 0.35 is stored just below the tie
    {'E', 8, 1, 0.75, " 0.8E+00"},
    {'E', 11, 5, -1.0, "-.10000E+01"},
    {'E', 10, 5, -1.0, "**********"},
    {'E', 10, 5, 1.0, ".10000E+01"},
    {'E', 9, 5, 1.0, "*********"},
    {'E', 4, 2, inf, " Inf"},
    {'D', 10, 4, -0.0, "-.0000D+00"},
    {'D', 10, 4, 1e150, "0.1000+151"},
    {'S', 14, 6, -0.0, " -0.000000E+00"},
    {'S', 14, 6, 9.9999996e-5, "  1.000000E-04"},
    {'S', 14, 6, 1e-300, "  1.000000-300"},
    {'S', 14, 6, -1.7976931348623157e308, " -1.797693+308"},
    {'S', 12, 6, -1.0, "************"},
    {'S', 13, 6, -1.0, "-1.000000E+00"},
    {'S', 14, 6, nan_value, "           NaN"},
    {'S', 8, 0, 25.0, "  2.E+01"},  // tie to even
    {'G', 12, 5, -0.0, " -0.0000    "},
    {'G', 12, 5, 0.099999, " 0.99999E-01"},
    {'G', 12, 5, 0.09999951, " 0.10000    "},
    {'G', 12, 5, 0.1, " 0.10000    "},
    {'G', 12, 5, 0.99999, " 0.99999    "},
    {'G', 12, 5, 0.999996, "  1.0000    "},
    {'G', 12, 5, 99999.4, "  99999.    "},
    {'G', 12, 5, -12345.6, " -12346.    "},
    {'G', 12, 5, 1e5, " 0.10000E+06"},
    {'G', 12, 5, -1e-5, "-0.10000E-04"},
    {'G', 12, 5, inf, "    Infinity"},
    {'G', 12, 5, nan_value, "         NaN"},
    // The fixed part does not fit: the whole field is asterisks, not asterisks and blanks.
    {'G', 10, 5, -12345.6, "**********"},
};

// Each row must give the same field from the direct call and from a one-code layout, which adds
// only the line end. The G rows show how the form is chosen: in G12.5, 123.45 has three digits
// before the point, so two decimals remain, set in eight columns with four blanks after them.
// 99999.6 rounds to 100000 at five digits, too large for the fixed form, and becomes 0.10000E+06.
TEST(LayoutFieldTest, RealFieldsAsBareFieldsAndThroughLayouts) {
  for (const RealCase& c : real_cases) {
    SCOPED_TRACE(layout_code(c) + " of " + std::to_string(c.value));
    // When columns are short, the zero before the point goes first: F8.6 of -0.5 is -.500000, and
    // only F7.6 turns it into asterisks. A three-digit exponent takes the place of its letter, as
    // in 0.10000-119.
    EXPECT_EQ(real_field(c), c.field);
    const Layout layout(layout_code(c));
    EXPECT_EQ(layout.format(std::vector<Value>{c.value}), std::string(c.field) + "\n");
  }
}

// Width 0 means as many columns as the number needs. Otherwise the number is set to the right, and
// asterisks fill the field when sign and digits do not fit: -999 fills I4, but -1000 needs five
// columns.
TEST(LayoutFieldTest, IntegerFields) {
  struct Case {
    int w;
    std::int32_t value;
    const char* field;
  };
  // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not fit a
  // 32-bit int.
  const Case cases[] = {
      {0, -12, "-12"},
      {0, 0, "0"},
      {0, 1004, "1004"},
      {1, 10, "*"},
      {1, -1, "*"},
      {1, 7, "7"},
      {2, 7, " 7"},
      {2, -7, "-7"},
      {4, 12345, "****"},
      {4, 9999, "9999"},
      {4, -999, "-999"},
      {4, -1000, "****"},
      {11, -2147483647 - 1, "-2147483648"},
      {11, 2147483647, " 2147483647"},
      {0, -2147483647 - 1, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("I" + std::to_string(c.w) + " of " + std::to_string(c.value));
    EXPECT_EQ(format_i(c.value, c.w), c.field);
    const Layout layout("I" + std::to_string(c.w));
    EXPECT_EQ(layout.format(std::vector<Value>{c.value}), std::string(c.field) + "\n");
  }
}

TEST(LayoutFieldTest, TextFields) {
  struct Case {
    const char* layout;
    std::string text;
    const char* line;
  };
  // A alone writes the text with its trailing blanks. A width larger than the text puts blanks on
  // the left, and a smaller one keeps the leftmost characters, so A2 turns abcd into ab.
  const Case cases[] = {
      {"A", "abc  ", "abc  "},     {"A", "", ""},
      {"A5", "ab", "   ab"},       {"A2", "abcd", "ab"},
      {"A4", "abcd", "abcd"},      {"A3", "", "   "},
      {"A", "\tx 'q'", "\tx 'q'"}, {"a10", "Title", "     Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(Layout(c.layout).format(std::vector<Value>{c.text}), std::string(c.line) + "\n");
  }
}

// One statement: layout, values, the lines written.
struct Statement {
  const char* layout;
  std::vector<Value> values;
  std::string lines;
};

std::string run(const Statement& s) {
  std::ostringstream out;
  write_layout(out, Layout(s.layout), s.values);
  return out.str();
}

// Makes each number a double before it becomes a Value, so {1, 2, 3} suits F codes. An integer
// Value given to a real code is refused.
std::vector<Value> numbers(std::initializer_list<double> list) {
  return std::vector<Value>(list.begin(), list.end());
}

TEST(LayoutStatementTest, Examples) {
  // The end of the statement writes a line end of its own, so / without values gives two. Blanks
  // from X and TR appear only when a later code writes on the same line: A,3X,A with x alone gives
  // x, while an empty second text is enough to bring the three blanks out. In /tr17, a56 the 17
  // blanks are followed by the 52 that A56 puts before Plot.
  const Statement statements[] = {
      {"3(A5,3X), 1X,A",
       {" 50", "0", "0.032", "! Curve #1: X1,X2,Y"},
       "   50       0   0.032    ! Curve #1: X1,X2,Y\n"},
      {"3(A5,3X)", {"200", "0", "0.080"}, "  200       0   0.080\n"},
      {"3X,A,I1,A,1X,10(5X,D10.4)",
       {"P(", 2, ")", 1.0, -0.5},
       "   P(2)      0.1000D+01     -.5000D+00\n"},
      {"A,/", {"text"}, "text\n\n"},
      {"/,A", {"text"}, "\ntext\n"},
      {"/", {}, "\n\n"},
      {"1X,A,1X,A/", {"ab", "cd"}, " ab cd\n\n"},
      {"/A/", {"Title"}, "\nTitle\n\n"},
      {"/1X,A,1X,I2/", {"Model", 3}, "\n Model  3\n\n"},
      {"A,I4,A,E12.5,A,E12.5",
       {"Iter ", 7, " SSR: ", 123.45, " Lambda: ", 0.001},
       "Iter    7 SSR:  0.12345E+03 Lambda:  0.10000E-02\n"},
      {"3X,A,I1,A,1X,E12.6,1X,A,1X,E12.6, 2X,A,E12.6,A,1X,E12.6,A",
       {"P(", 1, ") =", 12.3456, "+/-", 0.123456, "[", 12.3456 - 0.242, ",", 12.3456 + 0.242, "]"},
       "   P(1) = 0.123456E+02 +/- 0.123456E+00  [0.121036E+02, 0.125876E+02]\n"},
      {"/tr17, a56", {"Plot"}, "\n" + std::string(17 + 52, ' ') + "Plot\n"},
      {"/a,I0,1x,a", {"Found ", 12, "files"}, "\nFound 12 files\n"},
      {"2X,A,I2,1X,A", {"Model", 4, "ok"}, "  Model 4 ok\n"},
      {"A,I0,A", {"[", -5, "]"}, "[-5]\n"},
      // A move followed by nothing on its line writes nothing.
      {"A,3X", {"x"}, "x\n"},
      {"A,3X/5X,A", {"x", "y"}, "x\n     y\n"},
      {"A,3X,A", {"x"}, "x\n"},
      {"A,3X,A", {"x", ""}, "x   \n"},
      {"4X,TR2,A", {"x"}, "      x\n"},
      // A data code with no value left ends the statement there.
      {"A,/,A", {"x"}, "x\n\n"},
      {"A,I2,/,A", {"x"}, "x\n"},
      {"A", {}, "\n"},
      {"", {}, "\n"},
      {"2(/)", {}, "\n\n\n"},
      {"2/A", {"x"}, "\n\nx\n"},
      // Letters in any case, blanks anywhere.
      {"1 x, 2 A 1 , a", {"p", "q", "rs"}, " pqrs\n"},
      {"e12 . 5", {123.45}, " 0.12345E+03\n"},
  };
  // A statement short of values stops at the first data code that needs one, after the codes
  // before it have run. A,/,A with x therefore still writes its slash, but A,I2,/,A stops at I2
  // and never reaches it.
  for (const Statement& s : statements) {
    SCOPED_TRACE(s.layout);
    EXPECT_EQ(run(s), s.lines);
  }
}

TEST(LayoutStatementTest, ReversionToTheLastTopLevelGroup) {
  // Twelve correlations: ten on the first line, the last two on a line of the group alone.
  std::vector<Value> row{"P(", 2, ")"};
  for (int i = 1; i <= 12; ++i) row.emplace_back(i / 10.0);
  const std::string second = "     0.1100D+01     0.1200D+01\n";
  const std::string lines = Layout("3X,A,I1,A,1X,10(5X,D10.4)").format(row);
  const std::size_t end_first = lines.find('\n');
  ASSERT_NE(end_first, std::string::npos);
  EXPECT_EQ(lines.substr(0, 8), "   P(2) ");
  // The head takes 3 + 2 + 1 + 1 + 1 = 8 columns and each of the ten repeats 5 + 10 = 15, so the
  // first line end stands at index 158.
  EXPECT_EQ(end_first, 8 + 10 * 15u);
  EXPECT_EQ(lines.substr(8, 30), "     0.1000D+00     0.2000D+00");
  EXPECT_EQ(lines.substr(end_first + 1), second);
}

// Ten values fill a line, so 11 and 12 move to a second one. In the last case the group 2(1X,I1)
// comes back after b and takes 3 and 4, and the A behind it takes c; the next round finds only 5.
TEST(LayoutStatementTest, ReversionToTheStartWithoutGroups) {
  std::vector<Value> values;
  for (int i = 1; i <= 12; ++i) values.emplace_back(static_cast<double>(i));
  const std::string lines = Layout("10ES14.6").format(values);
  std::string expected;
  for (int i = 1; i <= 9; ++i) expected += "  " + std::to_string(i) + ".000000E+00";
  expected += "  1.000000E+01\n  1.100000E+01  1.200000E+01\n";
  EXPECT_EQ(lines, expected);

  EXPECT_EQ(Layout("10ES14.6").format(numbers({1.0, 2.0, 3.0})).size(), 42u + 1u);
  // Reversion repeats the whole layout from its start, text codes included.
  EXPECT_EQ(Layout("A,I2").format(std::vector<Value>{"a", 1, "b", 2, "c"}), "a 1\nb 2\nc\n");
  // The group's repeat count comes back with it.
  EXPECT_EQ(Layout("A,2(1X,I1),A").format(std::vector<Value>{"a", 1, 2, "b", 3, 4, "c", 5}),
            "a 1 2b\n 3 4c\n 5\n");
}

// Four fields of 14 with a blank between them make 59 columns; the move after the fourth is not
// written. Exactly four values also leave no extra empty line, since processing goes back to the
// group only when values remain.
TEST(LayoutStatementTest, TableRowsHaveNoTrailingBlanks) {
  const Layout row("4(F14.6,1X)");
  const std::string one = Layout("F14.6").format(numbers({1.0}));
  EXPECT_EQ(one, "      1.000000\n");
  const std::string four = row.format(numbers({1, 2, 3, 4}));
  EXPECT_EQ(four, "      1.000000       2.000000       3.000000       4.000000\n");
  EXPECT_EQ(four.size(), 59u + 1u);
  const std::string eight = row.format(numbers({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(eight, four + "      5.000000       6.000000       7.000000       8.000000\n");
  EXPECT_EQ(row.format(numbers({1, 2, 3})), "      1.000000       2.000000       3.000000\n");
}

TEST(LayoutStatementTest, PlotRow) {
  std::vector<std::string> cells(77, " ");
  cells[0] = "|";
  cells[10] = "*";
  cells[67] = "A";
  cells[76] = "Z";
  const std::vector<Value> values(cells.begin(), cells.end());
  // 1x shifts each cell one column to the right, so cells[10] is line[11]. The statement ends at
  // the seventy-eighth A1, which finds no value.
  const std::string line = Layout("1x, 100a1, a10").format(values);
  // 67 row characters and 10 label characters are all taken by the hundred A1 cells; the A10
  // code is never reached, so the row is one blank and 77 characters.
  ASSERT_EQ(line.size(), 78u + 1u);
  EXPECT_EQ(line.substr(0, 2), " |");
  EXPECT_EQ(line[11], '*');
  EXPECT_EQ(line[68], 'A');
  EXPECT_EQ(line[77], 'Z');
}

TEST(LayoutStatementTest, OpenLinesForPrompts) {
  EXPECT_FALSE(Layout("A").leaves_line_open());
  // A final $ leaves out the closing line end, with or without a comma before it. A slash still
  // starts a new line, and a move just before $ is dropped like one at the end of a line, so
  // A,1X,$ gives x without a blank.
  const Statement prompts[] = {
      {"A,$", {"Name: "}, "Name: "},
      {"2X,A$", {"Select: "}, "  Select: "},
      {"1X,A,A$", {"Model ", "ok? "}, " Model ok? "},
      {"/A,$", {"Press <enter> to quit: "}, "\nPress <enter> to quit: "},
      {"A,1X,$", {"x"}, "x"},
  };
  for (const Statement& s : prompts) {
    SCOPED_TRACE(s.layout);
    EXPECT_TRUE(Layout(s.layout).leaves_line_open());
    EXPECT_EQ(run(s), s.lines);
  }
}

TEST(LayoutStatementTest, CompiledLayoutIsReusableAndCopyable) {
  const Layout original("A,I4");
  Layout copy = original;
  Layout moved = std::move(copy);
  // Assigning to an object that was moved from must make it whole again, so copy is checked along
  // with the others.
  copy = moved;
  for (const Layout* layout : std::vector<const Layout*>{&original, &moved, &copy}) {
    EXPECT_EQ(layout->format(std::vector<Value>{"n", 1}), "n   1\n");
    EXPECT_EQ(layout->format(std::vector<Value>{"n", 22}), "n  22\n");
  }
}

TEST(LayoutStatementTest, MalformedLayoutsAreRejected) {
  // These fail in the constructor, before there are values. Among them are empty places between
  // commas, brackets that do not match or hold nothing, counts of zero, missing widths or
  // decimals, and neighbours without a comma such as 1X2X.
  const char* bad[] = {"Q",     "A,",    ",A",      "A,,A",   "3(A",  "A)",  "()",   "2()",
                       "X",     "0X",    "T5",      "TR",     "I",    "F10", "F10.", "E12.0",
                       "D10.0", "G12.0", "E12.5E2", "A5A",    "I2I3", "3$",  "0A",   "A0",
                       "F0.2",  "ES14",  "1X2X",    "EN12.5", "3"};
  for (const char* layout : bad) {
    SCOPED_TRACE(layout);
    // The braces matter: Layout(layout); as a statement would declare a new variable named layout
    // instead of building one from the string.
    EXPECT_THROW(Layout{layout}, std::invalid_argument);
  }
}

// Values are not converted to suit a code: even the integer 3 is refused by E12.5. The last two
// cases have a value that no code can take. In A,2(1X) the text b sends processing back to a group
// without data codes, which could otherwise repeat without end.
TEST(LayoutStatementTest, ValuesTheLayoutCannotTake) {
  EXPECT_THROW((void)Layout("I4").format(std::vector<Value>{"text"}), std::invalid_argument);
  EXPECT_THROW((void)Layout("A").format(std::vector<Value>{1.5}), std::invalid_argument);
  EXPECT_THROW((void)Layout("E12.5").format(std::vector<Value>{3}), std::invalid_argument);
  EXPECT_THROW((void)Layout("/").format(std::vector<Value>{3}), std::invalid_argument);
  EXPECT_THROW((void)Layout("A,2(1X)").format(std::vector<Value>{"a", "b"}), std::invalid_argument);
}

// An integer takes twelve columns, set to the right. A line that starts with text gets one blank
// first, and so does text that follows a number, while two texts join directly: b and c become bc.
TEST(FreeLayoutTest, Lines) {
  struct Case {
    std::vector<Value> values;
    std::string line;
  };
  const Case cases[] = {
      {{}, "\n"},
      {{"Data points:", 12}, " Data points:          12\n"},
      {{"Parameters:", 3}, " Parameters:           3\n"},
      {{"ab", "cd"}, " abcd\n"},
      {{-5}, "          -5\n"},
      {{1, 2}, "           1           2\n"},
      {{"a  ", 1, "b", "c", 2}, " a             1 bc           2\n"},
      {{""}, " \n"},
      {{2.5}, " 2.5\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    write_free(out, c.values);
    EXPECT_EQ(out.str(), c.line);
  }
  std::ostringstream out;
  write_free(out);
  write_free(out, {"x", 7});
  EXPECT_EQ(out.str(), "\n x           7\n");
}

// The first argument is the length of the result. A field too long for it is simply cut:
// 0.12346E+06 with its leading blank keeps six characters and ends at 0.123. Only the first line
// of A,/,A is kept, padded to four, and no line end is included, whether or not the layout leaves
// its line open.
TEST(TextBufferTest, SingleLineIsPaddedOrCut) {
  const Layout g("G12.5");
  EXPECT_EQ(write_layout_to_text(12, g, 123.45), "  123.45    ");
  EXPECT_EQ(write_layout_to_text(15, g, 0.5), " 0.50000       ");
  EXPECT_EQ(write_layout_to_text(6, g, 123456.0), " 0.123");
  EXPECT_EQ(write_layout_to_text(4, Layout("A,/,A"), "ab"), "ab  ");
  EXPECT_EQ(write_layout_to_text(3, Layout("1X,A$"), "q"), " q ");
}

}  // namespace
}  // namespace rivo
