// The whole program on the examples without certified figures (the competitive, noncompetitive
// and uncompetitive fits of the vmkmki data, the help screen's example and the Hill fit of the
// puromycin data), against an independent least-squares fit with analytic derivatives: every
// printed field of the final parameter lines, the correlation rows and the statistics block.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "validation/example_session.hpp"
#include "validation/least_squares.hpp"

namespace rivo::validation {
namespace {

// Fits the same data twice and compares the results as printed text. For each case run_example
// supplies the program's report, least_squares computes an optimum from the case's model, data and
// start, and e_field or f_field turns that optimum into the characters the report should hold. The
// two sides meet only in these strings, so a case must list its parameters in the order the
// program prints them as P(1), P(2) and so on. The correlation rows need a second linearisation at
// the fitted point, because least_squares returns standard errors but no covariances.
struct IndependentCase {
  const char* file;
  const char* model_name;
  Model model;
  std::vector<Observation> data;
  Params start;  // the example file's start values
  Params lower, upper;
};

// GoogleTest finds this overload by argument-dependent lookup and names the file in failure
// messages; without it the case would be dumped as raw bytes.
void PrintTo(const IndependentCase& c, std::ostream* os) { *os << c.file; }

class ValidationIndependentFit : public ::testing::TestWithParam<IndependentCase> {};

TEST_P(ValidationIndependentFit, PrintsTheLeastSquaresOptimumInAllDigits) {
  const IndependentCase& c = GetParam();
  const Report r = run_example(c.file);
  expect_complete_session(r);
  expect_table_holds(r, c.data);
  EXPECT_EQ(r.stop_message, "");
  EXPECT_EQ(r.end_message, " Convergence achieved!");
  // The newline and blank in front matter: "COMPETITIVE INHIBITION MODEL" is also the tail of the
  // noncompetitive and uncompetitive titles, and only a whole-line match tells them apart.
  EXPECT_NE(r.screen.find("\n " + std::string(c.model_name) + "\n"), std::string::npos);

  const LeastSquaresFit fit = least_squares(c.model, c.data, c.start);
  const std::size_t np = c.start.size();
  const int n = static_cast<int>(c.data.size());
  // Must be at least 1, since t95 indexes its table with dof - 1. The Hill case has 12
  // observations and 3 parameters, so dof is 9 and t is 2.262.
  const int dof = n - static_cast<int>(np);
  ASSERT_EQ(r.parameters.size(), np);
  const double t = t95(dof);
  for (std::size_t k = 0; k < np; ++k) {
    SCOPED_TRACE("P(" + std::to_string(k + 1) + ")");
    const ParameterLine& line = r.parameters[k];
    EXPECT_EQ(line.value, e_field(fit.p[k], 6));
    EXPECT_EQ(line.se, e_field(fit.se[k], 6));
    // The limits come from the unrounded estimate and error; building them from the printed fields
    // could change the last digit.
    EXPECT_EQ(line.low, e_field(fit.p[k] - t * fit.se[k], 6));
    EXPECT_EQ(line.high, e_field(fit.p[k] + t * fit.se[k], 6));
    const double printed = field_value(line.value);
    // The reference fit knows no bounds, so this confirms that the optimum both sides agree on
    // lies inside the case's box.
    EXPECT_GE(printed, c.lower[k]);
    EXPECT_LE(printed, c.upper[k]);
  }

  // Correlations from the inverse of J^T J; an entry that is zero in exact arithmetic prints as
  // rounding noise of the central differences, so only its smallness is checked.
  std::vector<std::size_t> all(np);
  for (std::size_t k = 0; k < np; ++k) all[k] = k;
  const detail::Linearised lin = detail::linearise(c.model, c.data, fit.p, all);
  std::vector<Params> inverse(np);
  for (std::size_t k = 0; k < np; ++k) {
    std::vector<double> unit(np, 0.0);
    unit[k] = 1.0;
    // Solving against a unit vector gives one column of the inverse, which is also its row k by
    // symmetry. cholesky_solve factors its own copy, so lin.jtj stays intact for the next column.
    inverse[k] = detail::cholesky_solve(lin.jtj, unit, np);
  }
  ASSERT_EQ(r.correlation.size(), np);
  for (std::size_t i = 0; i < np; ++i) {
    // Skips the seven-character label, as in "   P(2)", which would otherwise be read as the first
    // number.
    std::istringstream row(r.correlation[i].substr(7));
    for (std::size_t j = 0; j <= i; ++j) {
      std::string printed;
      row >> printed;
      // The residual variance would scale numerator and denominator alike, so the bare inverse is
      // enough.
      const double rho = inverse[i][j] / std::sqrt(inverse[i][i] * inverse[j][j]);
      SCOPED_TRACE("correlation " + std::to_string(i + 1) + "," + std::to_string(j + 1));
      if (std::fabs(rho) < 1e-6) {
        EXPECT_LT(std::fabs(field_value(printed)), 1e-6);
      } else {
        // Width 10 fits the blank-free token read from the row: 0.7651 gives 0.7651E+00 without
        // padding, while -0.7651 drops its leading zero to become -.7651E+00.
        std::string expected = e_field(rho, 4, 10);
        expected[expected.find('E')] = 'D';
        EXPECT_EQ(printed, expected);
      }
    }
  }

  double mean = 0.0;
  for (const Observation& o : c.data) mean += o.y;
  mean /= n;
  double sst = 0.0;
  for (const Observation& o : c.data) sst += (o.y - mean) * (o.y - mean);
  const double k = static_cast<double>(np);
  // k is a double, so the correction is not cut by integer division, and n must exceed k + 1. With
  // n = 12 and k = 3 the last term is 24 / 8 = 3.
  const double aicc = n * std::log(fit.ssr / n) + 2 * k + 2 * k * (k + 1) / (n - k - 1);
  // The report keeps everything after the label, so the padding blanks of the field are compared
  // too.
  EXPECT_EQ(r.r_squared, f_field(1.0 - fit.ssr / sst, 10, 6));
  EXPECT_EQ(r.standard_error, e_field(fit.sigma, 5));
  EXPECT_EQ(r.sum_of_squares, e_field(fit.ssr, 5));
  EXPECT_EQ(r.corrected_aic, e_field(aicc, 5));
}

INSTANTIATE_TEST_SUITE_P(Examples, ValidationIndependentFit,
                         ::testing::Values(IndependentCase{"inhibition_competitive.dat",
                                                           "COMPETITIVE INHIBITION MODEL",
                                                           competitive(),
                                                           vmkmki(),
                                                           {20, 20, 50},
                                                           {0.1, 0.1, 0.1},
                                                           {1e3, 1e3, 1e3}},
                                           IndependentCase{"inhibition_noncompetitive.dat",
                                                           "NONCOMPETITIVE INHIBITION MODEL",
                                                           noncompetitive(),
                                                           vmkmki(),
                                                           {20, 20, 50},
                                                           {0.1, 0.1, 0.1},
                                                           {1e3, 1e3, 1e3}},
                                           IndependentCase{"inhibition_uncompetitive.dat",
                                                           "UNCOMPETITIVE INHIBITION MODEL",
                                                           uncompetitive(),
                                                           vmkmki(),
                                                           {20, 20, 50},
                                                           {0.1, 0.1, 0.1},
                                                           {1e3, 1e3, 1e3}},
                                           IndependentCase{"noncompetitive.dat",
                                                           "NONCOMPETITIVE INHIBITION MODEL",
                                                           noncompetitive(),
                                                           help_screen_example(),
                                                           {100, 100, 100},
                                                           {0.1, 0.1, 0.1},
                                                           {1e3, 1e3, 1e3}},
                                           IndependentCase{"puromycin_hill.dat",
                                                           "ONE SITE SIGMOIDAL HILL MODEL",
                                                           hill(),
                                                           puromycin_treated(),
                                                           {0.1, 200, 1},
                                                           {0.001, 1, 0.1},
                                                           {10, 1000, 10}}),
                         [](const ::testing::TestParamInfo<IndependentCase>& param_info) {
                           // GoogleTest needs unique alphanumeric names, so the extension and
                           // underscores go: puromycin_hill.dat becomes puromycinhill.
                           std::string name = param_info.param.file;
                           name = name.substr(0, name.find('.'));
                           std::erase(name, '_');
                           return name;
                         });

}  // namespace
}  // namespace rivo::validation
