// The free read: separators, null values, repeat factors, slash, the number forms and their exact
// conversion, and record handling of a whole file.
#include "util/free_read.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/os_only.hpp"
#include "support/scripted_console.hpp"
#include "util/console.hpp"

namespace rivo {
namespace {

// Targets start away from every value the cases read, so an untouched target shows.
constexpr double unset = -7.25;
constexpr std::int32_t unset_int = -999;
const double inf = std::numeric_limits<double>::infinity();

// One row of a table: the text, how many doubles to read from it, and what must stand in them
// afterwards. A target the read should leave alone is expected to hold `unset`. Items count from
// 1, and the 0 in rows that are not bad values is a filler that is not compared.
struct DoubleCase {
  const char* name;
  std::string text;
  std::size_t targets;
  ReadStatus status;
  int item;
  std::vector<double> expected;
};

// Reads `n` doubles from a text and hands back the targets' contents, touched or not, with the
// outcome in `result`.
std::vector<double> read_doubles(std::string_view text, std::size_t n, ReadResult& result) {
  // Sized once up front: the targets hold addresses of these elements, which a later growth of the
  // vector would leave dangling.
  std::vector<double> values(n, unset);
  std::vector<ReadTarget> targets;
  for (double& v : values) targets.emplace_back(&v);
  result = read_free_text(text, targets);
  return values;
}

void expect_same(double expected, double actual, const std::string& where) {
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(actual)) << where;
    return;
  }
  EXPECT_EQ(expected, actual) << where;
  EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << where;
}

// Runs a table row by row. Mismatches are recorded with the row's name and the loop goes on,
// except for a wrong number of expected values.
void check_double_cases(const std::vector<DoubleCase>& cases) {
  for (const DoubleCase& c : cases) {
    ReadResult result;
    const std::vector<double> values = read_doubles(c.text, c.targets, result);
    EXPECT_EQ(result.status, c.status) << c.name;
    if (c.status == ReadStatus::bad_value) {
      EXPECT_EQ(result.item, c.item) << c.name;
    }
    // Must be an assertion, because the loop below indexes c.expected by the size of values. It
    // leaves the function, so the rows after it are not run.
    ASSERT_EQ(values.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < values.size(); ++i) {
      expect_same(c.expected[i], values[i], std::string(c.name) + " target " + std::to_string(i));
    }
  }
}

constexpr auto ok = ReadStatus::ok;
constexpr auto bad = ReadStatus::bad_value;
constexpr auto eoi = ReadStatus::end_of_input;

// A line end acts as a blank, not as a comma. In "1.0\n,2.0" the comma is the one separator
// between two values, while in "1.0,\n,3.0" the second comma follows the first with only blanks
// between, so the middle target is null and stays unset. Text after the last wanted value is not
// examined at all, which is why ";;; @@" passes there.
TEST(FreeRead, SeparatorsCommentsAndContinuation) {
  check_double_cases({
      {"comment after tab",
       "100.0, 100.0, 100.0\t ! INITIAL P1, P2, P3 ESTIMATES",
       3,
       ok,
       0,
       {100, 100, 100}},
      {"continued on next line", "1.0, 2.0\n3.0", 3, ok, 0, {1, 2, 3}},
      {"blanks only", "1 2 3", 3, ok, 0, {1, 2, 3}},
      {"tabs only", "1\t2\t\t3", 3, ok, 0, {1, 2, 3}},
      {"blanks around commas", "1 ,  2\t,\t3", 3, ok, 0, {1, 2, 3}},
      {"leading blanks and tabs", "  \t 7", 1, ok, 0, {7}},
      {"empty lines skipped", "\n\n  \n\t\n8", 1, ok, 0, {8}},
      {"continued over empty lines", "1\n\n \n2", 2, ok, 0, {1, 2}},
      {"extra values ignored", "1 2 3 4 5", 2, ok, 0, {1, 2}},
      {"any text after the last value", "1, 2 ;;; @@", 2, ok, 0, {1, 2}},
      {"CR LF and lone CR end lines", "1.0\r2.0\r\n3.0", 3, ok, 0, {1, 2, 3}},
      {"comma after a line end is a separator", "1.0\n,2.0", 2, ok, 0, {1, 2}},
      {"comma, line end, comma", "1.0,\n,3.0", 3, ok, 0, {1, unset, 3}},
  });
}

// A null value counts as read but leaves its target as it was, so "\n,4" with one target is ok and
// stores nothing. A slash leaves the remaining targets alone in the same way. "2* 9" is two nulls
// and then 9. The count 4294967297 is 2^32 + 1, which would wrap to a plausible repeat of 1 in
// 32-bit arithmetic.
TEST(FreeRead, SlashNullValuesAndRepeats) {
  check_double_cases({
      {"slash ends the read", "1.0 2.0 / 9.0", 3, ok, 0, {1, 2, unset}},
      {"slash right after a value", "1.0/ 9.0", 2, ok, 0, {1, unset}},
      {"slash at start of continuation", "1\n/2", 2, ok, 0, {1, unset}},
      {"slash first", "/ 1 2", 2, ok, 0, {unset, unset}},
      {"null between commas", "1.0,,3.0", 3, ok, 0, {1, unset, 3}},
      {"null between spaced commas", "1 ,  , 3", 3, ok, 0, {1, unset, 3}},
      {"comma at the start", ",4", 2, ok, 0, {unset, 4}},
      {"two commas at the start", ",,5", 3, ok, 0, {unset, unset, 5}},
      {"comma at start after empty lines", "\n,4", 1, ok, 0, {unset}},
      {"repeat factor", "2*5.0 7", 3, ok, 0, {5, 5, 7}},
      {"repeat of three", "3*1.5", 3, ok, 0, {1.5, 1.5, 1.5}},
      {"repeat longer than the list", "3*1.5", 2, ok, 0, {1.5, 1.5}},
      {"repeated nulls", "2* 9", 3, ok, 0, {unset, unset, 9}},
      {"repeated nulls then comma", "2*,9", 3, ok, 0, {unset, unset, 9}},
      {"zero repeat", "0*1", 1, bad, 1, {unset}},
      {"repeat without count", "*5", 1, bad, 1, {unset}},
      {"signed repeat", "-2*5", 1, bad, 1, {unset}},
      {"repeat over 32 bits", "4294967297*1", 1, bad, 1, {unset}},
      {"bad repeated value", "1 2*x", 3, bad, 2, {1, unset, unset}},
  });
}

// The two long texts keep digits and exponent from being judged apart: 1 with 400 zeros and e-10
// is 1e390, still infinite, and 400 zeros after the point, then 1e50, is 1e-351, below the
// smallest subnormal and so zero. "1.5-3" means 1.5e-3. In "4e 1" the blank ends the value, so the
// 1 does not become its exponent.
TEST(FreeRead, NumberForms) {
  check_double_cases({
      {"integer text", "100", 1, ok, 0, {100}},
      {"leading point", ".5", 1, ok, 0, {0.5}},
      {"trailing point", "5.", 1, ok, 0, {5}},
      {"plus sign", "+.5e1", 1, ok, 0, {5}},
      {"negative zero", "-0.0", 1, ok, 0, {-0.0}},
      {"E exponent", "1E2 1e-2", 2, ok, 0, {100, 0.01}},
      {"D exponent", "2.5d2 2.5D-1", 2, ok, 0, {250, 0.25}},
      {"Q exponent", "2.5q+1 2.5Q1", 2, ok, 0, {25, 25}},
      {"sign-only exponent", "1.5-3 1.5+3", 2, ok, 0, {0.0015, 1500}},
      {"exponent overflow", "1e400 -1D999", 2, ok, 0, {inf, -inf}},
      {"just above the largest double", "1.7976931348623159e308", 1, ok, 0, {inf}},
      {"largest double", "1.7976931348623157e308", 1, ok, 0, {std::numeric_limits<double>::max()}},
      {"exponent underflow", "1e-400 -1e-400", 2, ok, 0, {0.0, -0.0}},
      {"smallest subnormal",
       "4.9406564584124654e-324",
       1,
       ok,
       0,
       {std::numeric_limits<double>::denorm_min()}},
      {"many mantissa digits overflow with negative exponent",
       "1" + std::string(400, '0') + "e-10",
       1,
       ok,
       0,
       {inf}},
      {"many leading zeros underflow with positive exponent",
       "0." + std::string(400, '0') + "1e50",
       1,
       ok,
       0,
       {0.0}},
      {"infinities", "inf -Inf +INFINITY Infinity", 4, ok, 0, {inf, -inf, inf, inf}},
      {"not a number", "nan -NaN NAN", 3, ok, 0, {std::nan(""), std::nan(""), std::nan("")}},
      {"NaN with payload", "NaN(1)", 1, bad, 1, {unset}},
      {"half an infinity", "infin", 1, bad, 1, {unset}},
      {"lone point", ".", 1, bad, 1, {unset}},
      {"two points", "1.2.3", 1, bad, 1, {unset}},
      {"letter after digits", "2P", 1, bad, 1, {unset}},
      {"exponent letter without digits", "4e 1", 2, bad, 1, {unset, unset}},
      {"E and sign-only exponent", "1e+-3", 1, bad, 1, {unset}},
      {"hexadecimal", "0x10", 1, bad, 1, {unset}},
  });
}

// An exclamation mark has no meaning of its own to the read: where a value is still wanted, it is
// a bad value, as in "1.0, 2.0 ! two only" with three targets. Values stored before a failure
// stay. Running out of text between values is end of input, but running out inside one, as in
// "4e", is a bad value.
TEST(FreeRead, BadValuesAndEndOfInput) {
  check_double_cases({
      {"comment touching a value", "0.10!", 1, bad, 1, {unset}},
      {"comment in place of a value", "1.0, 2.0 ! two only", 3, bad, 3, {1, 2, unset}},
      {"semicolon is not a separator", "1.0;2.0", 2, bad, 1, {unset, unset}},
      {"semicolon alone", "1.0 ; 2.0", 2, bad, 2, {1, unset}},
      {"end of input keeps what was read", "1.0, 2.0", 3, eoi, 0, {1, 2, unset}},
      {"empty source", "", 1, eoi, 0, {unset}},
      {"only empty lines", "  \n\n\t\r\n", 1, eoi, 0, {unset}},
      {"cut exponent at the end", "4e", 1, bad, 1, {unset}},
      {"cut exponent sign at the end", "1e+", 1, bad, 1, {unset}},
      {"lone sign at the end", "1 -", 2, bad, 2, {1, unset}},
      {"cut infinity at the end", "In", 1, bad, 1, {unset}},
      {"complete value at the end", "1.0", 1, ok, 0, {1}},
      {"control character inside a value", std::string("1\x01", 2), 1, bad, 1, {unset}},
  });
}

TEST(FreeRead, DecimalTextsConvertExactly) {
  // Each text must give the double nearest to its decimal value, as the compiler converts it.
  const std::vector<std::pair<std::string, double>> cases = {
      {"0.1", 0.1},
      {"0.3", 0.3},
      {"2.22e-16", 2.22e-16},
      {"9.999999980020987e-7", 9.999999980020987e-7},
      {"2.2250738585072014e-308", 2.2250738585072014e-308},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"0.032", 0.032},
      {"3.141592653589793", 3.141592653589793},
      {"8.0D-2", 0.08},
  };
  for (const auto& [text, expected] : cases) {
    ReadResult result;
    const auto values = read_doubles(text, 1, result);
    ASSERT_TRUE(result.ok()) << text;
    // Exact equality on purpose: EXPECT_DOUBLE_EQ would accept a neighbouring double, the very
    // error this test looks for.
    EXPECT_EQ(values[0], expected) << text;
  }
}

// The C library's strtod is an independent exact converter; the free read's forms are turned into
// its spelling (letter E, explicit exponent) and the two must agree to the last bit.
TEST(FreeRead, AgreesWithTheCLibraryOnGeneratedTexts) {
  // The fixed seed and the plain remainder make the same texts on each platform; the standard
  // fixes the output of mt19937 but not that of its distributions.
  std::mt19937 random(20240611);
  const auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  const std::string letters = "EeDdQq";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string digits;
    // From 1 to 20 digits, so more than the 17 that identify a double and, at 20, possibly more
    // than 64 bits can hold.
    const int length = 1 + pick(20);
    for (int i = 0; i < length; ++i) digits.push_back(static_cast<char>('0' + pick(10)));
    // For "123" this runs from -1 to 3, giving "123", ".123", "1.23", "12.3" and "123.".
    const int point = pick(length + 2) - 1;  // -1: no point
    std::string mantissa = digits;
    if (point >= 0) mantissa.insert(static_cast<std::size_t>(point), ".");
    // Minus, plus and no sign come up about equally often.
    const std::string sign = pick(3) == 0 ? "-" : (pick(2) == 0 ? "+" : "");
    // From -350 to 349, past both ends of the double range, so overflow to infinity and underflow
    // to zero are compared too.
    const int exponent = pick(700) - 350;
    // The magnitude is kept apart from its sign because the letter form may leave a plus sign out.
    const std::string exponent_text = std::to_string(exponent < 0 ? -exponent : exponent);
    const char exponent_sign = exponent < 0 ? '-' : '+';

    std::string text = sign + mantissa;
    switch (pick(3)) {
      case 0:  // no exponent
        break;
      case 1:  // letter, optional sign
        text += letters[static_cast<std::size_t>(pick(6))];
        // A minus sign must be written, or the text would mean another number than the one given
        // to strtod; a plus sign is left out half the time.
        if (exponent < 0 || pick(2) == 0) text += exponent_sign;
        text += exponent_text;
        break;
      default:  // sign only
        text += exponent_sign + exponent_text;
        break;
    }
    // Nothing was appended in the first case above, so the lengths agree exactly when there is no
    // exponent.
    const bool has_exponent = text.size() != sign.size() + mantissa.size();
    // For example "+.5Q7" becomes "+.5e+7" and "12.-30" becomes "12.e-30". The sign is made a
    // string first, since adding a char to the literal "e" would move a pointer instead of joining
    // text.
    const std::string c_text =
        sign + mantissa + (has_exponent ? "e" + std::string(1, exponent_sign) + exponent_text : "");
    const double expected = std::strtod(c_text.c_str(), nullptr);

    ReadResult result;
    const auto values = read_doubles(text, 1, result);
    ASSERT_TRUE(result.ok()) << text;
    // Compares signs as well, which matters when the digits are all zero or a negative number
    // underflows.
    expect_same(expected, values[0], text);
  }
}

// As DoubleCase, for a single 32-bit integer; a refused text must leave unset_int in place.
struct IntCase {
  const char* text;
  ReadStatus status;
  std::int32_t expected;
};

// An integer target takes digits with an optional sign and nothing else, so "4.0" and "1e2" are
// refused though a double target accepts such forms. The limits are tested on both sides:
// -2147483648 fits although its magnitude, 2147483648, does not.
TEST(FreeRead, IntegerTargets) {
  const std::vector<IntCase> cases = {
      {"4                       ! NONCOMPETITIVE MODEL NUMBER", ok, 4},
      {"4! MODEL", bad, unset_int},
      {"4.0", bad, unset_int},
      {"4.", bad, unset_int},
      {"1e2", bad, unset_int},
      {"inf", bad, unset_int},
      {"+12", ok, 12},
      {"-12", ok, -12},
      {"007", ok, 7},
      {"2147483647", ok, 2147483647},
      {"-2147483648", ok, std::numeric_limits<std::int32_t>::min()},
      {"2147483648", bad, unset_int},
      {"-2147483649", bad, unset_int},
      {"99999999999999999999", bad, unset_int},
      {"+", bad, unset_int},
      {"\n,4", ok, unset_int},
  };
  for (const IntCase& c : cases) {
    std::int32_t value = unset_int;
    const ReadTarget target = &value;
    // The span covers the one local target, so no vector is needed.
    const ReadResult result = read_free_text(c.text, std::span(&target, 1));
    EXPECT_EQ(result.status, c.status) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

TEST(FreeRead, MixedTargetsAndRepeats) {
  std::int32_t model = unset_int;
  double a = unset;
  double b = unset;
  const std::vector<ReadTarget> targets = {&model, &a, &b};
  EXPECT_TRUE(read_free_text("3 1.5 2", targets).ok());
  EXPECT_EQ(model, 3);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 2.0);

  // A repeated value is checked against each target's kind in turn.
  std::int32_t first = unset_int;
  double second = unset;
  const std::vector<ReadTarget> pair = {&first, &second};
  EXPECT_TRUE(read_free_text("2*7", pair).ok());
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 7.0);

  // Set back because the read before left 7 in both; otherwise an untouched target would not show.
  first = unset_int;
  second = unset;
  const ReadResult result = read_free_text("2*7.5", pair);
  EXPECT_EQ(result.status, ReadStatus::bad_value);
  // The integer target refuses 7.5 first, so the read stops at item 1 and the double, which could
  // hold it, gets nothing.
  EXPECT_EQ(result.item, 1);
  EXPECT_EQ(first, unset_int);
  EXPECT_EQ(second, unset);
}

// Walks one source through reads that depend on each other: each begins on the record after the
// last one touched, whatever was left unread there. Adding or removing a read or a record shifts
// the later expectations. The records end in LF, CR LF and a lone CR.
TEST(RecordSource, ConsecutiveReadsStartOnTheNextRecord) {
  RecordSource source(
      "4   ! model\n"
      "1.0, 2.0, 3.0\t! start\n"
      "0 0 ; anything\r\n"
      "10\n"
      "20 ! continued\r"
      "1 2\n"
      "\n,5 6\n"
      "7\n");
  std::int32_t model = 0;
  const ReadTarget model_target = &model;
  ASSERT_TRUE(source.read_free(std::span(&model_target, 1)).ok());
  EXPECT_EQ(model, 4);

  std::vector<double> v(3, unset);
  // These targets and the ones below point into v, which must keep its size while they are used.
  std::vector<ReadTarget> three = {&v[0], &v[1], &v[2]};
  ASSERT_TRUE(source.read_free(three).ok());
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));

  std::vector<ReadTarget> two = {&v[0], &v[1]};
  ASSERT_TRUE(source.read_free(two).ok());
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 0.0);

  // A read that runs over the end of a record goes on to the next one.
  ASSERT_TRUE(source.read_free(two).ok());
  // "10" fills one target and the second comes from "20 ! continued", the rest of which is
  // dropped.
  EXPECT_EQ(v[0], 10.0);
  EXPECT_EQ(v[1], 20.0);

  ASSERT_TRUE(source.read_free(two).ok());
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2.0);

  // A null value after skipped empty lines; the rest of that record is not read.
  v[0] = unset;
  const ReadTarget one = &v[0];
  ASSERT_TRUE(source.read_free(std::span(&one, 1)).ok());
  EXPECT_EQ(v[0], unset);
  // The null value used up the record ",5 6", so this read goes on to "7" and not to 5.
  ASSERT_TRUE(source.read_free(std::span(&one, 1)).ok());
  EXPECT_EQ(v[0], 7.0);

  EXPECT_EQ(source.read_free(std::span(&one, 1)).status, ReadStatus::end_of_input);
  // A read that finds no record leaves the earlier value in its target.
  EXPECT_EQ(v[0], 7.0);
}

TEST(RecordSource, NextLineAndRewind) {
  // The length is given because the text holds a NUL, at which a plain literal would be cut; 18
  // counts it and leaves out the terminating one.
  RecordSource source(std::string("a\r\nb\rc\n\n d \0x\nlast", 18));
  std::vector<std::string> lines;
  std::string line;
  while (source.next_line(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "", std::string(" d \0x", 5), "last"}));
  // Asking again after the end must go on giving false.
  EXPECT_FALSE(source.next_line(line));

  source.rewind();
  ASSERT_TRUE(source.next_line(line));
  EXPECT_EQ(line, "a");

  // Line reads and free reads share one position.
  double value = unset;
  const ReadTarget target = &value;
  // "a" was just taken by next_line, so the free read meets "b", which is no number.
  EXPECT_EQ(source.read_free(std::span(&target, 1)).status, ReadStatus::bad_value);
  RecordSource numbers("skip me\n5\n6\n");
  ASSERT_TRUE(numbers.next_line(line));
  ASSERT_TRUE(numbers.read_free(std::span(&target, 1)).ok());
  EXPECT_EQ(value, 5.0);
  ASSERT_TRUE(numbers.next_line(line));
  // The free read consumed the record "5" including its line end, so the next line is "6" and not
  // an empty rest.
  EXPECT_EQ(line, "6");
  EXPECT_FALSE(numbers.next_line(line));
}

// A line end closes a line and does not open another: "" has no lines, "\n" has one empty line,
// and CR LF counts as one end.
TEST(RecordSource, EmptyContentAndFinalTerminator) {
  std::string line;
  RecordSource empty("");
  EXPECT_FALSE(empty.next_line(line));
  RecordSource one("\n");
  ASSERT_TRUE(one.next_line(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(one.next_line(line));
  RecordSource crlf("x\r\n");
  ASSERT_TRUE(crlf.next_line(line));
  EXPECT_EQ(line, "x");
  EXPECT_FALSE(crlf.next_line(line));
}

// Gives each test a fresh directory that is removed afterwards. The leading colons are needed:
// inside rivo a plain `testing` means rivo::testing, the helpers' namespace.
class RecordSourceFile : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    // Binary mode keeps Windows from changing line ends. The temporary stream is closed at the end
    // of this statement, so the bytes are in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  testing::TempDir temp_;
  // Must stay below temp_: members are initialised in declaration order, and this one reads temp_.
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(RecordSourceFile, OpensTheWholeFileAsBytes) {
  // Nine bytes, among them a NUL and 0x1A, which Windows text mode takes for the end of a file;
  // both must arrive as part of the second line.
  const std::string content = std::string("1\r\n2\x1a\0 3\n", 9);
  auto source = RecordSource::open_file(write("data.dat", content));
  ASSERT_TRUE(source.has_value());
  std::string line;
  ASSERT_TRUE(source->next_line(line));
  EXPECT_EQ(line, "1");
  ASSERT_TRUE(source->next_line(line));
  EXPECT_EQ(line, std::string("2\x1a\0 3", 5));
  EXPECT_FALSE(source->next_line(line));

  auto empty = RecordSource::open_file(write("empty.dat", ""));
  // An empty file is a source without lines, unlike a file that cannot be opened.
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(empty->next_line(line));
}

TEST_F(RecordSourceFile, DirectoryOrMissingFileGivesNothing) {
  std::filesystem::create_directory(dir_ / "x.dat");
  // Linux lets a directory be opened for reading and refuses the read itself, so a successful open
  // does not yet prove there is a file.
  EXPECT_FALSE(RecordSource::open_file(dir_ / "x.dat").has_value());
  EXPECT_FALSE(RecordSource::open_file(dir_ / "missing.dat").has_value());
}

TEST_F(RecordSourceFile, UnreadableFileGivesNothing) {
  const auto path = write("locked.dat", "1\n");
  // On Windows this ends the test here; elsewhere it does nothing.
  RIVO_LINUX_ONLY("Windows has no permission bit that keeps the owner from reading a file");
#ifndef _WIN32
  // Removing the file later needs rights on its directory, not on the file, so the clean-up still
  // works.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // Permission bits do not hold back the super-user, for whom the expectation below would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "the super-user can read any file";
#endif
  EXPECT_FALSE(RecordSource::open_file(path).has_value());
}

TEST_F(RecordSourceFile, ManyLinesAndOneLongLine) {
  constexpr int lines = 200000;
  std::string content;
  for (int i = 0; i < lines; ++i) content += std::to_string(i) + ", 0.5 ! point\n";
  auto source = RecordSource::open_file(write("many.dat", content));
  ASSERT_TRUE(source.has_value());
  double x = 0;
  double y = 0;
  const std::vector<ReadTarget> targets = {&x, &y};
  double sum = 0;
  for (int i = 0; i < lines; ++i) {
    ASSERT_TRUE(source->read_free(targets).ok()) << i;
    sum += x;
  }
  // The sum is 19999900000, well below 2^53, so adding doubles is exact and equality is fair. The
  // conversion comes first because lines * (lines - 1) would overflow an int.
  EXPECT_EQ(sum, static_cast<double>(lines) * (lines - 1) / 2);
  EXPECT_EQ(source->read_free(targets).status, ReadStatus::end_of_input);

  // One value then a megabyte of comment, then the next record.
  auto wide =
      RecordSource::open_file(write("wide.dat", "1 2 " + std::string(1 << 20, 'c') + "\n3 4\n"));
  ASSERT_TRUE(wide.has_value());
  ASSERT_TRUE(wide->read_free(targets).ok());
  // Has to pass the 1048576 characters left on the first record before it finds "3 4".
  ASSERT_TRUE(wide->read_free(targets).ok());
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 4.0);
}

// stop_on_read_failure reports by throwing FatalStop, so reaching FAIL() means that nothing was
// thrown.
TEST(FreeRead, StopReportsTheFailure) {
  try {
    stop_on_read_failure({ReadStatus::bad_value, 2}, "enzyme.dat");
    FAIL() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
    // what() gives a C string, so the text is compared with STREQ; EXPECT_EQ would compare
    // addresses.
    EXPECT_STREQ(stop.what(), "Error: bad value in item 2 of a free read from enzyme.dat");
  }
  try {
    stop_on_read_failure({ReadStatus::bad_value, 2, "x", 7}, "enzyme.dat");
    FAIL() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "Error: bad value in line 7, item 2 of a free read from enzyme.dat");
  }
  try {
    // End of input names no item, so the 0 must not appear in the message.
    stop_on_read_failure({ReadStatus::end_of_input, 0}, "a number text of the equation");
    FAIL() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
    EXPECT_STREQ(stop.what(),
                 "Error: end of input in a free read from a number text of the equation");
  }
}

}  // namespace
}  // namespace rivo
