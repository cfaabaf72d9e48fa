// The built batch executable with --fix: a parameter held at a value is left out of the fit and
// of the degrees of freedom, on a data file, an equation, a table and every model of a
// comparison, against an independent one-parameter least-squares fit written here; and the
// refusal of a value outside an input's own bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::CommandResult;
using testing::run_batch_exe;
using testing::TempDir;

// The treated cells of the Puromycin data (Treloar 1974; Bates & Watts 1988), as
// examples/puromycin.dat holds them.
const std::vector<double> conc = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11,
                                  0.22, 0.22, 0.56, 0.56, 1.10, 1.10};
const std::vector<double> rate = {76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200};
constexpr double held_vmax = 200.0;

// The Michaelis-Menten fit of Km alone with Vmax held: the root of dSSR/dKm, found by bisection
// on the exact derivative, its SSR and its linearised standard error on n - 1 degrees of freedom.
struct OneParameterFit {
  double km = 0.0;
  double ssr = 0.0;
  double se = 0.0;
};

[[nodiscard]] OneParameterFit fit_km(double vmax) {
  const auto slope = [&](double k) {  // -dSSR/dKm / 2 up to the positive factor vmax
    double g = 0.0;
    for (std::size_t i = 0; i < conc.size(); ++i) {
      const double f = vmax * conc[i] / (k + conc[i]);
      g += (rate[i] - f) * conc[i] / ((k + conc[i]) * (k + conc[i]));
    }
    return g;
  };
  double lo = 1e-3;
  double hi = 1.0;
  EXPECT_LT(slope(lo) * slope(hi), 0.0);
  for (int i = 0; i < 200 && hi - lo > 1e-17; ++i) {
    const double mid = 0.5 * (lo + hi);
    (slope(mid) * slope(lo) > 0.0 ? lo : hi) = mid;
  }
  OneParameterFit fit;
  fit.km = 0.5 * (lo + hi);
  double jtj = 0.0;
  for (std::size_t i = 0; i < conc.size(); ++i) {
    const double f = vmax * conc[i] / (fit.km + conc[i]);
    const double j = vmax * conc[i] / ((fit.km + conc[i]) * (fit.km + conc[i]));
    fit.ssr += (rate[i] - f) * (rate[i] - f);
    jtj += j * j;
  }
  const double dof = static_cast<double>(conc.size()) - 1.0;
  fit.se = std::sqrt(fit.ssr / dof / jtj);
  return fit;
}

[[nodiscard]] std::string data_file() {
  std::ostringstream s;
  s << "1\n0.1 200\n0.001 1\n10 1000\n";
  for (std::size_t i = 0; i < conc.size(); ++i) s << conc[i] << ' ' << rate[i] << '\n';
  return s.str();
}

[[nodiscard]] std::string table_file() {
  std::ostringstream s;
  s << "conc,rate\n";
  for (std::size_t i = 0; i < conc.size(); ++i) s << conc[i] << ',' << rate[i] << '\n';
  return s.str();
}

[[nodiscard]] CommandResult run(const std::vector<std::string>& args, const TempDir& dir,
                                int status = 0) {
  CommandResult r = run_batch_exe(args, dir.path());
  EXPECT_EQ(r.status, status) << r.err;
  return r;
}

// The fit's first file entry, its Km and Vmax checked against the independent fit.
void expect_held_fit(const json& file, const OneParameterFit& expected) {
  ASSERT_EQ(file["status"], "fitted") << file.dump();
  EXPECT_EQ(file["dof"], 11);
  const json& km = file["parameters"][0];
  const json& vmax = file["parameters"][1];
  EXPECT_FALSE(km.contains("fixed"));
  EXPECT_NEAR(km["value"].get<double>(), expected.km, 1e-6 * expected.km);
  EXPECT_NEAR(km["standard_error"].get<double>(), expected.se, 1e-4 * expected.se);
  EXPECT_EQ(vmax["value"].get<double>(), held_vmax);
  EXPECT_EQ(vmax["fixed"], true);
  EXPECT_TRUE(vmax["standard_error"].is_null());
  EXPECT_TRUE(vmax["ci95_low"].is_null());
  EXPECT_TRUE(vmax["ci95_high"].is_null());
  EXPECT_NEAR(file["statistics"]["ssr"].get<double>(), expected.ssr, 1e-9 * expected.ssr);
  // The corrected AIC with one fitted parameter.
  const double n = 12.0;
  const double aicc = n * std::log(expected.ssr / n) + 2.0 + 4.0 / (n - 2.0);
  EXPECT_NEAR(file["statistics"]["aicc"].get<double>(), aicc, 1e-7 * std::abs(aicc));
  // Held where it was put, Vmax is not at a bound and the fit is at its optimum.
  EXPECT_EQ(file["optimum"], true);
  EXPECT_TRUE(file["trust_flags"].empty()) << file["trust_flags"].dump();
}

TEST(FixedParameter, CatalogueModelFitsTheOthersAndCountsItOut) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const OneParameterFit expected = fit_km(held_vmax);
  const CommandResult r =
      run({"--model", "1", "--fix", "Vmax=200", "--json", "-", "treated.dat"}, dir);
  expect_held_fit(json::parse(r.out)["files"][0], expected);
  // The text: the mask's count, a correlation matrix of Km alone, and the held line.
  EXPECT_NE(r.err.find("\n Number of masked parameters:  1\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n Correlation MATRIX:\n   P(1)      0.1000D+01\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n   P(2) = 0.200000E+03 fixed\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("   Standard error:  0.12037E+02\n"), std::string::npos);
}

TEST(FixedParameter, EquationAndTableHoldTheSameParameter) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  dir.write("treated.csv", table_file());
  const OneParameterFit expected = fit_km(held_vmax);
  const json eq = json::parse(
      run({"--equation", "Y = P2*X1/(P1 + X1)", "--start", "0.1,200", "--lower", "0.001,1",
           "--upper", "10,1000", "--names", "K,V", "--fix", "v=200", "--json", "-", "treated.dat"},
          dir)
          .out);
  expect_held_fit(eq["files"][0], expected);
  const json table =
      json::parse(run({"--model", "1", "--fix", "P2=200", "--json", "-", "treated.csv"}, dir).out);
  expect_held_fit(table["files"][0], expected);
}

TEST(FixedParameter, SummaryAndProfileShowItFixed) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const CommandResult r = run(
      {"--model", "1", "--fix", "Vmax=200", "--profile", "--summary-csv", "-", "treated.dat"}, dir);
  // The CSV leaves the held parameter's standard error empty.
  EXPECT_NE(r.out.find(",Vmax,200,,"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("   Vmax (P2)  fixed at 0.200000E+03\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", dof 11\n"), std::string::npos);
}

TEST(FixedParameter, ProfileLimitsOfTheOthersHoldItToo) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const json file = json::parse(
      run({"--model", "1", "--fix", "Vmax=200", "--profile", "--json", "-", "treated.dat"}, dir)
          .out)["files"][0];
  // With Vmax held, Km's profile is the SSR of Km alone, which reaches the threshold at the limits.
  const double threshold = file["profile"]["threshold_ssr"].get<double>();
  for (const char* side : {"profile_lower", "profile_upper"}) {
    const double k = file["parameters"][0][side].get<double>();
    double ssr = 0.0;
    for (std::size_t i = 0; i < conc.size(); ++i) {
      const double e = rate[i] - held_vmax * conc[i] / (k + conc[i]);
      ssr += e * e;
    }
    EXPECT_NEAR(ssr, threshold, 1e-4 * threshold) << side;
  }
  EXPECT_EQ(file["parameters"][1]["profile_lower_end"], "held");
}

TEST(FixedParameter, ComparisonHoldsItInEveryModel) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const json file = json::parse(
      run({"--model", "1", "--fix", "Vmax=200", "--compare", "--json", "-", "treated.dat"}, dir)
          .out)["files"][0];
  for (const json& m : file["comparison"]["models"]) {
    EXPECT_EQ(m["parameters"][1]["value"].get<double>(), held_vmax) << m["model"];
    EXPECT_EQ(m["parameters"][1]["fixed"], true);
  }
  // Model 1 fits Km, model 2 Km and n: one extra parameter on 12 - 2 degrees of freedom.
  const json& test = file["comparison"]["f_tests"][0];
  EXPECT_EQ(test["df1"], 1);
  EXPECT_EQ(test["df2"], 10);
}

// Held on its bound, a parameter is where it was put: neither at_bound nor bound_in_interval.
TEST(FixedParameter, OnItsBoundItRaisesNoBoundFlag) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const json file =
      json::parse(run({"--model", "1", "--fix", "Vmax=1000", "--json", "-", "treated.dat"}, dir)
                      .out)["files"][0];
  ASSERT_EQ(file["status"], "fitted");
  for (const json& flag : file["trust_flags"]) {
    EXPECT_NE(flag["kind"], "at_bound") << flag.dump();
    EXPECT_NE(flag["kind"], "bound_in_interval") << flag.dump();
  }
}

TEST(FixedParameter, ValueOutsideTheFilesOwnBoundsRefusesTheFile) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const CommandResult r =
      run({"--model", "1", "--fix", "Vmax=5000", "--json", "-", "treated.dat"}, dir, 1);
  const json file = json::parse(r.out)["files"][0];
  EXPECT_EQ(file["status"], "refused");
  EXPECT_EQ(file["reason"]["kind"], "fixed_outside_bounds");
  EXPECT_NE(r.err.find("rivolantrex-batch: treated.dat: --fix Vmax=5000 lies outside the bounds 1 "
                       "... 1000 of P2, so the file is not fitted\n"),
            std::string::npos)
      << r.err;
}

TEST(FixedParameter, UsageRefusalsStopBeforeAnyFile) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("treated.dat", data_file());
  const CommandResult r = run({"--model", "1", "--fix", "Ki=1", "treated.dat"}, dir, 2);
  EXPECT_EQ(r.err,
            "rivolantrex-batch: --fix Ki=1: the model has no parameter \"Ki\" (its parameters: P1 "
            "or Km, P2 or Vmax)\n");
  EXPECT_EQ(r.out, "");
  // Repeated, each --fix takes one item and leaves the file a file.
  const CommandResult twice =
      run({"--model", "1", "--fix", "Vmax=200", "--fix", "P2=210", "treated.dat"}, dir, 2);
  EXPECT_EQ(twice.err, "rivolantrex-batch: --fix holds P2 twice (Vmax=200 and P2=210)\n");
}

}  // namespace
}  // namespace rivo
