// The same measurements written in other units. Each shipped example of the six models is
// rewritten with every value of a column multiplied by a power of ten (start values and bounds
// with the column whose units they carry) and run through the whole program; every printed
// parameter, standard error, 95% limit, R-squared, standard error of the fit and sum of squares
// must be the example's own printed figure with its exponent moved by the conversion.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "validation/example_session.hpp"

namespace rivo::validation {
namespace {

// Decimal exponents of the conversion of [S] (X1), [I] (X2) and the rate (Y).
struct Conversion {
  int x1 = 0, x2 = 0, y = 0;
};

// From µM to M, from µM/min to M/s-like rates, [I] in pM, counts per minute ...: across the range
// of sizes in which laboratories write these quantities.
constexpr std::array<Conversion, 5> conversions{{
    {-6, -6, 0},
    {0, 6, -9},
    {6, 3, 7},
    {-9, -12, -6},
    {3, -9, 6},
}};

struct Example {
  const char* file;
  // The column each parameter's units come from: 'x' [S], 'i' [I], 'y' the rate, 'n' none.
  std::string_view parameter_units;
  // Conversions whose figures may differ from the own-units ones by one unit in the last
  // printed digit: the converted data are rounded to the nearest double, which moves the
  // optimum in about the seventh digit, and so a figure that ends near a half of its last digit
  // may round the other way (the Hill model's Vmax; a limit of the Michaelis-Menten fit).
  std::array<bool, conversions.size()> last_digit_may_differ{};
};

const std::array<Example, 6> examples{{
    {"puromycin.dat", "xy", {false, false, false, false, true}},
    {"puromycin_hill.dat", "xyn", {false, true, false, true, false}},
    {"inhibition_competitive.dat", "xyi", {}},
    {"inhibition_noncompetitive.dat", "xyi", {}},
    {"inhibition_uncompetitive.dat", "xyi", {}},
    {"inhibition_mixed.dat", "xyii", {}},
}};

// v * 10^k, as a converting user's spreadsheet computes it: a product or a quotient by an exact
// power of ten (exact up to 10^22).
double converted_value(double v, int k) {
  double power = 1.0;
  for (int i = 0; i < std::abs(k); ++i) power *= 10.0;
  return k >= 0 ? v * power : v / power;
}

std::string number_text(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

std::vector<double> values_of(const std::string& line) {
  std::string text = line.substr(0, line.find('!'));
  for (char& c : text) {
    if (c == ',' || c == '\t') c = ' ';
  }
  std::istringstream in(text);
  std::vector<double> values;
  double v = 0.0;
  while (in >> v) values.push_back(v);
  return values;
}

int exponent_of(char unit, const Conversion& c) {
  switch (unit) {
    case 'x':
      return c.x1;
    case 'i':
      return c.x2;
    case 'y':
      return c.y;
    default:
      return 0;
  }
}

// The example file with its header and data converted; the notes after the data are left out.
std::string converted_file(const std::string& original, std::string_view parameter_units,
                           const Conversion& c) {
  const std::vector<std::string> lines = rivo::testing::split_lines(original);
  std::string out = lines.at(0) + "\n";
  for (std::size_t row = 1; row <= 3; ++row) {
    const std::vector<double> values = values_of(lines.at(row));
    EXPECT_EQ(values.size(), parameter_units.size()) << lines.at(row);
    for (std::size_t j = 0; j < values.size(); ++j) {
      out += (j > 0 ? " " : "") +
             number_text(converted_value(values[j], exponent_of(parameter_units[j], c)));
    }
    out += "\n";
  }
  for (std::size_t row = 4; row < lines.size() && !lines[row].empty(); ++row) {
    const std::vector<double> v = values_of(lines[row]);
    const std::vector<int> k =
        v.size() == 2 ? std::vector<int>{c.x1, c.y} : std::vector<int>{c.x1, c.x2, c.y};
    for (std::size_t j = 0; j < v.size(); ++j) {
      out += (j > 0 ? " " : "") + number_text(converted_value(v[j], k[j]));
    }
    out += "\n";
  }
  return out;
}

// The own-units field with its exponent moved by k: 0.641213E-01 and k = -6 give 0.641213E-07.
std::string moved(const std::string& field, int k) {
  const auto e = field.find('E');
  const int exponent = std::stoi(field.substr(e + 1)) + k;
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return field.substr(0, e) + tail;
}

// An exponent-form field of `digits` digits against the own-units one converted by 10^k.
void expect_field(const char* what, const std::string& own, const std::string& converted, int k,
                  int digits, bool one_unit) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(own.empty());
  const std::string expected = moved(own, k);
  if (!one_unit) {
    EXPECT_EQ(converted, expected);
    return;
  }
  EXPECT_LE(std::fabs(field_value(converted) - field_value(expected)),
            last_digit_unit(converted, digits) * (1 + 1e-9))
      << converted << " against " << expected;
}

TEST(ValidationUnits, EveryExampleInOtherUnitsPrintsItsOwnFiguresConverted) {
  for (const Example& example : examples) {
    const Report own = run_example(example.file);
    expect_complete_session(own);
    const std::string original =
        rivo::testing::read_file(std::string(RIVO_EXAMPLES_DIR) + "/" + example.file);
    for (std::size_t row = 0; row < conversions.size(); ++row) {
      const Conversion& c = conversions[row];
      SCOPED_TRACE(std::string(example.file) + " with [S] x 10^" + std::to_string(c.x1) +
                   ", [I] x 10^" + std::to_string(c.x2) + ", rate x 10^" + std::to_string(c.y));
      const bool one_unit = example.last_digit_may_differ[row];
      const Report r =
          run_file_text("converted.dat", converted_file(original, example.parameter_units, c));
      expect_complete_session(r);
      ASSERT_EQ(r.parameters.size(), example.parameter_units.size());
      ASSERT_EQ(own.parameters.size(), r.parameters.size());
      for (std::size_t j = 0; j < r.parameters.size(); ++j) {
        const int k = exponent_of(example.parameter_units[j], c);
        const ParameterLine& a = own.parameters[j];
        const ParameterLine& b = r.parameters[j];
        const std::string p = "P(" + std::to_string(j + 1) + ") ";
        expect_field((p + "value").c_str(), a.value, b.value, k, 6, one_unit);
        expect_field((p + "standard error").c_str(), a.se, b.se, k, 6, one_unit);
        expect_field((p + "lower limit").c_str(), a.low, b.low, k, 6, one_unit);
        expect_field((p + "upper limit").c_str(), a.high, b.high, k, 6, one_unit);
      }
      expect_field("standard error of the fit", own.standard_error, r.standard_error, c.y, 5,
                   one_unit);
      expect_field("sum of squares", own.sum_of_squares, r.sum_of_squares, 2 * c.y, 5, one_unit);
      if (one_unit) {
        EXPECT_NEAR(field_value(r.r_squared), field_value(own.r_squared), 1e-6 * (1 + 1e-9));
      } else {
        EXPECT_EQ(r.r_squared, own.r_squared);
      }
    }
  }
}

TEST(ValidationUnits, ABoundThatWouldLeaveTheNormalRangeKeepsTheFilesUnits) {
  // Every rate of the puromycin data times 10^-9, with P2's start value and bounds: in these
  // units the fit is put into rates of ordinary size and prints the own-units figures.
  const std::string original =
      rivo::testing::read_file(std::string(RIVO_EXAMPLES_DIR) + "/puromycin.dat");
  const std::string nano = converted_file(original, "xy", Conversion{0, 0, -9});
  const Report rescaled = run_file_text("rates.dat", nano);
  expect_complete_session(rescaled);
  ASSERT_EQ(rescaled.parameters.size(), 2u);
  EXPECT_EQ(rescaled.parameters[0].value, "0.641213E-01");
  EXPECT_EQ(rescaled.parameters[0].se, "0.828095E-02");
  // The log's sums of squares are in the file's units too: the one at the start values is the
  // own-units one times 10^-18.
  const Report own = run_example("puromycin.dat");
  ASSERT_FALSE(own.log.empty());
  ASSERT_FALSE(rescaled.log.empty());
  EXPECT_EQ(rescaled.log.front(), moved(own.log.front(), -18));

  // An upper bound of 1E308 for P2 cannot be multiplied by the 2^26 the rates would need, so the
  // rates stay in the file's units and the fit ends where it always ended on these data: short of
  // the optimum, with a standard error of Km ten per cent too large.
  std::vector<std::string> lines = rivo::testing::split_lines(nano);
  lines[3] = lines[3].substr(0, lines[3].find(' ')) + " 1E308";
  std::string guarded;
  for (const std::string& line : lines) guarded += line + "\n";
  const Report r = run_file_text("rates.dat", guarded);
  expect_complete_session(r);
  EXPECT_NE(r.screen.find("\n  1.000000E+01  1.000000+308\n"), std::string::npos);
  EXPECT_EQ(r.end_message, " Convergence achieved!");
  ASSERT_EQ(r.parameters.size(), 2u);
  EXPECT_EQ(r.parameters[0].value, "0.641238E-01");
  EXPECT_EQ(r.parameters[0].se, "0.901742E-02");
}

TEST(ValidationUnits, TheFillValuesOfAnAbortedInversionAreNotConverted) {
  // Every X1 zero: the model is 0 whatever the parameters and the inversion aborts. The rates
  // in the millions are rescaled; the standard errors stay the abort's fill values.
  const Report r = run_file_text("zero.dat", "1\n2 1E6\n0 0\n10 1E7\n0 1E6\n0 2E6\n0 3E6\n0 4E6\n");
  expect_complete_session(r);
  EXPECT_NE(r.screen.find("Matrix Inversion Error!"), std::string::npos);
  ASSERT_EQ(r.parameters.size(), 2u);
  EXPECT_EQ(r.parameters[0].se, "0.100000E+06");
  EXPECT_EQ(r.parameters[1].value, "0.100000E+07");
  EXPECT_EQ(r.parameters[1].se, "0.100000E+06");
  EXPECT_EQ(r.parameters[1].low, "0.900000E+06");
  EXPECT_EQ(r.parameters[1].high, "0.110000E+07");
}

}  // namespace
}  // namespace rivo::validation
