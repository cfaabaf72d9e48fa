// Runs a shipped example file through the whole program, in a temporary copy of it, and picks the
// printed report apart: the iteration log, the end message, the final parameter lines, the
// correlation rows, the statistics block and the comparison table. Also the number fields written
// independently of the program's layouts, to say what a certified value looks like when printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "driver/run.hpp"
#include "support/scripted_console.hpp"
#include "util/text.hpp"
#include "validation/reference_data.hpp"

namespace rivo::validation {

// ---- Number fields --------------------------------------------------------------------------

// The exponent form 0.ddd...E+ee of `digits` significant digits in a field of `width` columns:
// a negative value in E12.6 has no room for the leading zero (-.123456E-03).
inline std::string e_field(double x, int digits, int width = 12) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, std::fabs(x));
  const std::string text = buffer;  // d.dddde+XX
  const auto e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1) + (x == 0.0 ? 0 : 1);
  std::string mantissa = "0." + text.substr(0, 1) + text.substr(2, e - 2);
  if (std::signbit(x)) mantissa = "-" + mantissa;
  const int magnitude = std::abs(exponent);
  const std::string tail = std::string("E") + (exponent < 0 ? '-' : '+') +
                           (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
  std::string field = mantissa + tail;
  if (static_cast<int>(field.size()) > width && field.starts_with("-0.")) field.erase(1, 1);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(field.size()))),
                     ' ') +
         field;
}

// Fixed form in `width` columns with `decimals` decimals.
inline std::string f_field(double x, int width, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, x);
  return buffer;
}

// The value of a printed field (E or D exponent form, or fixed form).
inline double field_value(std::string text) {
  for (char& c : text) {
    if (c == 'D') c = 'E';
  }
  return std::strtod(text.c_str(), nullptr);
}

// One unit in the last digit of an exponent-form field with `digits` digits.
inline double last_digit_unit(std::string_view field, int digits) {
  const auto e = field.find_first_of("ED");
  const int exponent = std::atoi(std::string(field.substr(e + 1)).c_str());
  return std::pow(10.0, exponent - digits);
}

// The printed value rounded to `decimals` decimals, as a published figure is written.
inline std::string rounded(std::string_view field, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, field_value(std::string(field)));
  return buffer;
}

// The two-sided 95% t value of the confidence limits, for the degrees of freedom of a fit.
inline double t95(int dof) {
  constexpr std::array<double, 20> table{12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365,
                                         2.306,  2.262, 2.228, 2.201, 2.179, 2.160, 2.145,
                                         2.131,  2.120, 2.110, 2.101, 2.093, 2.086};
  if (dof <= 20) return table[static_cast<std::size_t>(dof - 1)];
  if (dof < 30) return 2.086 * std::exp(-(dof - 20) * (std::log(2.086 / 2.045) / 10));
  if (dof < 60) return 2.045 * std::exp(-(dof - 30) * (std::log(2.045 / 2.000) / 30));
  if (dof < 1000) return 1.96 + 0.04 * std::exp(-(dof - 60) / 100.0);
  return 1.96;
}

// ---- The printed report ---------------------------------------------------------------------

struct ParameterLine {
  std::string value, se, low, high;  // the four E12.6 fields
};

struct Report {
  int status = -1;
  std::string screen, errors, unread;
  std::vector<std::string> log;  // the "Iter" lines
  std::string stop_message;      // one of the three stop lines, or empty
  std::string end_message;       // " Convergence achieved!" or " Maximum iterations reached"
  std::vector<ParameterLine> parameters;
  std::vector<std::string> correlation;  // the rows of the correlation block
  std::string r_squared, standard_error, sum_of_squares, corrected_aic;
  std::vector<std::array<double, 4>> table;  // X, Y_obs, Y_calc, Residual
  [[nodiscard]] bool reaches_closing_prompt() const {
    return screen.ends_with("\nPress <enter> to quit: ");
  }
};

inline std::string field_after(const std::string& line, std::string_view label) {
  return line.starts_with(label) ? line.substr(label.size()) : std::string();
}

inline Report parse_report(Report report) {
  const std::vector<std::string> lines = rivo::testing::split_lines(report.screen);
  static const std::regex parameter(R"(^   P\(\d\) = (.{12}) \+/- (.{12})  \[(.{12}), (.{12})\]$)");
  bool in_correlation = false;
  bool in_table = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch m;
    if (line.starts_with("Iter ")) report.log.push_back(line);
    if (line == " Convergence achieved!" || line == " Maximum iterations reached") {
      report.end_message = line;
      if (i >= 2 && lines[i - 1].empty() && lines[i - 2].ends_with(", stopping")) {
        report.stop_message = lines[i - 2];
      }
    }
    if (std::regex_match(line, m, parameter)) {
      report.parameters.push_back({m[1], m[2], m[3], m[4]});
    }
    if (line == " Correlation MATRIX:") {
      in_correlation = true;
      continue;
    }
    if (in_correlation) {
      if (line.empty()) {
        in_correlation = false;
      } else {
        report.correlation.push_back(line);
      }
    }
    if (const auto f = field_after(line, "   R-squared: "); !f.empty()) report.r_squared = f;
    if (const auto f = field_after(line, "   Standard error: "); !f.empty()) {
      report.standard_error = f;
    }
    if (const auto f = field_after(line, "   Sum of squares: "); !f.empty()) {
      report.sum_of_squares = f;
    }
    if (const auto f = field_after(line, "   Corrected AIC:  "); !f.empty()) {
      report.corrected_aic = f;
    }
    if (line.starts_with("      X ") && line.find("Y_obs") != std::string::npos) {
      in_table = true;
      continue;
    }
    if (in_table) {
      std::istringstream row(line);
      std::array<double, 4> v{};
      if (!(row >> v[0] >> v[1] >> v[2] >> v[3])) {
        in_table = false;
      } else {
        report.table.push_back(v);
      }
    }
  }
  return report;
}

// The whole program in a temporary directory holding one data file of that name and text
// alone: the listing offers it as number 1, Enter accepts the bracketed name, "y" confirms the
// model and the last Enter answers the closing prompt.
inline Report run_file_text(std::string_view name, const std::string& text) {
  rivo::testing::TempDir dir;
  dir.write(name, text);
  rivo::testing::ScriptedConsole sc("1\n\ny\n\n");
  Report report;
  report.status = run_program(sc.console(), dir.path());
  report.screen = sc.screen();
  report.errors = sc.errors();
  report.unread = sc.unread();
  return parse_report(std::move(report));
}

// The same run on a copy of a shipped example file.
inline Report run_example(std::string_view file_name) {
  const std::string source = std::string(RIVO_EXAMPLES_DIR) + "/" + std::string(file_name);
  return run_file_text(file_name, rivo::testing::read_file(source));
}

// The example file imported and fitted through the call the interactive run makes, for the
// numbers behind the printed digits (final parameters in full precision, the stop rule).
inline FitRun fit_example(std::string_view file_name) {
  rivo::testing::TempDir dir;
  const std::string source = std::string(RIVO_EXAMPLES_DIR) + "/" + std::string(file_name);
  dir.write(file_name, rivo::testing::read_file(source));
  std::ostringstream import_out;
  const ImportResult data = data_import(import_out, padded(file_name, 200), dir.path());
  EXPECT_EQ(data.status, ImportStatus::imported) << import_out.str();
  rivo::testing::ScriptedConsole sc;
  return fit_and_report(sc.console(), data);
}

// Every run of an example ends the same way: status 0, nothing on the error stream, every
// scripted answer read, and the closing prompt last.
inline void expect_complete_session(const Report& r) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.unread, "");
  EXPECT_TRUE(r.reaches_closing_prompt());
}

// The observations of the comparison table (X1 and Y_obs) are the reference data's, as a set.
inline void expect_table_holds(const Report& r, std::vector<Observation> reference) {
  ASSERT_EQ(r.table.size(), reference.size());
  std::vector<std::pair<double, double>> printed, expected;
  for (const auto& row : r.table) printed.emplace_back(row[0], row[1]);
  for (const Observation& o : reference) {
    expected.emplace_back(field_value(f_field(o.x1, 14, 6)), field_value(f_field(o.y, 14, 6)));
  }
  std::sort(printed.begin(), printed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(printed, expected);
}

}  // namespace rivo::validation
