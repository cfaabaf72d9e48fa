// The built batch executable's replicates test: on the shipped Puromycin file (duplicates at
// every concentration) its block, JSON entry and summary columns against a hand computation from
// the data and the fit's own sum of squares; nothing of it for data without replicated X values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::CommandResult;
using testing::run_batch_exe;
using testing::TempDir;

// Each pair of rates of examples/puromycin.dat about its mean: (a - b)^2 / 2, for pairs 29, 10,
// 16, 7, 10 and 7 apart.
constexpr double puromycin_pure_error = 1395.0 / 2.0;

[[nodiscard]] double upper_tail_f_4_6(double f) {
  // P(F(4, 6) > f) = I_x(3, 2) at x = 6 / (6 + 4 f) = 4 x^3 (1 - x) + x^4.
  const double x = 6.0 / (6.0 + 4.0 * f);
  return 4.0 * x * x * x * (1.0 - x) + x * x * x * x;
}

TEST(ReplicatesReport, PuromycinTextJsonAndSummary) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("puromycin.dat", testing::example("puromycin.dat"));
  const CommandResult r =
      run_batch_exe({"--json", "-", "--summary-csv", "s.csv", "puromycin.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json file = json::parse(r.out)["files"][0];
  const double ssr = file["statistics"]["ssr"].get<double>();
  EXPECT_NEAR(ssr, 1195.449, 1e-3);  // the published sum of squares
  const json& t = file["replicates"];
  EXPECT_EQ(t["groups"], 6);
  EXPECT_EQ(t["replicated"], 6);
  EXPECT_DOUBLE_EQ(t["pure_error_ss"].get<double>(), puromycin_pure_error);
  EXPECT_EQ(t["pure_error_df"], 6);
  EXPECT_EQ(t["lack_of_fit_df"], 4);
  const double f = ((ssr - puromycin_pure_error) / 4.0) / (puromycin_pure_error / 6.0);
  EXPECT_NEAR(t["f"].get<double>(), f, 1e-12 * f);
  EXPECT_NEAR(t["p"].get<double>(), upper_tail_f_4_6(f), 1e-12);
  EXPECT_TRUE(t["gap"].is_null());

  // The block follows the verdict and the flags.
  const std::string block =
      " Trust flags: none\n"
      "\n Replicates test (lack of fit against the scatter of 6 replicated X values):\n"
      "   pure error: SS 0.697500E+03 on 6 df; lack of fit: SS 0.497949E+03 on 4 df (6 "
      "distinct X values)\n"
      "   F(4, 6) =       1.0709   p =  0.44683\n";
  EXPECT_NE(r.err.find(block), std::string::npos) << r.err;

  const std::string csv = testing::read_file(dir.path() / "s.csv");
  EXPECT_NE(csv.find(",r_squared,lack_of_fit_f,lack_of_fit_p,optimum,"), std::string::npos) << csv;
}

TEST(ReplicatesReport, FixedParameterLeavesOneMoreLackOfFitDegree) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("puromycin.dat", testing::example("puromycin.dat"));
  const CommandResult r = run_batch_exe(
      {"--model", "1", "--fix", "Vmax=200", "--json", "-", "puromycin.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json file = json::parse(r.out)["files"][0];
  const double ssr = file["statistics"]["ssr"].get<double>();
  const json& t = file["replicates"];
  EXPECT_EQ(t["lack_of_fit_df"], 5);
  const double f = ((ssr - puromycin_pure_error) / 5.0) / (puromycin_pure_error / 6.0);
  EXPECT_NEAR(t["f"].get<double>(), f, 1e-12 * f);
}

TEST(ReplicatesReport, NoReplicatedXNoTest) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("misra1d_start1.dat", testing::example("misra1d_start1.dat"));
  const CommandResult r =
      run_batch_exe({"--json", "-", "--summary-csv", "s.csv", "misra1d_start1.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(json::parse(r.out)["files"][0].contains("replicates"));
  EXPECT_EQ(r.err.find("Replicates test"), std::string::npos);
  EXPECT_EQ(testing::read_file(dir.path() / "s.csv").find("lack_of_fit"), std::string::npos);
}

}  // namespace
}  // namespace rivo
