// The built batch executable's verdict on whole fits: 300 noisy Michaelis-Menten curves against
// an independent bounded fit written here, a fit that stops where its Jacobian is rank-deficient
// (NIST Lanczos3, scaled), parameters all pressing against their bounds, as many points as
// parameters, and the comparison of the help screen's inhibition data once each model is at its
// optimum.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "support/student_t.hpp"
#include "support/text.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::CommandResult;
using testing::read_file;
using testing::run_batch_exe;
using testing::TempDir;

[[nodiscard]] std::string number_text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// ---- An independent bounded Michaelis-Menten fit -----------------------------------------------
// With Km held, Vmax g(S), g = S / (Km + S), is linear in Vmax: the best Vmax within its bounds is
// sum(y g) / sum(g^2) put within them, and the least sum of squares over Km within its bounds is
// found on a logarithmic grid, then by golden-section search between the grid's neighbours.

struct Bounds {
  double km_low, km_high, vmax_low, vmax_high;
};

struct MmFit {
  double km, vmax, ssr;
};

[[nodiscard]] MmFit best_vmax(const std::vector<double>& s, const std::vector<double>& y, double km,
                              const Bounds& b) {
  double yg = 0.0, gg = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double g = s[i] / (km + s[i]);
    yg += y[i] * g;
    gg += g * g;
  }
  const double vmax = std::clamp(yg / gg, b.vmax_low, b.vmax_high);
  double ssr = 0.0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double e = y[i] - vmax * s[i] / (km + s[i]);
    ssr += e * e;
  }
  return {km, vmax, ssr};
}

[[nodiscard]] MmFit bounded_fit(const std::vector<double>& s, const std::vector<double>& y,
                                const Bounds& b) {
  constexpr int grid = 400;
  const double step = std::log(b.km_high / b.km_low) / grid;
  int best = 0;
  double best_ssr = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= grid; ++k) {
    const double ssr = best_vmax(s, y, b.km_low * std::exp(step * k), b).ssr;
    if (ssr < best_ssr) {
      best_ssr = ssr;
      best = k;
    }
  }
  double lo = b.km_low * std::exp(step * std::max(best - 1, 0));
  double hi = b.km_low * std::exp(step * std::min(best + 1, grid));
  const double r = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 200; ++i) {
    const double c = hi - r * (hi - lo), d = lo + r * (hi - lo);
    if (best_vmax(s, y, c, b).ssr < best_vmax(s, y, d, b).ssr) {
      hi = d;
    } else {
      lo = c;
    }
  }
  return best_vmax(s, y, 0.5 * (lo + hi), b);
}

// A standard normal deviate by Box and Muller from the generator's own bits, so the curves are
// the same with every standard library.
class Normal {
 public:
  explicit Normal(std::uint64_t seed) : bits_(seed) {}
  double operator()() {
    const double u = (static_cast<double>(bits_() >> 11) + 0.5) * 0x1p-53;
    const double v = static_cast<double>(bits_() >> 11) * 0x1p-53;
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.141592653589793 * v);
  }

 private:
  std::mt19937_64 bits_;
};

TEST(BatchVerdict, ThreeHundredNoisyCurvesAtTheirOptimumAreNeverCalledOtherwise) {
  REQUIRE_EXE();
  // Eight substrate levels; Km between 0.5 and 8, Vmax between 5 and 50, each rate with 5%
  // normal noise.
  const std::vector<double> s{0.2, 0.5, 1, 2, 5, 10, 20, 50};
  const Bounds bounds{0.001, 1000.0, 0.01, 10000.0};
  constexpr int curves = 300;
  Normal normal(20250105);
  std::mt19937_64 levels(7);
  std::ostringstream table;
  table << "curve,S,v\n";
  std::vector<std::vector<double>> rates;
  for (int c = 0; c < curves; ++c) {
    const double km = 0.5 * std::pow(16.0, static_cast<double>(levels() >> 11) * 0x1p-53);
    const double vmax = 5.0 + 45.0 * static_cast<double>(levels() >> 11) * 0x1p-53;
    std::vector<double> y;
    for (const double x : s) {
      y.push_back(vmax * x / (km + x) * (1.0 + 0.05 * normal()));
      table << "c" << c << ',' << number_text(x) << ',' << number_text(y.back()) << '\n';
    }
    rates.push_back(std::move(y));
  }
  TempDir dir;
  dir.write("curves.csv", table.str());
  const CommandResult r = run_batch_exe(
      {"--model", "1", "--group", "curve", "--x1", "S", "--y", "v", "--start", "1,10", "--lower",
       "0.001,0.01", "--upper", "1000,10000", "--json", "curves.json", "curves.csv"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(read_file(dir.path() / "curves.json"));
  ASSERT_EQ(doc["files"].size(), static_cast<std::size_t>(curves));

  std::map<std::string, int> verdicts, agreeing;
  for (int c = 0; c < curves; ++c) {
    const json& f = doc["files"][static_cast<std::size_t>(c)];
    ASSERT_EQ(f["group"], "c" + std::to_string(c));
    const std::string verdict = f["verdict"];
    ++verdicts[verdict];
    EXPECT_EQ(f["optimum"].get<bool>(), verdict == "at_optimum");
    const MmFit independent = bounded_fit(s, rates[static_cast<std::size_t>(c)], bounds);
    const double km = f["parameters"][0]["value"];
    const double vmax = f["parameters"][1]["value"];
    const bool agree = std::abs(km - independent.km) <= 1e-5 * independent.km &&
                       std::abs(vmax - independent.vmax) <= 1e-5 * independent.vmax;
    if (!agree) continue;
    ++agreeing[verdict];
    EXPECT_NE(verdict, "not_at_optimum") << "curve " << c << ": Km " << km << " against "
                                         << independent.km << ", optimality " << f["optimality"];
  }
  int agree = 0;
  std::ostringstream counts;
  for (const auto& [verdict, count] : verdicts) {
    counts << verdict << ' ' << count << " (" << agreeing[verdict] << " agreeing); ";
    agree += agreeing[verdict];
  }
  std::cout << "verdicts of " << curves << " curves: " << counts.str() << '\n';
  RecordProperty("verdicts", counts.str());
  // Nearly every fit reaches the independent optimum, so the check above is not empty.
  EXPECT_GE(agree, 290) << counts.str();
}

// ---- A fit that stops where its Jacobian is rank-deficient ------------------------------------

// NIST StRD Lanczos3 (lines 61 to 84 of the file: y, x), its responses times 1000.
[[nodiscard]] std::string lanczos3_table() {
  std::ifstream in(std::filesystem::path(RIVO_SOURCE_DIR) / "tests" / "data" / "Lanczos3.dat");
  std::ostringstream table;
  table << "x,y\n";
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n < 61 || n > 84) continue;
    std::istringstream row(line);
    double y = 0.0, x = 0.0;
    row >> y >> x;
    table << number_text(x) << ',' << number_text(y * 1000.0) << '\n';
  }
  return table.str();
}

TEST(BatchVerdict, Lanczos3WithTwoExponentialsMergedIsUndetermined) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("lanczos3.csv", lanczos3_table());
  // Start 1 with b1, b3 and b5 times 1000 as the responses are; the bounds do not bind. The
  // iteration's own end is judged (the continuation would go on to the optimum).
  const CommandResult r = run_batch_exe(
      {"--equation", "Y = P1*EXP(-P2*X1) + P3*EXP(-P4*X1) + P5*EXP(-P6*X1)", "--start",
       "1200,0.3,5600,5.5,6500,7.6", "--lower=-1e300,-1e300,-1e300,-1e300,-1e300,-1e300", "--upper",
       "1e300,1e300,1e300,1e300,1e300,1e300", "--exact-method", "--json", "l3.json",
       "lanczos3.csv"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "l3.json"))["files"][0];
  // Certified residual sum of squares 1.6117193594E-08, times 1000^2 for the scaled responses:
  // the fit ends far above it, with P4 = P6 (the last two exponentials one).
  const double certified = 1.6117193594e-8 * 1e6;
  ASSERT_GT(f["statistics"]["ssr"].get<double>(), 100.0 * certified);
  const double p4 = f["parameters"][3]["value"], p6 = f["parameters"][5]["value"];
  EXPECT_NEAR(p4, p6, 1e-5 * p4);
  EXPECT_EQ(f["verdict"], "undetermined");
  EXPECT_FALSE(f["optimum"].get<bool>());
  EXPECT_TRUE(f["optimality"].is_null());
  for (const json& p : f["parameters"]) {
    EXPECT_TRUE(p["standard_error"].is_null()) << p;
    EXPECT_TRUE(p["ci95_low"].is_null()) << p;
  }
  EXPECT_TRUE(f["correlation"].is_null());
  EXPECT_EQ(f["trust_flags"].back()["kind"], "undetermined");
  EXPECT_LT(f["trust_flags"].back()["reciprocal_condition"].get<double>(), 1e-8);
  // The text: no standard error, limit or correlation as a figure.
  EXPECT_NE(r.out.find(" Correlation MATRIX: not determined\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   P(4) = 0.464023E+01 +/- not determined\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("D+01"), std::string::npos) << r.out;
  EXPECT_NE(
      r.out.find(" Verdict: undetermined (the scaled Jacobian's reciprocal condition number "),
      std::string::npos)
      << r.out;
}

// ---- Nothing to test, or nothing to test with ---------------------------------------------------

[[nodiscard]] std::string michaelis_menten_file(const std::string& header,
                                                const std::vector<double>& s) {
  std::ostringstream f;
  f << header;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double y = 10.0 * s[i] / (2.0 + s[i]) * (1.0 + 0.03 * std::sin(3.0 * i));
    f << number_text(s[i]) << ' ' << number_text(y) << '\n';
  }
  return f.str();
}

TEST(BatchVerdict, EveryParameterPressingAgainstItsBoundIsNotTested) {
  REQUIRE_EXE();
  TempDir dir;
  // Km about 2 and Vmax about 10, bounded to Km >= 2.5 and Vmax <= 8 and started there: a lower
  // Km and a higher Vmax would each fit better, so both stay on their bounds.
  dir.write("bounded.dat",
            michaelis_menten_file("1\n2.5 8\n2.5 0.1\n10 8\n", {0.1, 0.2, 0.5, 1, 2, 5, 10, 20}));
  const CommandResult r = run_batch_exe({"--json", "-", "bounded.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(r.out)["files"][0];
  EXPECT_EQ(f["parameters"][0]["value"], 2.5);
  EXPECT_EQ(f["parameters"][1]["value"], 8.0);
  EXPECT_EQ(f["verdict"], "not_tested");
  EXPECT_FALSE(f["optimum"].get<bool>());
  EXPECT_TRUE(f["optimality"].is_null());
  ASSERT_EQ(f["trust_flags"].size(), 2U);
  EXPECT_EQ(f["trust_flags"][0]["bound"], "lower");
  EXPECT_EQ(f["trust_flags"][1]["bound"], "upper");
  EXPECT_NE(r.err.find(" Verdict: not tested (every parameter presses against its bound); "),
            std::string::npos)
      << r.err;
}

TEST(BatchVerdict, AsManyPointsAsParametersGiveValuesWithoutUncertainty) {
  REQUIRE_EXE();
  TempDir dir;
  const std::string header = "1\n0.1 200\n0.001 1\n10 1000\n";
  dir.write("two.dat", header + "0.02 76\n0.06 97\n");
  dir.write("same.dat", header + "0.02 76\n0.02 76\n");
  const CommandResult r = run_batch_exe(
      {"--profile", "--json", "two.json", "--summary-csv", "two.csv", "two.dat", "same.dat"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(read_file(dir.path() / "two.json"));
  const json& f = doc["files"][0];
  EXPECT_EQ(f["status"], "fitted");
  EXPECT_EQ(f["dof"], 0);
  EXPECT_EQ(f["verdict"], "not_tested");
  // The curve through both points: Vmax S / (Km + S) = 76 at 0.02 and 97 at 0.06, by hand
  // Km = 0.02 * 0.06 * (97 - 76) / (0.06 * 76 - 0.02 * 97), Vmax = 76 (Km + 0.02) / 0.02.
  const double km = 0.02 * 0.06 * (97.0 - 76.0) / (0.06 * 76.0 - 0.02 * 97.0);
  EXPECT_NEAR(f["parameters"][0]["value"].get<double>(), km, 1e-6 * km);
  EXPECT_NEAR(f["parameters"][1]["value"].get<double>(), 76.0 * (km + 0.02) / 0.02, 1e-3);
  for (const json& p : f["parameters"]) {
    for (const char* key : {"standard_error", "ci95_low", "ci95_high", "profile_lower"}) {
      EXPECT_TRUE(p[key].is_null()) << key;
    }
  }
  EXPECT_TRUE(f["correlation"].is_null());
  EXPECT_TRUE(f["statistics"]["standard_error"].is_null());
  EXPECT_TRUE(f["statistics"]["aicc"].is_null());
  EXPECT_EQ(f["statistics"]["r_squared"], 1.0);
  EXPECT_FALSE(f["profile"]["computed"].get<bool>());
  // Two equal points have no spread: R-squared is not defined either.
  EXPECT_TRUE(doc["files"][1]["statistics"]["r_squared"].is_null());

  // The summary gives the values and leaves the standard errors empty.
  const std::vector<std::string> rows = testing::split_lines(read_file(dir.path() / "two.csv"));
  ASSERT_GE(rows.size(), 2U);
  EXPECT_EQ(rows[0].rfind("file,group,status,p1_name,p1,p1_se,p2_name,p2,p2_se,", 0), 0U);
  std::vector<std::string> cells;
  std::istringstream row(rows[1]);
  for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
  ASSERT_GE(cells.size(), 9U) << rows[1];
  EXPECT_EQ(cells[3], "Km");
  EXPECT_FALSE(cells[4].empty());
  EXPECT_EQ(cells[5], "") << rows[1];
  EXPECT_EQ(cells[8], "") << rows[1];

  const std::string phrase = "not estimable (no degrees of freedom)";
  for (const std::string& line : std::vector<std::string>{
           " Correlation MATRIX: " + phrase, "   P(2) = 0.112550E+03 +/- " + phrase,
           "   R-squared:   1.000000", "   Standard error:  " + phrase,
           "   Corrected AIC:  " + phrase, "   R-squared:  " + phrase,
           " Verdict: not tested (no degrees of freedom); "}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(BatchVerdict, TheSummaryLeavesStandardErrorsWithoutDegreesOfFreedomBlank) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("g.csv", "g,S,v\na,0.02,76\na,0.06,97\nb,0.02,76\nb,0.06,97\nb,0.2,140\nc,0.2,140\n");
  const CommandResult r =
      run_batch_exe({"--model", "1", "--group", "g", "--x1", "S", "--y", "v", "--start", "0.1,200",
                     "--lower", "0.001,1", "--upper", "10,1000", "g.csv"},
                    dir.path());
  // Group c, one point for two parameters, is refused; a has as many points as parameters.
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = testing::split_lines(r.out);
  const auto row = [&](const std::string& group) {
    for (const std::string& line : lines) {
      if (line.rfind(" " + group + "      ", 0) == 0) return line;
    }
    return std::string();
  };
  // Value, 14 blanks where the standard error would stand, value, 14 blanks, R-squared.
  EXPECT_NE(row("a").find("E-02" + std::string(16, ' ') + "0."), std::string::npos) << r.out;
  EXPECT_NE(row("a").find("E+03" + std::string(17, ' ') + "1.000000"), std::string::npos) << r.out;
  EXPECT_NE(row("b").find("E+03  0."), std::string::npos) << r.out;
  EXPECT_NE(row("c").find("not fitted: 1 data point for 2 free parameters"), std::string::npos)
      << r.out;
}

// ---- Comparisons between optima ---------------------------------------------------------------

TEST(BatchVerdict, TheWeightedInhibitionComparisonTestsTheUncompetitiveOptimum) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("noncompetitive.dat", read_file(RIVO_EXAMPLES_DIR "/noncompetitive.dat"));
  const CommandResult r = run_batch_exe(
      {"--weight", "relative", "--compare", "--json", "c.json", "noncompetitive.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json c = json::parse(read_file(dir.path() / "c.json"))["files"][0]["comparison"];
  // The uncompetitive model's bounded optimum, by R's nls (port) and SciPy: SSR 4.554905 with
  // Km on its upper bound 1000, Vmax 0.3151, Ki 25.95.
  json uncompetitive;
  for (const json& m : c["models"]) {
    EXPECT_EQ(m["verdict"], "at_optimum") << m["model"];
    EXPECT_TRUE(m["comparable"].get<bool>()) << m["model"];
    if (m["model"] == 5) uncompetitive = m;
  }
  ASSERT_FALSE(uncompetitive.is_null());
  EXPECT_NEAR(uncompetitive["ssr"].get<double>(), 4.554905, 5e-7);
  EXPECT_EQ(uncompetitive["parameters"][0]["value"], 1000.0);
  EXPECT_NEAR(uncompetitive["parameters"][1]["value"].get<double>(), 0.3151, 5e-5);
  EXPECT_NEAR(uncompetitive["parameters"][2]["value"].get<double>(), 25.95, 5e-3);
  EXPECT_EQ(uncompetitive["held_at_bounds"], json::array({1}));
  // 5 in 6: F(1, 31) = 173.554, p = 3.05e-14.
  const json& t = c["f_tests"][2];
  ASSERT_EQ(t["simpler"], 5);
  EXPECT_TRUE(t["comparable"].get<bool>());
  EXPECT_NEAR(t["f"].get<double>(), 173.554, 5e-4);
  EXPECT_NEAR(t["p"].get<double>(), 3.05e-14, 0.005e-14);
  EXPECT_NE(r.out.find("   5 in 6:  F(1, 31) =     173.5544   p =  0.3053E-13\n"),
            std::string::npos)
      << r.out;
}

// An independent profile of the weighted uncompetitive fit: with Km or Ki held, Vmax g, g = S / (Km
// + S (1 + I/Ki)), is linear in Vmax (the best one within its bounds in closed form), and the
// other of Km and Ki is found on a logarithmic grid within its bounds, then by golden-section
// search between the grid's neighbours.
class UncompetitiveProfile {
 public:
  explicit UncompetitiveProfile(const std::string& file) {
    std::istringstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (n < 5) continue;
      std::istringstream row(line);
      double s = 0.0, i = 0.0, y = 0.0;
      if (!(row >> s >> i >> y)) break;
      s_.push_back(s);
      i_.push_back(i);
      y_.push_back(y);
    }
  }
  [[nodiscard]] std::size_t points() const { return s_.size(); }
  // The least weighted sum of squares (weights 1/y^2) with Km and Ki given, Vmax within bounds.
  [[nodiscard]] double ssr(double km, double ki) const {
    double yg = 0.0, gg = 0.0;
    for (std::size_t k = 0; k < s_.size(); ++k) {
      const double g = s_[k] / (km + s_[k] * (1.0 + i_[k] / ki));
      const double w = 1.0 / (y_[k] * y_[k]);
      yg += w * y_[k] * g;
      gg += w * g * g;
    }
    const double vmax = std::clamp(yg / gg, low, high);
    double sum = 0.0;
    for (std::size_t k = 0; k < s_.size(); ++k) {
      const double e = y_[k] - vmax * s_[k] / (km + s_[k] * (1.0 + i_[k] / ki));
      sum += e * e / (y_[k] * y_[k]);
    }
    return sum;
  }
  template <class F>
  [[nodiscard]] static double least(F f) {
    constexpr int grid = 300;
    const double a = std::log(low), b = std::log(high);
    int best = 0;
    double best_value = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= grid; ++k) {
      const double v = f(std::exp(a + (b - a) * k / grid));
      if (v < best_value) {
        best_value = v;
        best = k;
      }
    }
    double lo = a + (b - a) * std::max(best - 1, 0) / grid;
    double hi = a + (b - a) * std::min(best + 1, grid) / grid;
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 100; ++i) {
      const double c = hi - r * (hi - lo), d = lo + r * (hi - lo);
      if (f(std::exp(c)) < f(std::exp(d))) {
        hi = d;
      } else {
        lo = c;
      }
    }
    return std::min(best_value, f(std::exp(0.5 * (lo + hi))));
  }
  // Where `profile` (of the held value) reaches `threshold`, between `inside` and `outside`.
  template <class F>
  [[nodiscard]] static double crossing(F profile, double threshold, double inside, double outside) {
    for (int i = 0; i < 80; ++i) {
      const double m = std::sqrt(inside * outside);
      (profile(m) >= threshold ? outside : inside) = m;
    }
    return std::sqrt(inside * outside);
  }
  static constexpr double low = 0.1;  // the file's bounds of every parameter
  static constexpr double high = 1000.0;

 private:
  std::vector<double> s_, i_, y_;
};

TEST(BatchVerdict, TheWeightedUncompetitiveOptimumIsProfiledAgainstAnIndependentProfile) {
  REQUIRE_EXE();
  TempDir dir;
  const std::string file = read_file(RIVO_EXAMPLES_DIR "/noncompetitive.dat");
  dir.write("noncompetitive.dat", file);
  const CommandResult r = run_batch_exe(
      {"--weight", "relative", "--compare", "--profile", "--json", "c.json", "noncompetitive.dat"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json c = json::parse(read_file(dir.path() / "c.json"))["files"][0]["comparison"];
  json uncompetitive;
  for (const json& m : c["models"]) {
    if (m["model"] == 5) uncompetitive = m;
  }
  ASSERT_FALSE(uncompetitive.is_null());
  ASSERT_TRUE(uncompetitive["profile"]["computed"].get<bool>());

  const UncompetitiveProfile data(file);
  const int dof = static_cast<int>(data.points()) - 3;
  using P = UncompetitiveProfile;
  const auto with_km = [&](double km) {
    return P::least([&](double ki) { return data.ssr(km, ki); });
  };
  const auto with_ki = [&](double ki) {
    return P::least([&](double km) { return data.ssr(km, ki); });
  };
  // Km is on its upper bound at the optimum.
  const double ssr = with_km(P::high);
  EXPECT_NEAR(uncompetitive["profile"]["ssr"].get<double>(), ssr, 1e-8 * ssr);
  const double threshold = ssr * (1.0 + testing::f95_one(dof) / dof);
  const double ki = uncompetitive["parameters"][2]["value"];
  struct Side {
    std::size_t parameter;
    const char* key;
    double expected;
  };
  for (const Side& side :
       {Side{0, "profile_lower", P::crossing(with_km, threshold, P::high, 100.0)},
        Side{2, "profile_lower", P::crossing(with_ki, threshold, ki, 1.0)},
        Side{2, "profile_upper", P::crossing(with_ki, threshold, ki, 500.0)}}) {
    const json& p = uncompetitive["parameters"][side.parameter];
    SCOPED_TRACE(std::string(p["name"]) + " " + side.key);
    ASSERT_TRUE(p[side.key].is_number()) << p;
    EXPECT_NEAR(p[side.key].get<double>(), side.expected, 1e-5 * side.expected);
  }
  // Km's lower limit is about 533.0 from the optimum, not the 388.5 that the sum of squares of the
  // fit creeping along Km's bound (4.8961) would give; its upper side is open at the bound.
  EXPECT_NEAR(uncompetitive["parameters"][0]["profile_lower"].get<double>(), 533.0, 0.05);
  EXPECT_EQ(uncompetitive["parameters"][0]["profile_upper_end"], "bound");
}

TEST(BatchVerdict, AFitNotAtItsOptimumIsNeitherRankedNorTestedNorProfiled) {
  REQUIRE_EXE();
  TempDir dir;
  // The mixed model's own fit creeps along Ki1's upper bound and stops short of its optimum
  // (kept with --exact-method).
  dir.write("inhibition_mixed.dat", read_file(RIVO_EXAMPLES_DIR "/inhibition_mixed.dat"));
  const CommandResult r = run_batch_exe(
      {"--exact-method", "--profile", "--json", "m.json", "inhibition_mixed.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(read_file(dir.path() / "m.json"))["files"][0];
  EXPECT_EQ(f["verdict"], "not_at_optimum");
  EXPECT_FALSE(f["profile"]["computed"].get<bool>());
  EXPECT_EQ(f["profile"]["message"], "the fit did not reach its optimum (not at the optimum)");
  for (const json& p : f["parameters"]) {
    EXPECT_TRUE(p["profile_lower"].is_null());
    EXPECT_EQ(p["profile_lower_end"], "fit_not_at_optimum");
  }
  EXPECT_NE(r.out.find("   not computed: the fit did not reach its optimum (not at the optimum)\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace rivo
