// The built batch executable with --profile: the profile limits of the untreated Puromycin rates
// against R's, the report without the option unchanged and with it only a block added, open and
// failed sides (null in the JSON, their reasons in the text), and the profile of an equation,
// a table, rescaled units and every model of a comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "support/student_t.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::CommandResult;
using testing::read_file;
using testing::run_batch_exe;
using testing::split_lines;
using testing::TempDir;

// The untreated cells of the Puromycin data (Treloar 1974; Bates & Watts 1988, and R's data
// set Puromycin, state "untreated": 11 points, the twelfth was lost).
const std::vector<double> conc = {0.02, 0.02, 0.06, 0.06, 0.11, 0.11, 0.22, 0.22, 0.56, 0.56, 1.10};
const std::vector<double> rate = {67, 51, 84, 86, 98, 115, 131, 124, 144, 158, 160};

[[nodiscard]] std::string data_file(const std::string& header, const std::vector<double>& x,
                                    const std::vector<double>& y, double x_factor = 1.0,
                                    double y_factor = 1.0) {
  std::ostringstream s;
  s.precision(17);
  s << header;
  for (std::size_t i = 0; i < x.size(); ++i) s << x[i] * x_factor << ' ' << y[i] * y_factor << '\n';
  return s.str();
}

const std::string michaelis_menten_header = "1\n0.1 200\n0.001 1\n10 1000\n";

[[nodiscard]] std::string untreated() { return data_file(michaelis_menten_header, conc, rate); }

// A value rounded to four significant digits.
[[nodiscard]] double four_digits(double v) {
  const double scale = std::pow(10.0, 3 - static_cast<int>(std::floor(std::log10(std::abs(v)))));
  return std::round(v * scale) / scale;
}

[[nodiscard]] json run_json(const std::vector<std::string>& args, const TempDir& dir,
                            int status = 0) {
  std::vector<std::string> all{"--json", "-"};
  all.insert(all.end(), args.begin(), args.end());
  const CommandResult r = run_batch_exe(all, dir.path());
  EXPECT_EQ(r.status, status) << r.err;
  return json::parse(r.out);
}

// The lines of the first block that starts with `heading`, to the next empty line.
[[nodiscard]] std::vector<std::string> block_from(const std::string& text,
                                                  const std::string& heading) {
  std::vector<std::string> block;
  bool in = false;
  for (const std::string& line : split_lines(text)) {
    if (!in && line.rfind(heading, 0) == 0) in = true;
    if (!in) continue;
    if (line.empty()) break;
    block.push_back(line);
  }
  return block;
}

TEST(BatchProfile, UntreatedPuromycinAgreesWithR) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  const json f = run_json({"--profile", "untreated.dat"}, dir)["files"][0];
  // R: confint(nls(rate ~ Vm*conc/(K + conc), subset = state == "untreated")). R profiles the
  // signed root tau = sign(d)*sqrt(S(theta) - S)/s, s^2 = S/dof, and takes the limits where
  // |tau| = t(0.975; dof); squared, S(theta) = S + t^2*S/dof = S*(1 + t^2/dof), which is the
  // threshold here with F(0.95; 1, dof) = t^2. R interpolates its profile by a spline: four
  // digits agree. The exact limits of Km, with Vmax eliminated in closed form (the model is
  // linear in it) and the exact threshold, are [0.0313669, 0.0700571].
  struct Expected {
    std::size_t parameter;
    const char* key;
    double r;
  };
  const Expected expected[] = {{0, "profile_lower", 0.0313746},
                               {0, "profile_upper", 0.0700613},
                               {1, "profile_lower", 145.637},
                               {1, "profile_upper", 176.544}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.key) + " of P" + std::to_string(e.parameter + 1));
    const json& p = f["parameters"][e.parameter];
    ASSERT_TRUE(p[e.key].is_number()) << p;
    EXPECT_EQ(four_digits(p[e.key].get<double>()), four_digits(e.r));
  }
  EXPECT_NEAR(f["parameters"][0]["profile_lower"].get<double>(), 0.0313669, 1e-6);
  EXPECT_NEAR(f["parameters"][0]["profile_upper"].get<double>(), 0.0700571, 1e-6);
  EXPECT_EQ(f["parameters"][0]["profile_lower_end"], "found");
  EXPECT_EQ(f["parameters"][1]["profile_upper_end"], "found");
  EXPECT_EQ(f["profile"]["dof"], 9);
  EXPECT_TRUE(f["profile"]["computed"].get<bool>());
  // The symmetric limits keep the three-decimal t; the threshold has the exact F.
  EXPECT_EQ(f["profile"]["t"], 2.262);
  const double f9 = testing::f95_one(9);
  EXPECT_NEAR(f["profile"]["f"].get<double>(), f9, 1e-13 * f9);
  const double ssr = f["statistics"]["ssr"];
  EXPECT_NEAR(f["profile"]["ssr"].get<double>(), ssr, 1e-9 * ssr);
  EXPECT_NEAR(f["profile"]["threshold_ssr"].get<double>(), ssr * (1 + f9 / 9), 1e-9 * ssr);
}

TEST(BatchProfile, AWeightedFitIsProfiledOnItsWeightedSumOfSquares) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  const CommandResult r = run_batch_exe(
      {"--profile", "--weight", "relative", "--json", "w.json", "untreated.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "w.json"))["files"][0];
  const std::vector<std::string> block = block_from(r.out, " Profile-likelihood 95% limits");
  ASSERT_EQ(block.size(), 4U) << r.out;
  EXPECT_EQ(block[1].rfind("   the weighted sum of squares at the limits: ", 0), 0U) << block[1];
  // Independently: weights 1/y^2; with Km held the weighted best Vmax is sum(w y g)/sum(w g^2),
  // g = x/(Km + x), and the weighted sum of squares sum(w y^2) - sum(w y g)^2/sum(w g^2).
  const auto ssr_at_km = [](double km) {
    double wyg = 0.0, wgg = 0.0, wyy = 0.0;
    for (std::size_t i = 0; i < conc.size(); ++i) {
      const double w = 1.0 / (rate[i] * rate[i]);
      const double g = conc[i] / (km + conc[i]);
      wyg += w * rate[i] * g;
      wgg += w * g * g;
      wyy += w * rate[i] * rate[i];
    }
    return wyy - wyg * wyg / wgg;
  };
  double a = 0.001, b = 1.0;  // the least weighted sum, by golden-section search
  for (int i = 0; i < 300; ++i) {
    const double c = b - 0.618 * (b - a), d = a + 0.618 * (b - a);
    if (ssr_at_km(c) < ssr_at_km(d)) {
      b = d;
    } else {
      a = c;
    }
  }
  const double km0 = 0.5 * (a + b);
  const double threshold = ssr_at_km(km0) * (1 + testing::f95_one(9) / 9);
  const auto crossing = [&](double inside, double outside) {
    for (int i = 0; i < 200; ++i) {
      const double m = 0.5 * (inside + outside);
      (ssr_at_km(m) < threshold ? inside : outside) = m;
    }
    return 0.5 * (inside + outside);
  };
  EXPECT_NEAR(f["profile"]["ssr"].get<double>(), ssr_at_km(km0), 1e-9 * ssr_at_km(km0));
  EXPECT_NEAR(f["profile"]["ssr"].get<double>(), f["statistics"]["ssr"].get<double>(),
              1e-9 * ssr_at_km(km0));
  const json& km = f["parameters"][0];
  const double low = crossing(km0, 0.001), high = crossing(km0, 1.0);
  EXPECT_NEAR(km["profile_lower"].get<double>(), low, 2e-6 * low);
  EXPECT_NEAR(km["profile_upper"].get<double>(), high, 2e-6 * high);
  // Not the unweighted limits.
  const json plain = run_json({"--profile", "untreated.dat"}, dir)["files"][0];
  EXPECT_GT(std::abs(km["profile_lower"].get<double>() -
                     plain["parameters"][0]["profile_lower"].get<double>()),
            1e-4);
}

TEST(BatchProfile, WithoutTheOptionNothingChangesAndWithItOneBlockIsAdded) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  const CommandResult plain = run_batch_exe({"untreated.dat"}, dir.path());
  const CommandResult profiled = run_batch_exe({"--profile", "untreated.dat"}, dir.path());
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(profiled.status, 0) << profiled.err;
  const std::vector<std::string> block = block_from(profiled.out, " Profile-likelihood 95% limits");
  ASSERT_EQ(block.size(), 4U) << profiled.out;
  std::string joined = "\n";
  for (const std::string& l : block) joined += l + "\n";
  const std::size_t at = profiled.out.find(joined);
  ASSERT_NE(at, std::string::npos);
  // The block is added after the trust flags, at the end of this file's report.
  EXPECT_EQ(profiled.out.substr(0, at) + profiled.out.substr(at + joined.size()), plain.out);
  // The exact limits of Km [0.0313669, 0.0700571] (see above), and R's of Vmax [145.637, 176.544];
  // the threshold 859.604 * (1 + 5.117355 / 9) = 1348.37 by hand.
  EXPECT_EQ(block[1],
            "   the sum of squares at the limits: 0.134837E+04 = SSR x (1 + F/dof); SSR "
            "0.859604E+03, F(0.95; 1, 9) 5.117355, dof 9");
  EXPECT_EQ(block[2],
            "   Km (P1)    symmetric [0.301056E-01, 0.653108E-01]  profile [0.313669E-01, "
            "0.700571E-01]");
  EXPECT_EQ(block[3],
            "   Vmax (P2)  symmetric [0.145622E+03, 0.174938E+03]  profile [0.145637E+03, "
            "0.176544E+03]");

  const json doc = run_json({"untreated.dat"}, dir);
  EXPECT_FALSE(doc["files"][0].contains("profile"));
  EXPECT_FALSE(doc["files"][0]["parameters"][0].contains("profile_lower"));
}

TEST(BatchProfile, DataThatNeverSaturateLeaveKmOpenAbove) {
  REQUIRE_EXE();
  TempDir dir;
  // 60 X1 / (5 + X1) with errors of 3 to 5% at concentrations far below Km: the rates hardly
  // bend, and no Km up to the bound of 1000 is ruled out.
  dir.write(
      "linear.dat",
      data_file("1\n1 10\n0.001 0.1\n1000 1000000\n", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8},
                {1.2353, 2.2154, 3.4981, 4.2222, 5.6727, 6.2357, 7.7368, 7.9448}));
  const CommandResult r =
      run_batch_exe({"--profile", "--json", "linear.json", "linear.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json km = json::parse(read_file(dir.path() / "linear.json"))["files"][0]["parameters"][0];
  EXPECT_TRUE(km["profile_upper"].is_null());
  EXPECT_EQ(km["profile_upper_end"], "bound");
  EXPECT_TRUE(km["profile_lower"].is_number());
  EXPECT_LT(km["value"].get<double>(), 10.0);
  const std::vector<std::string> block = block_from(r.out, " Profile-likelihood 95% limits");
  ASSERT_GE(block.size(), 5U) << r.out;
  EXPECT_NE(block[2].find(", not bounded by the data]"), std::string::npos) << block[2];
  EXPECT_EQ(block[4],
            "   Km (P1) upper limit not bounded by the data: the sum of squares stays below the "
            "threshold up to the upper bound 0.100000E+04");
}

TEST(BatchProfile, NoDegreesOfFreedomGiveNullLimits) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("two.dat", michaelis_menten_header + "0.02 76\n0.06 97\n");
  const CommandResult r = run_batch_exe({"--profile", "--json", "two.json", "two.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "two.json"))["files"][0];
  for (const json& p : f["parameters"]) {
    EXPECT_TRUE(p["profile_lower"].is_null());
    EXPECT_TRUE(p["profile_upper"].is_null());
    EXPECT_EQ(p["profile_lower_end"], "no_degrees_of_freedom");
  }
  EXPECT_TRUE(f["profile"]["threshold_ssr"].is_null());
  EXPECT_FALSE(f["profile"]["computed"].get<bool>());
  EXPECT_EQ(f["profile"]["message"], "not estimable (no degrees of freedom)");
  const std::vector<std::string> block = block_from(r.out, " Profile-likelihood 95% limits");
  ASSERT_EQ(block.size(), 2U) << r.out;
  EXPECT_EQ(block[1], "   not estimable (no degrees of freedom): 2 points, 2 free parameters");
}

TEST(BatchProfile, AnEquationProfilesAsTheCatalogueModel) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  const json model = run_json({"--profile", "untreated.dat"}, dir)["files"][0];
  const json own = run_json({"--profile", "--equation", "Y = P2*X1/(X1 + P1)", "untreated.dat"},
                            dir)["files"][0];
  for (std::size_t j = 0; j < 2; ++j) {
    for (const char* key : {"profile_lower", "profile_upper"}) {
      SCOPED_TRACE(std::string(key) + " of P" + std::to_string(j + 1));
      EXPECT_EQ(own["parameters"][j][key], model["parameters"][j][key]);
    }
  }
}

TEST(BatchProfile, ARefitThatIsNotANumberIsReportedNotFollowed) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  // The square root is not a number for Km below 0.035, inside the lower limit of about 0.0314.
  const std::vector<std::string> args{"--profile",
                                      "--json",
                                      "nan.json",
                                      "--equation",
                                      "Y = P2*X1/(X1 + P1) + 0*SQRT(P1 - 0.035)",
                                      "untreated.dat"};
  const CommandResult r = run_batch_exe(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json p1 = json::parse(read_file(dir.path() / "nan.json"))["files"][0]["parameters"][0];
  EXPECT_TRUE(p1["profile_lower"].is_null());
  EXPECT_EQ(p1["profile_lower_end"], "refit_failed");
  EXPECT_TRUE(p1["profile_upper"].is_number());
  const std::vector<std::string> block = block_from(r.out, " Profile-likelihood 95% limits");
  // (Vmax's lower side meets the same wall: its refits end against it, away from an optimum.)
  ASSERT_GE(block.size(), 5U) << r.out;
  EXPECT_EQ(block[4].rfind("   P1 (P1) lower limit not found: the refit with P1 held at ", 0), 0U)
      << block[4];
  EXPECT_NE(block[4].find(" gave no sum of squares"), std::string::npos) << block[4];
}

TEST(BatchProfile, RescaledUnitsGiveTheLimitsInTheFilesUnits) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  // Concentrations in units a million times smaller, rates a million times larger; bounds too.
  dir.write("scaled.dat", data_file("1\n100000 200e6\n1000 1e6\n1e7 1e9\n", conc, rate, 1e6, 1e6));
  const json ordinary = run_json({"--profile", "untreated.dat"}, dir)["files"][0];
  const json scaled = run_json({"--profile", "scaled.dat"}, dir)["files"][0];
  ASSERT_NE(scaled["rescaled"]["x1"], 0);
  for (std::size_t j = 0; j < 2; ++j) {
    for (const char* key : {"profile_lower", "profile_upper"}) {
      SCOPED_TRACE(std::string(key) + " of P" + std::to_string(j + 1));
      const double expected = ordinary["parameters"][j][key].get<double>() * 1e6;
      EXPECT_NEAR(scaled["parameters"][j][key].get<double>(), expected, 4e-6 * expected);
    }
  }
}

TEST(BatchProfile, EveryCurveOfATableIsProfiled) {
  REQUIRE_EXE();
  TempDir dir;
  std::string table = "well,conc,rate\n";
  for (std::size_t i = 0; i < conc.size(); ++i) {
    std::ostringstream row;
    row << "U," << conc[i] << ',' << rate[i] << '\n';
    row << "D," << conc[i] << ',' << 2 * rate[i] << '\n';
    table += row.str();
  }
  dir.write("plate.csv", table);
  dir.write("untreated.dat", untreated());
  const json doc = run_json({"--profile", "--model", "1", "--start", "0.1,200", "--lower",
                             "0.001,1", "--upper", "10,1000", "--group", "well", "plate.csv"},
                            dir);
  const json file = run_json({"--profile", "untreated.dat"}, dir)["files"][0];
  ASSERT_EQ(doc["files"].size(), 2U);
  const json& u = doc["files"][0];
  const json& d = doc["files"][1];
  ASSERT_EQ(u["group"], "U");
  for (const char* key : {"profile_lower", "profile_upper"}) {
    SCOPED_TRACE(key);
    // The same points as the data file: the same limits. Twice the rates: the same Km, twice
    // the Vmax (the threshold is four times the sum of squares of twice the residuals).
    EXPECT_EQ(u["parameters"][0][key], file["parameters"][0][key]);
    EXPECT_NEAR(d["parameters"][0][key].get<double>(), file["parameters"][0][key].get<double>(),
                4e-6 * file["parameters"][0][key].get<double>());
    EXPECT_NEAR(d["parameters"][1][key].get<double>(), 2 * file["parameters"][1][key].get<double>(),
                8e-6 * file["parameters"][1][key].get<double>());
  }
}

TEST(BatchProfile, EveryModelOfAComparisonIsProfiled) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("untreated.dat", untreated());
  const CommandResult r =
      run_batch_exe({"--profile", "--compare", "--json", "c.json", "untreated.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "c.json"))["files"][0];
  const json& models = f["comparison"]["models"];
  ASSERT_EQ(models.size(), 2U);
  for (const json& m : models) {
    SCOPED_TRACE(m["model"].dump());
    ASSERT_TRUE(m.contains("profile"));
    for (const json& p : m["parameters"]) {
      EXPECT_EQ(p["profile_lower_end"], "found");
      EXPECT_EQ(p["profile_upper_end"], "found");
      EXPECT_LT(p["profile_lower"].get<double>(), p["value"].get<double>());
      EXPECT_GT(p["profile_upper"].get<double>(), p["value"].get<double>());
    }
    if (m["model"] == 1) {
      EXPECT_EQ(m["parameters"], f["parameters"]);
    }
  }
  // The Hill model's own block follows the ranking; the file's own fit has its block above.
  const std::vector<std::string> hill =
      block_from(r.out, " Profile-likelihood 95% limits of model 2, ONE SITE SIGMOIDAL HILL MODEL");
  ASSERT_EQ(hill.size(), 5U) << r.out;
  EXPECT_EQ(hill[4].rfind("   n (P3)     symmetric [", 0), 0U) << hill[4];
  EXPECT_EQ(r.out.find(" Profile-likelihood 95% limits of model 1"), std::string::npos);
}

}  // namespace
}  // namespace rivo
