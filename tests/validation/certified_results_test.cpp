// The whole program on the examples with certified or published results: NIST Misra1d from both
// of its start points, and the puromycin data of Treloar. Each printed field is held against the
// certified figure; where the iteration's own stop rule ends the fit before the last printed
// digit is reached, the field the program prints is pinned and must lie within one unit in the
// last digit of the certified value, and the comment says which rule stopped it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/levenberg_marquardt.hpp"
#include "validation/example_session.hpp"
#include "validation/least_squares.hpp"

namespace rivo::validation {
namespace {

namespace cert = misra1d_certified;

// One printed field beside its certified value. `short_of` is empty where the program prints the
// certified value's field in all digits, and otherwise holds the field it does print.
struct CertifiedField {
  const char* quantity;
  std::string actual;  // from the report
  double certified;
  std::string_view short_of;
};

void expect_field(const CertifiedField& f, int digits) {
  SCOPED_TRACE(f.quantity);
  const std::string certified_text = e_field(f.certified, digits);
  if (f.short_of.empty()) {
    EXPECT_EQ(f.actual, certified_text);
    return;
  }
  EXPECT_EQ(f.actual, f.short_of);
  EXPECT_NE(f.short_of, certified_text);
  EXPECT_LE(std::fabs(field_value(std::string(f.short_of)) - f.certified),
            last_digit_unit(f.short_of, digits))
      << "certified " << certified_text;
}

// The 95% limits the program prints are value -/+ t(12) * standard error; with the certified
// value and standard deviation they are what a certified fit would print.
constexpr int misra_dof = 12;
const double misra_t = t95(misra_dof);

TEST(ValidationMisra1d, CertifiedFieldsAreTheIssuesFigures) {
  EXPECT_EQ(e_field(cert::km, 6), "0.330827E+04");
  EXPECT_EQ(e_field(cert::se_km, 6), "0.321053E+02");
  EXPECT_EQ(e_field(cert::b1, 6), "0.437370E+03");
  EXPECT_EQ(e_field(cert::sd_b1, 6), "0.364892E+01");
  EXPECT_EQ(e_field(cert::rss, 5), " 0.56419E-01");
  EXPECT_EQ(e_field(cert::residual_sd, 5), " 0.68568E-01");
}

TEST(ValidationMisra1d, IndependentFitFromTheDataReachesTheCertifiedValues) {
  // From NIST start 1, in Km and Vmax: the certified values are the optimum of these data, and
  // the delta-method standard error of Km is what the Km form gives directly.
  const LeastSquaresFit fit = least_squares(michaelis_menten(), misra1d(), {1.0 / 1.0e-4, 500.0});
  EXPECT_NEAR(fit.p[0], cert::km, 1e-9 * cert::km);
  EXPECT_NEAR(fit.p[1], cert::b1, 1e-9 * cert::b1);
  EXPECT_NEAR(fit.se[0], cert::se_km, 1e-8 * cert::se_km);
  EXPECT_NEAR(fit.se[1], cert::sd_b1, 1e-8 * cert::sd_b1);
  EXPECT_NEAR(fit.ssr, cert::rss, 1e-9 * cert::rss);
  EXPECT_NEAR(fit.sigma, cert::residual_sd, 1e-9 * cert::residual_sd);
}

struct Misra1dCase {
  const char* file;
  // For P(1) = Km and P(2) = Vmax in the order value, standard error, lower and upper 95%
  // limit: empty where all printed digits are the certified ones, else the field printed.
  std::array<std::string_view, 4> km, vmax;
};

void PrintTo(const Misra1dCase& c, std::ostream* os) { *os << c.file; }

class ValidationMisra1dRun : public ::testing::TestWithParam<Misra1dCase> {};

TEST_P(ValidationMisra1dRun, PrintsTheCertifiedFigures) {
  const Misra1dCase& c = GetParam();
  const Report r = run_example(c.file);
  expect_complete_session(r);
  expect_table_holds(r, misra1d());
  EXPECT_EQ(r.stop_message, "");
  EXPECT_EQ(r.end_message, " Convergence achieved!");
  ASSERT_EQ(r.parameters.size(), 2u);
  const ParameterLine& km = r.parameters[0];
  const ParameterLine& vmax = r.parameters[1];

  const double km_half = misra_t * cert::se_km;
  const double vmax_half = misra_t * cert::sd_b1;
  const std::vector<CertifiedField> fields{
      {"Km", km.value, cert::km, c.km[0]},
      {"SE(Km)", km.se, cert::se_km, c.km[1]},
      {"Km lower limit", km.low, cert::km - km_half, c.km[2]},
      {"Km upper limit", km.high, cert::km + km_half, c.km[3]},
      {"Vmax", vmax.value, cert::b1, c.vmax[0]},
      {"SE(Vmax)", vmax.se, cert::sd_b1, c.vmax[1]},
      {"Vmax lower limit", vmax.low, cert::b1 - vmax_half, c.vmax[2]},
      {"Vmax upper limit", vmax.high, cert::b1 + vmax_half, c.vmax[3]},
  };
  for (const CertifiedField& f : fields) expect_field(f, 6);

  // The residual figures are reached in all printed digits from both start points.
  EXPECT_EQ(r.sum_of_squares, e_field(cert::rss, 5));
  EXPECT_EQ(r.standard_error, e_field(cert::residual_sd, 5));
}

// Both fits end on the gradient rule (|J^T r| below 1e-6 at the point before the last accepted
// step) after two accepted passes, about 1e-6 relative short of the optimum along the valley of
// this problem (the estimates correlate at 0.999): the absolute threshold does not see how far
// Km still is from the optimum at this scale. From start 1, Km is 3308.2684 (certified
// 3308.26502) and Vmax 437.370096 (437.369708): all printed digits of both values and of
// SE(Vmax) are reached, SE(Km) prints 32.1054 for 32.10533 and the upper limit of Km
// 3378.23 for 3378.22. From start 2, Km is 3308.2617 and Vmax 437.369334: Km, Vmax, SE(Vmax),
// the lower limit of Km and both limits of Vmax print one unit low in their last digit; SE(Km)
// and the upper limit of Km are reached.
INSTANTIATE_TEST_SUITE_P(NistStarts, ValidationMisra1dRun,
                         ::testing::Values(Misra1dCase{"misra1d_start1.dat",
                                                       {"", "0.321054E+02", "", "0.337823E+04"},
                                                       {"", "", "", ""}},
                                           Misra1dCase{"misra1d_start2.dat",
                                                       {"0.330826E+04", "", "0.323830E+04", ""},
                                                       {"0.437369E+03", "0.364891E+01",
                                                        "0.429418E+03", "0.445320E+03"}}),
                         [](const ::testing::TestParamInfo<Misra1dCase>& param_info) {
                           return param_info.index == 0 ? std::string("Start1")
                                                        : std::string("Start2");
                         });

class ValidationMisra1dStop : public ::testing::TestWithParam<const char*> {};

TEST_P(ValidationMisra1dStop, EndsOnTheGradientRuleShortOfTheCertifiedOptimum) {
  const FitRun run = fit_example(GetParam());
  ASSERT_TRUE(run.fitted);
  EXPECT_EQ(run.fit.stop, FitStop::converged);
  const Params final_p{run.problem.vars[0], run.problem.vars[1]};
  // The gradient at the final point is already below the threshold...
  EXPECT_LT(gradient_norm(michaelis_menten(), misra1d(), final_p), lm::gradient_threshold);
  // ...while the parameters are still of the order of 1e-6 relative from the optimum, which is
  // the size of the last printed digit.
  EXPECT_NEAR(final_p[0], cert::km, 2e-6 * cert::km);
  EXPECT_NEAR(final_p[1], cert::b1, 2e-6 * cert::b1);
  EXPECT_NEAR(run.fit.ssr, cert::rss, 1e-8 * cert::rss);
}

INSTANTIATE_TEST_SUITE_P(NistStarts, ValidationMisra1dStop,
                         ::testing::Values("misra1d_start1.dat", "misra1d_start2.dat"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return std::string(param_info.index == 0 ? "Start1" : "Start2");
                         });

// ---- Puromycin ------------------------------------------------------------------------------

TEST(ValidationPuromycin, ReproducesThePublishedFit) {
  const Report r = run_example("puromycin.dat");
  expect_complete_session(r);
  expect_table_holds(r, puromycin_treated());
  ASSERT_EQ(r.parameters.size(), 2u);
  const ParameterLine& km = r.parameters[0];
  const ParameterLine& vmax = r.parameters[1];
  // Published: Vm = 212.68 (SE 6.947), K = 0.06412 (SE 0.008281), residual standard error
  // 10.93 on 10 degrees of freedom, residual sum of squares 1195.449, correlation 0.7651.
  EXPECT_EQ(rounded(vmax.value, 2), "212.68");
  EXPECT_EQ(rounded(vmax.se, 3), "6.947");
  EXPECT_EQ(rounded(km.value, 5), "0.06412");
  EXPECT_EQ(rounded(km.se, 6), "0.008281");
  EXPECT_EQ(rounded(r.standard_error, 2), "10.93");
  EXPECT_EQ(r.sum_of_squares, e_field(1195.449, 5));
  ASSERT_EQ(r.correlation.size(), 2u);
  EXPECT_EQ(r.correlation[1], "   P(2)      0.7651D+00     0.1000D+01");
}

TEST(ValidationPuromycin, PrintsTheLeastSquaresOptimumInAllDigits) {
  const std::vector<Observation> data = puromycin_treated();
  const LeastSquaresFit fit = least_squares(michaelis_menten(), data, {0.1, 200.0});
  const Report r = run_example("puromycin.dat");
  ASSERT_EQ(r.parameters.size(), 2u);
  const double t = t95(10);
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "Km" : "Vmax");
    EXPECT_EQ(r.parameters[k].value, e_field(fit.p[k], 6));
    EXPECT_EQ(r.parameters[k].se, e_field(fit.se[k], 6));
    EXPECT_EQ(r.parameters[k].low, e_field(fit.p[k] - t * fit.se[k], 6));
    EXPECT_EQ(r.parameters[k].high, e_field(fit.p[k] + t * fit.se[k], 6));
  }
  EXPECT_EQ(r.sum_of_squares, e_field(fit.ssr, 5));
  EXPECT_EQ(r.standard_error, e_field(fit.sigma, 5));
}

// At this optimum the gradient rule cannot fire: the Km column of J holds entries of several
// hundred, so |J^T r| below 1e-6 would need Km within some 3e-13 of the optimum, where the sum
// of squares (near 1195, one unit in its last place 2.3e-13) no longer changes. Nor does the
// relative-change rule: every accepted step lowers the sum by more than 2.22e-16 relative.
// Once no trial lowers the sum in double precision, the damping climbs from 1e-6 to its ceiling
// in rejected passes (10 to 31) and the fit stops with "Lambda too large, stopping", then
// "Maximum iterations reached" -- with Km 4e-11 relative from the optimum (|J^T r| is 4e-6
// there), so every printed digit is right.
TEST(ValidationPuromycin, StopsAtTheDampingCeilingWithTheOptimumReached) {
  const Report r = run_example("puromycin.dat");
  EXPECT_EQ(r.stop_message, " Lambda too large, stopping");
  EXPECT_EQ(r.end_message, " Maximum iterations reached");
  const FitRun run = fit_example("puromycin.dat");
  ASSERT_TRUE(run.fitted);
  EXPECT_EQ(run.fit.stop, FitStop::lambda_too_large);
  const LeastSquaresFit fit = least_squares(michaelis_menten(), puromycin_treated(), {0.1, 200.0});
  EXPECT_NEAR(run.problem.vars[0], fit.p[0], 1e-9 * fit.p[0]);
  EXPECT_NEAR(run.problem.vars[1], fit.p[1], 1e-9 * fit.p[1]);
  EXPECT_NEAR(run.fit.ssr, fit.ssr, 1e-12 * fit.ssr);
  const Params final_p{run.problem.vars[0], run.problem.vars[1]};
  EXPECT_GT(gradient_norm(michaelis_menten(), puromycin_treated(), final_p),
            lm::gradient_threshold);
}

}  // namespace
}  // namespace rivo::validation
