// The built batch executable on the shipped examples: its JSON equals what the interactive
// program prints for the same file, its text holds the interactive report blocks verbatim, the
// comparison ranks by AICc with an F test checked by an independent integration, and refused
// files and bad usage give their exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::block_after;
using testing::CommandResult;
using testing::example;
using testing::expect_printed;
using testing::fields;
using testing::occurrences;
using testing::read_file;
using testing::run_batch_exe;
using testing::split_lines;
using testing::TempDir;
using testing::value_after;

[[nodiscard]] json read_json(const std::filesystem::path& file) {
  return json::parse(read_file(file));
}

// ---- The JSON document against the interactive program's screen ---------------------------

class SameNumbersAsInteractive : public ::testing::TestWithParam<std::string> {};

TEST_P(SameNumbersAsInteractive, JsonEqualsThePrintedValues) {
  REQUIRE_EXE();
  const std::string name = GetParam();
  TempDir dir;
  dir.write(name, example(name));
  const std::string screen = testing::run_interactive(dir.path());
  const std::vector<std::string> lines = split_lines(screen);

  // The iteration's own end, as the interactive program prints it (a fit it leaves short of the
  // optimum would otherwise be continued, and the JSON would hold the optimum's figures).
  const CommandResult r =
      run_batch_exe({"--exact-method", "--json", "result.json", name}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = read_json(dir.path() / "result.json");
  ASSERT_EQ(doc["files"].size(), 1u);
  const json& f = doc["files"][0];
  ASSERT_EQ(f["status"], "fitted");
  EXPECT_EQ(f["file"], name);

  // Set-up report: model, equation, bounds, counts.
  const int model = f["model"];
  EXPECT_NE(screen.find("You selected to fit model #" + std::string(model < 10 ? " " : "") +
                        std::to_string(model) + " to the data."),
            std::string::npos);
  EXPECT_NE(screen.find("\n " + f["model_name"].get<std::string>() + "\n"), std::string::npos);
  EXPECT_EQ(" Model: " + f["equation"].get<std::string>(),
            *std::find_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind(" Model: ", 0) == 0; }));
  const std::vector<std::string> bounds = block_after(lines, " Model lower and upper bounds:");
  ASSERT_EQ(bounds.size(), 2u);
  const int np = f["np"];
  for (int j = 0; j < np; ++j) {
    expect_printed(f["lower"][j], fields(bounds[0]).at(j), "lower bound");
    expect_printed(f["upper"][j], fields(bounds[1]).at(j), "upper bound");
  }
  EXPECT_EQ(std::to_string(f["ndata"].get<int>()), value_after(lines, " Data points:"));
  EXPECT_EQ(f["dof"], f["ndata"].get<int>() - f["np"].get<int>());
  const std::regex parameters_line(R"( Parameters:\s+(\d+))");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(screen, m, parameters_line));
  EXPECT_EQ(std::stoi(m[1]), np);

  // Iteration log and end message.
  int last_iter = -1;
  for (const std::string& l : lines) {
    if (l.rfind("Iter ", 0) == 0) last_iter = std::stoi(l.substr(5, 4));
  }
  const json& it = f["iteration"];
  EXPECT_EQ(it["iterations"], last_iter);
  EXPECT_NE(screen.find("\n " + it["end_message"].get<std::string>() + "\n"), std::string::npos);
  if (!it["stop_message"].is_null()) {
    EXPECT_NE(screen.find(" " + it["stop_message"].get<std::string>() + "\n"), std::string::npos);
  }
  EXPECT_EQ(it["end_reason"] == "converged", it["end_message"] == "Convergence achieved!");

  // Correlation matrix (lower triangle as printed).
  const std::vector<std::string> corr = block_after(lines, " Correlation MATRIX:");
  if (f["correlation"].is_null()) {
    EXPECT_TRUE(corr.empty());
  } else {
    ASSERT_EQ(corr.size(), static_cast<std::size_t>(np));
    for (int i = 0; i < np; ++i) {
      const std::vector<std::string> row = fields(corr[static_cast<std::size_t>(i)]);
      ASSERT_EQ(row.size(), static_cast<std::size_t>(i + 2));
      for (int j = 0; j <= i; ++j) {
        expect_printed(f["correlation"][i][j], row[static_cast<std::size_t>(j + 1)], "correlation");
      }
    }
  }

  // Final parameter lines.
  const std::vector<std::string> final_lines =
      block_after(lines, " Final parameters, standard errors, and 95% CL:");
  ASSERT_EQ(final_lines.size(), static_cast<std::size_t>(np));
  const std::regex final_line(R"(P\((\d)\) = (\S+) \+/- (\S+)\s+\[([^,]+), ([^\]]+)\])");
  for (int j = 0; j < np; ++j) {
    ASSERT_TRUE(std::regex_search(final_lines[static_cast<std::size_t>(j)], m, final_line))
        << final_lines[static_cast<std::size_t>(j)];
    const json& p = f["parameters"][j];
    EXPECT_EQ(p["index"], std::stoi(m[1]));
    const std::vector<std::string> names{"Km", "IC50", "Vmax", "n", "Ki", "Ki1", "Ki2"};
    EXPECT_NE(std::find(names.begin(), names.end(), p["name"].get<std::string>()), names.end())
        << p["name"];
    expect_printed(p["value"], m[2], "parameter");
    expect_printed(p["standard_error"], m[3], "standard error");
    expect_printed(p["ci95_low"], m[4], "lower limit");
    expect_printed(p["ci95_high"], m[5], "upper limit");
  }

  // Statistics.
  const json& s = f["statistics"];
  expect_printed(s["r_squared"], value_after(lines, "   R-squared:"), "R-squared");
  expect_printed(s["standard_error"], value_after(lines, "   Standard error:"), "SE");
  expect_printed(s["ssr"], value_after(lines, "   Sum of squares:"), "SSR");
  expect_printed(s["aicc"], value_after(lines, "   Corrected AIC:"), "AICc");

  // The comparison table, point by point in the printed (sorted) order.
  std::vector<std::string> table = block_after(lines, " Data comparison:");
  ASSERT_FALSE(table.empty());
  table.erase(table.begin());  // the column heading
  ASSERT_EQ(table.size(), f["points"].size());
  ASSERT_EQ(f["points"].size(), static_cast<std::size_t>(f["ndata"].get<int>()));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::vector<std::string> row = fields(table[i]);
    ASSERT_EQ(row.size(), 4u);
    const json& p = f["points"][i];
    expect_printed(p["x1"], row[0], "X1");
    expect_printed(p["y_obs"], row[1], "Y_obs");
    expect_printed(p["y_calc"], row[2], "Y_calc");
    expect_printed(p["residual"], row[3], "residual");
    EXPECT_EQ(p.contains("x2"), f["nx"] == 2);
  }

  // The text of the batch run holds the interactive report blocks unchanged, from the set-up
  // report after the confirmation to the plot's legend.
  const std::string question = "Is this correct [Y] or [N] to reselect: ";
  const auto from = screen.find(question) + question.size();
  const auto to = screen.find("\nPress <enter> to quit: ");
  ASSERT_LT(from, to);
  const std::string reports = screen.substr(from, to - from);
  EXPECT_NE(r.out.find(reports), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Press <enter>"), std::string::npos);
  EXPECT_EQ(r.out.find("Is this correct"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ShippedExamples, SameNumbersAsInteractive,
                         ::testing::ValuesIn(testing::shipped_examples),
                         [](const auto& param_info) {
                           std::string n = param_info.param;
                           n = n.substr(0, n.find('.'));
                           return n;
                         });

// The puromycin data with [S] in M (ppm x 10^-6) and rates times 10^-9.
constexpr const char* puromycin_in_molar = R"(1
0.1E-6 200.0E-9
0.001E-6 1.0E-9
10.0E-6 1000.0E-9
0.02E-6 76E-9
0.02E-6 47E-9
0.06E-6 97E-9
0.06E-6 107E-9
0.11E-6 123E-9
0.11E-6 139E-9
0.22E-6 159E-9
0.22E-6 152E-9
0.56E-6 191E-9
0.56E-6 201E-9
1.10E-6 207E-9
1.10E-6 200E-9
)";

TEST(BatchJson, RescaledColumnsAreNamedAndEveryNumberIsInTheFilesUnits) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("molar.dat", puromycin_in_molar);
  dir.write("puromycin.dat", example("puromycin.dat"));
  const CommandResult r =
      run_batch_exe({"--json", "-", "--compare", "molar.dat", "puromycin.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  const json& molar = doc["files"][0];
  // rms [S] = 0.5145E-6 = 0.540 * 2^-20, rms rate = 150.4E-9 = 0.631 * 2^-22.
  EXPECT_EQ(molar["rescaled"], (json{{"x1", 20}, {"x2", 0}, {"y", 22}}));
  EXPECT_EQ(doc["files"][1]["rescaled"], (json{{"x1", 0}, {"x2", 0}, {"y", 0}}));
  for (const json& m : molar["comparison"]["models"]) EXPECT_EQ(m["rescaled"], molar["rescaled"]);

  const std::vector<std::string> lines = split_lines(r.err);
  const std::vector<std::string> final_lines =
      block_after(lines, " Final parameters, standard errors, and 95% CL:");
  ASSERT_GE(final_lines.size(), 2u);
  const std::regex final_line(R"(P\((\d)\) = (\S+) \+/- (\S+)\s+\[([^,]+), ([^\]]+)\])");
  for (std::size_t j = 0; j < 2; ++j) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(final_lines[j], m, final_line)) << final_lines[j];
    const json& p = molar["parameters"][j];
    expect_printed(p["value"], m[2], "parameter");
    expect_printed(p["standard_error"], m[3], "standard error");
    expect_printed(p["ci95_low"], m[4], "lower limit");
    expect_printed(p["ci95_high"], m[5], "upper limit");
  }
  EXPECT_EQ(final_lines[0].substr(0, 36), "   P(1) = 0.641213E-07 +/- 0.828095E");
  expect_printed(molar["statistics"]["ssr"], value_after(lines, "   Sum of squares:"), "SSR");
  // The residuals are those of the file's own rates.
  const json& first = molar["points"][0];
  EXPECT_DOUBLE_EQ(first["residual"].get<double>(),
                   first["y_obs"].get<double>() - first["y_calc"].get<double>());
  EXPECT_LT(std::abs(first["residual"].get<double>()), 1e-7);
}

TEST(BatchJson, NumbersRoundTripInFullPrecision) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("puromycin.dat", example("puromycin.dat"));
  const CommandResult r = run_batch_exe({"--json", "-", "puromycin.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Shortest round-trip texts have up to 17 significant digits; the parameters of a fit are
  // not short decimals.
  const std::regex long_number(R"("value": -?\d\.?\d{12,})");
  EXPECT_TRUE(std::regex_search(r.out, long_number)) << r.out.substr(0, 2000);
  const json doc = json::parse(r.out);
  const double x = doc["files"][0]["points"][0]["x1"];
  EXPECT_EQ(x, 0.02);  // read back to the same double as the data file's text
}

// ---- Standard output holds only the document with --json - ---------------------------------

TEST(BatchJson, DashWritesOnlyTheDocumentToStandardOutput) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("noncompetitive.dat", example("noncompetitive.dat"));
  const CommandResult r = run_batch_exe({"--json", "-", "noncompetitive.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);  // throws on anything but one JSON document
  EXPECT_EQ(doc["program"], "rivolantrex-batch");
  EXPECT_EQ(doc["files"][0]["ndata"], 35);
  EXPECT_NE(r.err.find(" Statistics:"), std::string::npos);
  EXPECT_NE(r.err.find("Data comparison:"), std::string::npos);
}

// The JSON document, a plot and the summary have the same bytes on standard output as in their
// files, LF line ends included, on every system.
TEST(BatchJson, DocumentOnStandardOutputHasTheBytesOfItsFile) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("puromycin.dat", example("puromycin.dat"));
  for (const std::string option : {"--json", "--svg", "--summary-csv"}) {
    const CommandResult to_file = run_batch_exe({option, "doc.out", "puromycin.dat"}, dir.path());
    ASSERT_EQ(to_file.status, 0) << option << to_file.err;
    const std::string file = read_file(dir.path() / "doc.out");
    const CommandResult to_stdout = run_batch_exe({option, "-", "puromycin.dat"}, dir.path());
    ASSERT_EQ(to_stdout.status, 0) << option << to_stdout.err;
    EXPECT_FALSE(file.empty()) << option;
    EXPECT_EQ(to_stdout.out, file) << option;
    EXPECT_EQ(file.find('\r'), std::string::npos) << option;
  }
}

// ---- Trust flags ----------------------------------------------------------------------------

TEST(BatchJson, TrustFlagsOfTheMixedModelFit) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("inhibition_mixed.dat", example("inhibition_mixed.dat"));
  // The iteration's own end; the continuation's is checked below.
  const CommandResult r =
      run_batch_exe({"--exact-method", "--json", "-", "inhibition_mixed.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(r.out)["files"][0];
  // Ki1 runs to its upper bound 1000 (the data favour the uncompetitive limit).
  const double p3 = f["parameters"][2]["value"];
  ASSERT_GE(p3, 1000.0 - 0.01 * (1000.0 - 0.1));
  bool flagged = false;
  for (const json& flag : f["trust_flags"]) {
    if (flag["kind"] == "at_bound" && flag["parameters"][0] == "Ki1") {
      EXPECT_EQ(flag["indices"][0], 3);
      flagged = true;
      EXPECT_EQ(flag["bound"], "upper");
      EXPECT_EQ(flag["message"], "at bound: standard error not meaningful");
    }
  }
  EXPECT_TRUE(flagged) << f["trust_flags"];
  // Stalled along that bound with an SSR above the uncompetitive model's: not at the optimum.
  EXPECT_FALSE(f["optimum"].get<bool>());
  EXPECT_EQ(f["trust_flags"].back()["kind"], "not_at_optimum");
  EXPECT_FALSE(f.contains("continued"));

  // Continued to the optimum along that bound: Ki1 still on it, the verdict at the optimum, the
  // iteration's own end kept beside it.
  const CommandResult c = run_batch_exe({"--json", "-", "inhibition_mixed.dat"}, dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  const json g = json::parse(c.out)["files"][0];
  EXPECT_EQ(g["continued"], true);
  EXPECT_TRUE(g["optimum"].get<bool>());
  EXPECT_EQ(g["trust_flags"].back()["kind"], "at_bound");
  EXPECT_GE(g["parameters"][2]["value"].get<double>(), 1000.0 - 0.01 * (1000.0 - 0.1));
  EXPECT_EQ(g["specified_method"]["optimum"], false);
  EXPECT_LT(g["statistics"]["ssr"].get<double>(), f["statistics"]["ssr"].get<double>());
}

TEST(BatchJson, OnePointForTwoParametersIsFittedButFlagged) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("one.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.5 150\n");
  const CommandResult r = run_batch_exe({"--json", "-", "one.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json f = json::parse(r.out)["files"][0];
  EXPECT_EQ(f["dof"], -1);
  bool flagged = false;
  for (const json& flag : f["trust_flags"]) {
    if (flag["kind"] == "no_degrees_of_freedom") {
      flagged = true;
      EXPECT_EQ(flag["dof"], -1);
    }
  }
  EXPECT_TRUE(flagged) << f["trust_flags"];
}

// ---- Comparison ----------------------------------------------------------------------------

TEST(BatchCompare, InhibitionRankingFollowsAiccAndMatchesTheSingleFits) {
  REQUIRE_EXE();
  TempDir dir;
  const std::vector<std::string> files{"inhibition_competitive.dat",
                                       "inhibition_noncompetitive.dat",
                                       "inhibition_uncompetitive.dat", "inhibition_mixed.dat"};
  for (const std::string& name : files) dir.write(name, example(name));
  std::vector<std::string> args{"--compare", "--json", "out.json"};
  args.insert(args.end(), files.begin(), files.end());
  const CommandResult r = run_batch_exe(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = read_json(dir.path() / "out.json");
  ASSERT_EQ(doc["files"].size(), 4u);

  // The single fit of each model, by model number: the shipped files carry exactly the start
  // values and bounds the comparison rule gives.
  std::map<int, json> single;
  for (const json& f : doc["files"]) single[f["model"].get<int>()] = f;
  const json& cmp = doc["files"][0]["comparison"];
  ASSERT_EQ(cmp["models"].size(), 4u);
  std::vector<int> order;
  double previous = -std::numeric_limits<double>::infinity();
  double total = 0.0;
  const double best = cmp["models"][0]["aicc"];
  for (std::size_t k = 0; k < 4; ++k) {
    const json& m = cmp["models"][k];
    EXPECT_EQ(m["rank"], static_cast<int>(k) + 1);
    const double aicc = m["aicc"];
    EXPECT_LE(previous, aicc);
    previous = aicc;
    EXPECT_EQ(m["delta_aicc"].get<double>(), aicc - best);
    total += m["weight"].get<double>();
    const int model = m["model"];
    order.push_back(model);
    ASSERT_TRUE(single.count(model));
    if (m["start_from"] == "own") {
      EXPECT_EQ(m["ssr"], single[model]["statistics"]["ssr"]) << model;
      EXPECT_EQ(m["aicc"], single[model]["statistics"]["aicc"]) << model;
      EXPECT_EQ(m["start"], single[model]["start"]) << model;
    } else {
      // The mixed model also started at a nested model's optimum; that fit reaches the optimum
      // of the single fit, whose iteration stopped short and which the continuation took there.
      EXPECT_EQ(model, 6);
      const double own_ssr = single[model]["statistics"]["ssr"].get<double>();
      EXPECT_NEAR(m["ssr"].get<double>(), own_ssr, 1e-6 * own_ssr);
    }
    EXPECT_EQ(m["lower"], single[model]["lower"]) << model;
    EXPECT_EQ(m["upper"], single[model]["upper"]) << model;
  }
  EXPECT_NEAR(total, 1.0, 1e-12);
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{3, 4, 5, 6}));
  // The other files' rankings are the same.
  for (std::size_t i = 1; i < 4; ++i) {
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(doc["files"][i]["comparison"]["models"][k]["model"], order[k]);
    }
  }
  // Tests of the nested pairs 3 in 6, 4 in 6 and 5 in 6: an F value only where the general
  // fit is at least as good as the nested one, so never a negative F.
  const json& tests = cmp["f_tests"];
  ASSERT_EQ(tests.size(), 3u);
  EXPECT_EQ(tests[0]["simpler"], 3);
  EXPECT_EQ(tests[1]["simpler"], 4);
  EXPECT_EQ(tests[2]["simpler"], 5);
  for (const json& t : tests) {
    EXPECT_EQ(t["general"], 6);
    EXPECT_EQ(t["df1"], 1);
    EXPECT_EQ(t["df2"], 72 - 4);
    const double ssr_simpler = single[t["simpler"].get<int>()]["statistics"]["ssr"];
    const double ssr_general =
        cmp["models"][std::find(order.begin(), order.end(), 6) - order.begin()]["ssr"];
    EXPECT_EQ(t["comparable"].get<bool>(), ssr_general <= ssr_simpler);
    if (t["comparable"].get<bool>()) {
      EXPECT_GE(t["f"].get<double>(), 0.0);
    } else {
      EXPECT_TRUE(t["f"].is_null());
      EXPECT_NE(r.out.find("   " + std::to_string(t["simpler"].get<int>()) +
                           " in 6:  not comparable: the general fit did not reach the nested "
                           "optimum"),
                std::string::npos);
    }
  }
  EXPECT_EQ(r.out.find("= -"), std::string::npos) << "a negative F";

  // The printed table lists the models in the same order.
  const auto table = r.out.find("Model comparison of inhibition_competitive.dat");
  ASSERT_NE(table, std::string::npos);
  std::size_t at = table;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string row = "    " + std::to_string(k + 1) + "  " + std::to_string(order[k]) +
                            "  " + single[order[k]]["model_name"].get<std::string>();
    const auto found = r.out.find(row, at);
    ASSERT_NE(found, std::string::npos) << row;
    at = found;
  }
}

// P(F(1, n) > f) as the two-sided tail of Student's t at sqrt(f), by Simpson's rule on
// t = t0 / u, 0 < u <= 1.
[[nodiscard]] double t_test_p(double f, int n) {
  const double t0 = std::sqrt(f);
  const double nu = n;
  const double c =
      std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * std::numbers::pi);
  const auto g = [&](double u) {
    if (u == 0.0) return 0.0;
    const double t = t0 / u;
    return c * std::pow(1.0 + t * t / nu, -(nu + 1) / 2) * t0 / (u * u);
  };
  const int steps = 20000;
  const double h = 1.0 / steps;
  double sum = g(0.0) + g(1.0);
  for (int k = 1; k < steps; ++k) sum += (k % 2 == 1 ? 4.0 : 2.0) * g(k * h);
  return 2.0 * sum * h / 3.0;
}

TEST(BatchCompare, PuromycinFTestOfMichaelisMentenAgainstHill) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("puromycin.dat", example("puromycin.dat"));
  dir.write("puromycin_hill.dat", example("puromycin_hill.dat"));
  const CommandResult r = run_batch_exe(
      {"--compare", "--json", "out.json", "puromycin.dat", "puromycin_hill.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = read_json(dir.path() / "out.json");
  const json& mm = doc["files"][0];
  const json& hill = doc["files"][1];
  ASSERT_EQ(mm["model"], 1);
  ASSERT_EQ(hill["model"], 2);
  const json& tests = mm["comparison"]["f_tests"];
  ASSERT_EQ(tests.size(), 1u);
  const json& t = tests[0];
  EXPECT_EQ(t["simpler"], 1);
  EXPECT_EQ(t["general"], 2);
  EXPECT_EQ(t["df1"], 1);
  EXPECT_EQ(t["df2"], 9);
  // F from the two separate fits' sums of squares (the Hill model of the comparison may be the
  // fit started at the Michaelis-Menten optimum, which agrees to many digits).
  const double ssr1 = mm["statistics"]["ssr"];
  const double ssr2 = hill["statistics"]["ssr"];
  const double f = ((ssr1 - ssr2) / (10 - 9)) / (ssr2 / 9);
  EXPECT_NEAR(t["f"].get<double>(), f, 1e-9 * f);
  EXPECT_NEAR(t["f"].get<double>(), 4.285, 5e-4);
  EXPECT_NEAR(t["p"].get<double>(), 0.068, 1e-3);
  EXPECT_NEAR(t["p"].get<double>(), t_test_p(t["f"].get<double>(), 9), 1e-9);
  // The hill file's own comparison gives the same test.
  EXPECT_EQ(hill["comparison"]["f_tests"][0]["f"], t["f"]);
  // The Hill model from the rule: P3 starts at 1 within 0.1 ... 10.
  const json& models = mm["comparison"]["models"];
  // Or from the Michaelis-Menten optimum with n = 1, which is the Michaelis-Menten model.
  for (const json& m : models) {
    if (m["model"] == 2) {
      if (m["start_from"] == "own") {
        EXPECT_EQ(m["start"], (json{0.1, 200.0, 1.0}));
      } else {
        EXPECT_EQ(m["start_from"], 1);
        EXPECT_EQ(m["start"],
                  (json{mm["parameters"][0]["value"], mm["parameters"][1]["value"], 1.0}));
      }
      EXPECT_EQ(m["lower"], (json{0.001, 1.0, 0.1}));
      EXPECT_EQ(m["upper"], (json{10.0, 1000.0, 10.0}));
    }
  }
  EXPECT_NE(r.out.find("   1 in 2:  F(1, 9) =       4.2850   p =  0.06836"), std::string::npos)
      << r.out;
}

// ---- SVG -------------------------------------------------------------------------------------

TEST(BatchSvg, OnePlotPerFileWithOnePointPerDataRow) {
  REQUIRE_EXE();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  std::filesystem::create_directories(dir.path() / "plots");
  for (const std::string name : {"puromycin.dat", "inhibition_mixed.dat"}) {
    dir.write("data/" + name, example(name));
  }
  const CommandResult r = run_batch_exe({"--svg", "plots/fit.svg", "--json", "out.json",
                                         "data/puromycin.dat", "data/inhibition_mixed.dat"},
                                        dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = read_json(dir.path() / "out.json");
  const std::vector<std::pair<std::string, std::size_t>> expected{
      {"plots/fit-puromycin.svg", 1}, {"plots/fit-inhibition_mixed.svg", 6}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string svg = read_file(dir.path() / expected[i].first);
    ASSERT_FALSE(svg.empty()) << expected[i].first;
    EXPECT_EQ(doc["files"][i]["svg"], expected[i].first);
    const std::size_t ndata = doc["files"][i]["ndata"];
    EXPECT_EQ(occurrences(svg, "class=\"data-point\""), ndata);
    EXPECT_EQ(occurrences(svg, "class=\"residual-point\""), ndata);
    EXPECT_EQ(occurrences(svg, "class=\"fit-curve\""), expected[i].second);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
  }
  // A single data file writes the named file itself.
  const CommandResult one = run_batch_exe({"--svg", "one.svg", "data/puromycin.dat"}, dir.path());
  ASSERT_EQ(one.status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "one.svg"));
}

// ---- Refused files, unwritable outputs and bad usage ---------------------------------------

TEST(BatchStatus, RefusedFilesAreReportedAndTheRunGoesOn) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("good.dat", example("puromycin.dat"));
  dir.write("badvalue.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.5 abc\n");
  dir.write("norows.dat", "1\n0.1 200\n0.001 1\n10 1000\n\n");
  dir.write("model7.dat", "7\n0.1 200\n0.001 1\n10 1000\n0.02 76\n");
  dir.write("count.dat", "1\n0.1,200\n0.001 1\n10 1000\n0.02 76\n");
  std::string big = "1\n0.1 200\n0.001 1\n10 1000\n";
  for (int i = 1; i <= 1005; ++i) big += std::to_string(i) + " " + std::to_string(i) + "\n";
  dir.write("big.dat", big);
  const std::vector<std::string> files{"missing.dat", "badvalue.dat", "norows.dat", "model7.dat",
                                       "count.dat",   "big.dat",      "good.dat"};
  std::vector<std::string> args{"--json", "out.json"};
  args.insert(args.end(), files.begin(), files.end());
  const CommandResult r = run_batch_exe(args, dir.path());
  EXPECT_EQ(r.status, 1);
  const json doc = read_json(dir.path() / "out.json");
  ASSERT_EQ(doc["files"].size(), files.size());
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    EXPECT_EQ(doc["files"][i]["status"], "refused") << files[i];
    EXPECT_NE(r.err.find("rivolantrex-batch: " + files[i] + ": "), std::string::npos)
        << files[i] << "\n"
        << r.err;
  }
  EXPECT_EQ(doc["files"][6]["status"], "fitted");
  EXPECT_NE(r.out.find("No data file was found! STOP"), std::string::npos);
  const std::vector<std::string> kinds{"no_such_file",
                                       "bad_value",
                                       "no_data_rows",
                                       "model_out_of_range",
                                       "parameter_count_mismatch",
                                       "too_many_points"};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(doc["files"][i]["reason"]["kind"], kinds[i]) << files[i];
  }
  EXPECT_EQ(doc["files"][1]["reason"]["line"], 6);
  EXPECT_EQ(doc["files"][1]["reason"]["item"], 2);
  EXPECT_EQ(doc["files"][1]["reason"]["text"], "abc");
  EXPECT_NE(r.out.find("Data file model number error! Enter [1...6] in line 1 of data file"),
            std::string::npos);
  EXPECT_NE(r.out.find("Data file number of parameters is not consistent with chosen model!"),
            std::string::npos);
  EXPECT_NE(doc["files"][5]["reason"]["message"].get<std::string>().find(
                "more than 1004 data points (1005)"),
            std::string::npos);
  EXPECT_NE(r.err.find("6 of 7 files not fitted"), std::string::npos) << r.err;
  // The good file after all of them got its whole report.
  EXPECT_NE(r.out.find("Legend: o = observed"), std::string::npos);
}

TEST(BatchStatus, AllFittedIsZeroAndAnUnwritableOutputIsOne) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("a.dat", example("puromycin.dat"));
  EXPECT_EQ(run_batch_exe({"a.dat", "a.dat"}, dir.path()).status, 0);
  const CommandResult r = run_batch_exe({"--json", "no/such/dir/out.json", "a.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write the JSON document"), std::string::npos) << r.err;
  const CommandResult s = run_batch_exe({"--svg", "no/such/dir/p.svg", "a.dat"}, dir.path());
  EXPECT_EQ(s.status, 1);
  EXPECT_NE(s.err.find("cannot write the plot"), std::string::npos) << s.err;
}

// File names on the command line are UTF-8 in the program (Windows hands them over as UTF-16),
// so a name with non-ASCII characters is fitted and written back as given.
TEST(BatchStatus, NonAsciiFileAndOutputNames) {
  REQUIRE_EXE();
  TempDir dir;
  const std::string name =
      "\xc3\x84rger donn\xc3\xa9"
      "es.dat";
  dir.write(name, example("puromycin.dat"));
  const CommandResult r =
      run_batch_exe({"--json", "r\xc3\xa9sultat.json", "--svg", "\xc3\xa9.svg", name}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" DATA FILE PATH NAME: " + testing::folder_text(dir.path()) + name + "\n"),
            std::string::npos)
      << r.out;
  const json doc = read_json(dir.path() / std::u8string(u8"r\u00e9sultat.json"));
  EXPECT_EQ(doc["files"][0]["file"], name);
  EXPECT_EQ(doc["files"][0]["svg"], "\xc3\xa9.svg");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / std::u8string(u8"\u00e9.svg")));
}

TEST(BatchStatus, BadUsageIsTwo) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("a.dat", example("puromycin.dat"));
  const std::vector<std::vector<std::string>> cases{
      {}, {"--bogus", "a.dat"}, {"a.dat", "--json"}, {"--svg"}, {"--compare"}};
  for (const auto& args : cases) {
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

TEST(BatchStatus, HelpAndVersion) {
  REQUIRE_EXE();
  TempDir dir;
  const CommandResult help = run_batch_exe({"--help"}, dir.path());
  EXPECT_EQ(help.status, 0);
  for (const std::string word :
       {"Usage:", "FILE", "--json", "--svg", "--compare", "--version", "Exit status"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word << "\n" << help.out;
  }
  EXPECT_EQ(run_batch_exe({"-h"}, dir.path()).status, 0);
  const CommandResult version = run_batch_exe({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "rivolantrex-batch " RIVO_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace rivo
