// The batch tool's --weight and --sd: the unweighted default is today's output to the byte, the
// weighted reports and documents agree with the weights they name, the SD column of data files
// and tables, the refusal of weights that cannot be used, and the comparison of weighted fits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_support.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::CommandResult;
using testing::example;
using testing::read_file;
using testing::run_batch_exe;
using testing::TempDir;

// Puromycin (treated), the header of examples/puromycin.dat, and each row's SD.
const std::string header = "1\n0.1 200.0\n0.001 1.0\n10.0 1000.0\n";
const std::vector<std::string> rows{"0.02 76",  "0.02 47",  "0.06 97",  "0.06 107",
                                    "0.11 123", "0.11 139", "0.22 159", "0.22 152",
                                    "0.56 191", "0.56 201", "1.10 207", "1.10 200"};
// Parallel to rows: sds[i] belongs to rows[i], so the two lists must keep the same length and
// order. Each value is finite and above 0, and the refusal tests spoil one entry of a copy.
const std::vector<std::string> sds{"4", "3", "5", "5", "6", "6", "8", "7", "9", "10", "11", "10"};

// Builds a whole model 1 file from the header and the rows, with extra[i] as a third value on row
// i. A row past the end of `extra` keeps just X and Y, so the default argument gives a file
// without SDs.
[[nodiscard]] std::string data_file(const std::vector<std::string>& extra = {}) {
  std::string text = header;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    text += rows[i];
    // An empty string adds just the blank, which leaves the line without a third value while the
    // later rows keep theirs.
    if (i < extra.size()) text += " " + extra[i];
    text += "\n";
  }
  return text;
}

// A double in a form that reads back to it.
[[nodiscard]] std::string shortest(double v) {
  // Seventeen significant digits bring any finite double back exactly. The longest such text, with
  // sign, point and a three-digit exponent, has 24 characters, so 32 hold it and the final null.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// Needs a run whose document went to standard output, that is one with "--json -"; other text
// there makes the parse throw. The count is checked with EXPECT because an ASSERT macro cannot be
// used in a function that returns a value. The entry is returned as a copy, so it outlives the
// parsed document.
[[nodiscard]] json only_entry(const CommandResult& r) {
  const json doc = json::parse(r.out);
  EXPECT_EQ(doc["files"].size(), 1U);
  return doc["files"][0];
}

// Runs each command twice, without the option and with --weight none, and compares exit status,
// both streams and the JSON document as text.
TEST(BatchWeights, NoneIsTodaysOutputToTheByte) {
  REQUIRE_EXE();
  TempDir dir;
  const std::vector<std::string>& examples = testing::shipped_examples;
  for (const std::string& name : examples) dir.write(name, example(name));
  const std::string recipe = std::string(RIVO_EXAMPLES_DIR) + "/recipes/substrate_inhibition.csv";
  const std::vector<std::string> equation{"--equation", "Y = P2*X1/(P1 + X1*(1 + X1/P3))",
                                          "--start",    "1,40,100",
                                          "--lower",    "0.01,1,1",
                                          "--upper",    "100,1000,10000",
                                          recipe};
  // Two runs for each example, plain and with --compare, and one of an equation on a table.
  std::vector<std::vector<std::string>> runs;
  for (const std::string& name : examples) {
    runs.push_back({"--json", "doc.json", name});
    runs.push_back({"--compare", "--json", "doc.json", name});
  }
  runs.push_back(equation);
  // The options go in front so that the recipe's path stays the last argument.
  runs.back().insert(runs.back().begin(), {"--json", "doc.json"});
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const CommandResult today = run_batch_exe(args, dir.path());
    // Both runs write the same doc.json, so the first document must be read before the second run
    // replaces it.
    const std::string today_json = read_file(dir.path() / "doc.json");
    std::vector<std::string> with = args;
    with.insert(with.begin(), {"--weight", "none"});
    const CommandResult none = run_batch_exe(with, dir.path());
    EXPECT_EQ(none.status, today.status);
    EXPECT_EQ(none.out, today.out);
    EXPECT_EQ(none.err, today.err);
    EXPECT_EQ(read_file(dir.path() / "doc.json"), today_json);
    // Equality alone would still hold if both runs wrote a new key, so the document is also
    // searched for the keys that belong to weighted fits: "weighting" here and "weight" in each
    // point below.
    EXPECT_EQ(today_json.find("\"weighting\""), std::string::npos);
    const json doc = json::parse(today_json);
    for (const json& entry : doc["files"]) {
      for (const json& point : entry["points"]) EXPECT_FALSE(point.contains("weight"));
    }
  }
}

// Recomputes the statistics from the points in the document, so the weights, residuals and sums it
// prints must agree with one another. The expected values come from the formulas, not from stored
// results.
TEST(BatchWeights, TheReportAndTheDocumentFollowTheWeights) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", data_file());
  const CommandResult r =
      run_batch_exe({"--weight", "relative", "--json", "-", "p.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The document takes standard output here, so the report is looked for on the error stream. The
  // text searched for runs on into the model's title, which fixes the place of the weighting line
  // directly above it.
  EXPECT_NE(r.err.find("\n WEIGHTING: relative, w = 1/Y^2; the sums of squares, R-squared, "
                       "standard errors and AIC below are weighted\n\n ONE SITE MICHAELIS-MENTEN"),
            std::string::npos)
      << r.err;
  const json e = only_entry(r);
  EXPECT_EQ(e["weighting"], "relative");
  // The weighted sums, from the points as the document gives them.
  double sw = 0.0, swy = 0.0, ssr = 0.0;
  for (const json& p : e["points"]) {
    const double y = p["y_obs"], f = p["y_calc"], w = p["weight"], res = p["residual"];
    // Compared exactly: the document must give the weight with enough digits to read back to the
    // same double. For Y = 76 that is 1/5776, about 1.73e-4.
    EXPECT_EQ(w, 1.0 / (y * y));
    EXPECT_NEAR(res, y - f, 1e-12 * y);
    sw += w;
    swy += w * y;
    ssr += w * res * res;
  }
  // A second pass is needed because the weighted mean of Y, swy / sw, is known only after all
  // points are summed. R-squared is measured about that mean, not about the plain one.
  double sst = 0.0;
  for (const json& p : e["points"]) {
    const double y = p["y_obs"], w = p["weight"];
    sst += w * (y - swy / sw) * (y - swy / sw);
  }
  const json& s = e["statistics"];
  EXPECT_NEAR(s["ssr"].get<double>(), ssr, 1e-9 * ssr);
  EXPECT_NEAR(s["r_squared"].get<double>(), 1.0 - ssr / sst, 1e-9);
  // The 10 is the degrees of freedom: 12 points less 2 parameters.
  EXPECT_NEAR(s["standard_error"].get<double>(), std::sqrt(ssr / 10.0), 1e-9);
  // k counts the model's parameters alone, without one for the variance. With n = 12 and k = 2 the
  // terms after the logarithm are 4 + 12/9, about 5.33.
  const double n = 12.0, k = 2.0;
  EXPECT_NEAR(s["aicc"].get<double>(),
              n * std::log(ssr / n) + 2.0 * k + 2.0 * k * (k + 1.0) / (n - k - 1.0), 1e-9);
  // The published unweighted fit is not the weighted one.
  EXPECT_LT(e["parameters"][0]["value"].get<double>(), 0.0600);
  EXPECT_TRUE(e["optimum"].get<bool>());

  // The plot says the fit is weighted; an unweighted one's does not.
  ASSERT_EQ(run_batch_exe({"--weight", "relative", "--svg", "w.svg", "p.dat"}, dir.path()).status,
            0);
  // The same data without weights is the control. The search below for "weighted" would also find
  // "unweighted", so neither word may stand in that plot.
  ASSERT_EQ(run_batch_exe({"--svg", "u.svg", "p.dat"}, dir.path()).status, 0);
  EXPECT_NE(read_file(dir.path() / "w.svg").find(">weighted fit, w = 1/Y^2</text>"),
            std::string::npos);
  EXPECT_EQ(read_file(dir.path() / "u.svg").find("weighted"), std::string::npos);
}

TEST(BatchWeights, SdWeightsOfAFixedFractionOfYAreRelativeWeights) {
  // SD = Y/10 gives w = 100/Y^2: a hundred times the relative weights, so the same parameters and
  // standard errors (the fit's own scatter scales them), a hundred times the sum of squares.
  REQUIRE_EXE();
  TempDir dir;
  std::vector<std::string> tenth;
  for (const std::string& row : rows) {
    // The text after the blank is Y: "0.02 76" gives 76 and an SD of "7.600000". Every Y here is a
    // whole number, so a tenth of it has one decimal and the six that to_string writes lose
    // nothing.
    tenth.push_back(std::to_string(std::stod(row.substr(row.find(' ') + 1)) / 10.0));
  }
  dir.write("sd.dat", data_file(tenth));
  dir.write("p.dat", data_file());
  const json sd =
      only_entry(run_batch_exe({"--weight", "sd", "--json", "-", "sd.dat"}, dir.path()));
  const json rel =
      only_entry(run_batch_exe({"--weight", "relative", "--json", "-", "p.dat"}, dir.path()));
  // The comparisons below read parameters and statistics, so the test stops here if the file was
  // not fitted.
  ASSERT_EQ(sd["status"], "fitted");
  EXPECT_EQ(sd["weighting"], "sd");
  for (int j = 0; j < 2; ++j) {
    const double v = rel["parameters"][j]["value"], se = rel["parameters"][j]["standard_error"];
    EXPECT_NEAR(sd["parameters"][j]["value"].get<double>(), v, 1e-7 * v);
    EXPECT_NEAR(sd["parameters"][j]["standard_error"].get<double>(), se, 1e-5 * se);
  }
  const double ssr = rel["statistics"]["ssr"];
  // The tolerance is a part of the relative fit's sum, a hundredth of the value compared, so the
  // agreement asked for is 1e-9 of that value.
  EXPECT_NEAR(sd["statistics"]["ssr"].get<double>(), 100.0 * ssr, 1e-7 * ssr);
  EXPECT_NEAR(sd["statistics"]["r_squared"].get<double>(),
              rel["statistics"]["r_squared"].get<double>(), 1e-9);
}

// SDs known only up to a common factor: 0.05 Y times 1, 1e-6, 1e-8 and 1e8 give the same
// parameters, standard errors, limits (symmetric and profile), R-squared, verdict and flags; the
// weighted sum of squares alone carries the factor, as 1/f^2.
TEST(BatchWeights, ACommonFactorOfTheSdsChangesNoFigureOfTheFit) {
  REQUIRE_EXE();
  TempDir dir;
  // Writes sd.dat afresh with every SD multiplied by f, then runs it twice: once for the printed
  // report and once for the document. Each call replaces the file of the call before, so results
  // must be taken from the returned pair.
  const auto run = [&](double f) {
    std::vector<std::string> sd;
    for (const std::string& row : rows) {
      // The full-precision form matters for small factors: with f = 1e-8 the first SD is 3.8e-08,
      // which std::to_string would write as 0.000000, a zero that is refused as a weight.
      sd.push_back(shortest(0.05 * std::stod(row.substr(row.find(' ') + 1)) * f));
    }
    dir.write("sd.dat", data_file(sd));
    const CommandResult text = run_batch_exe({"--weight", "sd", "--profile", "sd.dat"}, dir.path());
    EXPECT_EQ(text.status, 0) << text.err;
    const CommandResult doc =
        run_batch_exe({"--weight", "sd", "--profile", "--json", "-", "sd.dat"}, dir.path());
    return std::pair(testing::split_lines(text.out), only_entry(doc));
  };
  // The lines of the final parameters, R-squared, the verdict's judgement and the flags.
  const auto figures = [](const std::vector<std::string>& lines) {
    std::vector<std::string> kept = testing::block_after(lines,
                                                         " Final parameters, standard "
                                                         "errors, and 95% CL:");
    for (const std::string& l : lines) {
      // A find that must succeed at position 0 accepts just the lines that begin with the text;
      // R-squared may stand anywhere in its line.
      if (l.find("R-squared") != std::string::npos || l.rfind(" Trust flags", 0) == 0) {
        kept.push_back(l);
      }
      // The verdict is cut at its first " (", so what the parentheses hold is not compared. A line
      // without them is kept whole, since substr then runs to the end.
      if (l.rfind(" Verdict:", 0) == 0) kept.push_back(l.substr(0, l.find(" (")));
    }
    return kept;
  };
  const auto [lines1, doc1] = run(1.0);
  ASSERT_EQ(doc1["status"], "fitted");
  // Pins the number of lines picked out of the report, so that the comparisons below cannot pass
  // on two empty lists.
  EXPECT_EQ(figures(lines1).size(), 6U);
  for (const double f : {1e-6, 1e-8, 1e8}) {
    SCOPED_TRACE(f);
    const auto [lines, doc] = run(f);
    // The report's lines must match as text, at the digits printed; the document's numbers below
    // are held to relative tolerances instead.
    EXPECT_EQ(figures(lines), figures(lines1));
    EXPECT_EQ(doc["optimum"], doc1["optimum"]);
    EXPECT_EQ(doc["trust_flags"], doc1["trust_flags"]);
    for (int j = 0; j < 2; ++j) {
      for (const char* key : {"value", "standard_error", "profile_lower", "profile_upper"}) {
        const double v = doc1["parameters"][j][key];
        EXPECT_NEAR(doc["parameters"][j][key].get<double>(), v, 1e-9 * std::abs(v)) << key;
      }
    }
    EXPECT_NEAR(doc["statistics"]["r_squared"].get<double>(),
                doc1["statistics"]["r_squared"].get<double>(), 1e-12);
    // Weights are 1/SD^2, so f = 1e-6 multiplies the sum of squares by 1e12 and f = 1e8 divides it
    // by 1e16.
    const double ssr = doc1["statistics"]["ssr"].get<double>() / (f * f);
    EXPECT_NEAR(doc["statistics"]["ssr"].get<double>(), ssr, 1e-9 * ssr);
  }
}

TEST(BatchWeights, AnSdColumnChangesNothingWithoutSdWeights) {
  // A value after Y is ignored as it always was: the file imports and fits as without it.
  REQUIRE_EXE();
  TempDir dir;
  dir.write("plain.dat", data_file());
  dir.write("with_sd.dat", data_file(sds));
  for (const std::string weight : {"none", "relative", "poisson"}) {
    const json a =
        only_entry(run_batch_exe({"--weight", weight, "--json", "-", "plain.dat"}, dir.path()));
    json b =
        only_entry(run_batch_exe({"--weight", weight, "--json", "-", "with_sd.dat"}, dir.path()));
    // The file name is the one difference expected between the entries. Once it is made equal, the
    // whole entries can be compared, which also covers keys not named here.
    b["file"] = a["file"];
    EXPECT_EQ(a, b) << weight;
  }
}

// Each case spoils one value, so one line is to blame, and the run must name that line, refuse the
// file and still fit the file after it.
TEST(BatchWeights, WeightsThatCannotBeUsedRefuseTheFileNamingTheLine) {
  REQUIRE_EXE();
  TempDir dir;
  std::vector<std::string> zero_sd = sds, negative_sd = sds, nan_sd = sds;
  zero_sd[2] = "0";
  negative_sd[11] = "-2";
  // NaN gets past the reading of numbers and is refused as a weight, unlike the text "x" in the
  // next test, which is refused as a bad value.
  nan_sd[0] = "NaN";
  std::string zero_y = data_file();
  zero_y.replace(zero_y.find("0.06 97"), 7, "0.06 0");
  std::string negative_y = data_file();
  negative_y.replace(negative_y.find("0.22 152"), 8, "0.22 -1.5");
  struct Case {
    std::string file, text, weight, message;
    int line;
  };
  // Each message is the beginning of the expected one, so a case may stop early: "1/Y = -0.6"
  // matches however many digits of -0.666... follow.
  const std::vector<Case> cases{
      {"zero_y.dat", zero_y, "relative",
       "line 7: Y = 0 gives the weight 1/Y^2 = infinity; every weight must be a finite number "
       "above 0, so the file is not fitted",
       7},
      {"zero_y_poisson.dat", zero_y, "poisson", "line 7: Y = 0 gives the weight 1/Y = infinity", 7},
      {"negative_y.dat", negative_y, "poisson", "line 12: Y = -1.5 gives the weight 1/Y = -0.6",
       12},
      {"zero_sd.dat", data_file(zero_sd), "sd", "line 7: SD = 0 gives the weight 1/SD^2 = infinity",
       7},
      // 1/SD^2 would be usable, but a standard deviation is never negative.
      {"negative_sd.dat", data_file(negative_sd), "sd",
       "line 16: SD = -2 is not a standard deviation: every SD must be a finite number above 0, "
       "so the file is not fitted",
       16},
      {"nan_sd.dat", data_file(nan_sd), "sd", "line 5: SD = NaN gives the weight 1/SD^2 = NaN", 5},
  };
  // It carries SDs because the same file follows in every case, and the cases with SD weights need
  // them.
  dir.write("good.dat", data_file(sds));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.write(c.file, c.text);
    // The run goes on with the next file.
    const CommandResult r =
        run_batch_exe({"--weight", c.weight, "--json", "-", c.file, "good.dat"}, dir.path());
    // One refused file makes the status 1 even though the other file is fitted.
    EXPECT_EQ(r.status, 1);
    const json doc = json::parse(r.out);
    const json& reason = doc["files"][0]["reason"];
    EXPECT_EQ(doc["files"][0]["status"], "refused");
    EXPECT_EQ(reason["kind"], "weight");
    EXPECT_EQ(doc["files"][1]["status"], "fitted");
    EXPECT_EQ(reason["line"], c.line);
    // rfind from position 0 succeeds there or not at all, so this tests that the message begins
    // with the expected text.
    EXPECT_EQ(reason["message"].get<std::string>().rfind(c.message, 0), 0U) << reason["message"];
    EXPECT_NE(r.err.find("rivolantrex-batch: " + c.file + ": " + c.message), std::string::npos)
        << r.err;
  }
}

TEST(BatchWeights, ADataLineWithoutItsSdIsRefusedNotCompletedFromTheNext) {
  REQUIRE_EXE();
  TempDir dir;
  std::vector<std::string> gap = sds;
  gap[4] = "";  // line 9 ends at its Y
  dir.write("gap.dat", data_file(gap));
  const CommandResult r = run_batch_exe({"--weight", "sd", "--json", "-", "gap.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  const json e = only_entry(r);
  EXPECT_EQ(e["reason"]["kind"], "sd_missing");
  EXPECT_EQ(e["reason"]["line"], 9);
  EXPECT_NE(r.err.find("rivolantrex-batch: gap.dat: line 9 holds no standard deviation after its "
                       "Y value"),
            std::string::npos)
      << r.err;
  // A bad SD is a bad value of its own line.
  std::vector<std::string> bad = sds;
  bad[1] = "x";
  dir.write("bad.dat", data_file(bad));
  const json b =
      only_entry(run_batch_exe({"--weight", "sd", "--json", "-", "bad.dat"}, dir.path()));
  EXPECT_EQ(b["reason"]["kind"], "bad_value");
  EXPECT_EQ(b["reason"]["line"], 6);
  EXPECT_EQ(b["reason"]["item"], 3);
}

// Options that do not fit together end the run with status 2, apart from the 1 of a refused file,
// and with nothing on standard output.
TEST(BatchWeights, BadUsageIsTwo) {
  REQUIRE_EXE();
  TempDir dir;
  // The data file has its SDs and the table below has an sd column, so the cases with SD options
  // fail by the combination of options and not for lack of data.
  dir.write("p.dat", data_file(sds));
  dir.write("t.csv", "S,v,sd\n0.02,76,4\n0.06,97,5\n0.11,123,6\n0.22,159,8\n");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"--weight", "bogus", "p.dat"}, "--weight"},
      {{"--weight", "sd", "--model", "1", "t.csv"},
       "rivolantrex-batch: --weight sd needs --sd NAME, the table column that holds the standard "
       "deviations\n"},
      {{"--sd", "sd", "--model", "1", "t.csv"},
       "rivolantrex-batch: --sd names a table's SD column for --weight sd\n"},
      {{"--weight", "sd", "--sd", "sd", "p.dat"},
       "rivolantrex-batch: --sd applies to tables; a data file gives each point's SD after its Y "
       "value\n"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run_batch_exe(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST(BatchWeights, TablesTakeTheSdColumnAndNameTheRow) {
  REQUIRE_EXE();
  TempDir dir;
  // The data file's points and SDs as a table with a group column, in another column order.
  std::string plate = "sd,well,S,v\n";
  std::string twice;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Splits a row at its blank: "0.02 76" gives x = "0.02" and y = "76".
    const std::string x = rows[i].substr(0, rows[i].find(' '));
    const std::string y = rows[i].substr(rows[i].find(' ') + 1);
    plate += sds[i] + ",A," + x + "," + y + "\n";
    // Group B repeats group A's points. Its rows are gathered apart and added after all of A's, so
    // A is the first curve in the document and B the second.
    twice += sds[i] + ",B," + x + "," + y + "\n";
  }
  // Group B's last row has no SD (skipped and counted), one row more has an SD of 0.
  plate += twice + ",B,2.0,210\n";
  dir.write("plate.csv", plate);
  dir.write("p.dat", data_file(sds));
  // The reference fit: the same points, SDs, start values and bounds, read from a data file.
  const json file =
      only_entry(run_batch_exe({"--weight", "sd", "--json", "-", "p.dat"}, dir.path()));
  // The start values and bounds repeat those in the data file's header, so both fits start alike
  // and their figures can be compared exactly.
  const CommandResult r = run_batch_exe(
      {"--weight", "sd",      "--sd",    "sd",      "--model", "1",       "--x1",
       "S",        "--y",     "v",       "--group", "well",    "--start", "0.1,200",
       "--lower",  "0.001,1", "--upper", "10,1000", "--json",  "-",       "plate.csv"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = json::parse(r.out);
  ASSERT_EQ(doc["files"].size(), 2U);
  for (const json& e : doc["files"]) {
    EXPECT_EQ(e["weighting"], "sd");
    // Compared without a tolerance: the column order, the grouping and the skipped row must leave
    // the fit exactly as it is from the data file.
    EXPECT_EQ(e["parameters"], file["parameters"]) << e["group"];
    EXPECT_EQ(e["statistics"], file["statistics"]) << e["group"];
  }
  // Entry 1 is group B, whose added row has an empty sd cell.
  EXPECT_EQ(doc["files"][1]["table"]["rows_skipped"], 1);

  // Rows are counted from the header line as row 1, so the SD of 0 in the third data row is
  // reported as row 4.
  dir.write("zero.csv", "S,v,sd\n0.02,76,4\n0.06,97,5\n0.11,123,0\n0.22,159,8\n");
  const CommandResult z = run_batch_exe(
      {"--weight", "sd", "--sd", "sd", "--model", "1", "--json", "-", "zero.csv"}, dir.path());
  EXPECT_EQ(z.status, 1);
  const json ze = only_entry(z);
  EXPECT_EQ(ze["reason"]["kind"], "weight");
  EXPECT_EQ(ze["reason"]["row"], 4);
  EXPECT_NE(z.err.find("zero.csv: row 4: SD = 0 gives the weight 1/SD^2 = infinity; every weight "
                       "must be a finite number above 0, so the curve is not fitted"),
            std::string::npos)
      << z.err;
  // Relative weights on a table need no column.
  const CommandResult rel =
      run_batch_exe({"--weight", "relative", "--model", "1", "--x1", "S", "--y", "v", "--group",
                     "well", "--json", "-", "plate.csv"},
                    dir.path());
  ASSERT_EQ(rel.status, 0) << rel.err;
  EXPECT_EQ(json::parse(rel.out)["files"][0]["weighting"], "relative");
}

TEST(BatchWeights, TheComparisonRanksAndTestsTheWeightedFits) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", data_file());
  const CommandResult r =
      run_batch_exe({"--weight", "relative", "--compare", "--json", "-", "p.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const json e = only_entry(r);
  const json& c = e["comparison"];
  ASSERT_EQ(c["models"].size(), 2U);
  // Indexed by model number, so slots 1 and 2 are filled and slot 0 stays unused.
  double ssr[3] = {0.0, 0.0, 0.0};
  for (const json& m : c["models"]) {
    const int model = m["model"];
    ssr[model] = m["ssr"];
    // k is the model's own parameter count. For k = 2 the terms after the logarithm are 4 + 12/9,
    // and for k = 3 they are 6 + 24/8 = 9.
    const double n = 12.0, k = m["np"];
    EXPECT_NEAR(m["aicc"].get<double>(),
                n * std::log(ssr[model] / n) + 2.0 * k + 2.0 * k * (k + 1.0) / (n - k - 1.0), 1e-9);
  }
  // The file's own weighted fit is model 1 of the comparison.
  EXPECT_EQ(ssr[1], e["statistics"]["ssr"].get<double>());
  // The relative sums of squares are small numbers, far from the unweighted 1195.
  EXPECT_LT(ssr[1], 1.0);
  const json& t = c["f_tests"][0];
  ASSERT_TRUE(t["comparable"].get<bool>());
  // Model 2 has one parameter more than model 1, hence the 1, and leaves 12 - 3 = 9 degrees of
  // freedom, hence the 9.
  EXPECT_NEAR(t["f"].get<double>(), ((ssr[1] - ssr[2]) / 1.0) / (ssr[2] / 9.0), 1e-9);
  // Model 2's own weighted fit, through --model 2, has the comparison's sum of squares.
  dir.write("hill.dat",
            "2\n0.1 200.0 1\n0.001 1.0 0.1\n10.0 1000.0 10\n" + data_file().substr(header.size()));
  const json hill =
      only_entry(run_batch_exe({"--weight", "relative", "--json", "-", "hill.dat"}, dir.path()));
  // This fit is a separate run with the start values and bounds of hill.dat, so the sums are
  // compared to a relative 1e-9 and not exactly.
  EXPECT_NEAR(hill["statistics"]["ssr"].get<double>(), ssr[2], 1e-9 * ssr[2]);
}

// One data set with SD weights goes in by three ways, as a data file with a catalogue model, with
// a typed equation and as a table, and the fits must agree.
TEST(BatchWeights, EquationsAndComparedTablesAreWeightedToo) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", data_file(sds));
  std::string table = "S,v,sd\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    table += rows[i].substr(0, rows[i].find(' ')) + "," + rows[i].substr(rows[i].find(' ') + 1) +
             "," + sds[i] + "\n";
  }
  dir.write("p.csv", table);
  const json catalogue =
      only_entry(run_batch_exe({"--weight", "sd", "--json", "-", "p.dat"}, dir.path()));
  // The same model written as an equation of one's own.
  const json own = only_entry(run_batch_exe(
      {"--weight", "sd", "--equation", "Y = P2*X1/(P1 + X1)", "--json", "-", "p.dat"}, dir.path()));
  EXPECT_EQ(own["weighting"], "sd");
  for (int j = 0; j < 2; ++j) {
    const double v = catalogue["parameters"][j]["value"];
    // P1 and P2 of the equation stand for the same quantities, in the same order, as the
    // catalogue's two parameters, so index j pairs them.
    EXPECT_NEAR(own["parameters"][j]["value"].get<double>(), v, 1e-12 * v);
  }
  // A table's curve compared with the other model of its family, all with its SD weights.
  const CommandResult c = run_batch_exe(
      {"--weight", "sd", "--sd", "sd", "--model", "1", "--start", "0.1,200", "--lower", "0.001,1",
       "--upper", "10,1000", "--compare", "--json", "-", "p.csv"},
      dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  const json t = only_entry(c);
  EXPECT_EQ(t["weighting"], "sd");
  EXPECT_EQ(t["parameters"], catalogue["parameters"]);
  for (const json& m : t["comparison"]["models"]) {
    // The reference run fitted model 1 alone, so the other model's sum has nothing to be held
    // against here; the F tests below take it in.
    if (m["model"] == 1) {
      EXPECT_EQ(m["ssr"], catalogue["statistics"]["ssr"]);
    }
  }
  // The same comparison from the data file. Its F tests rest on the sums of both models, so
  // equality shows that the table's SDs reached both fits.
  const json file_compared = only_entry(
      run_batch_exe({"--weight", "sd", "--compare", "--json", "-", "p.dat"}, dir.path()));
  EXPECT_EQ(t["comparison"]["f_tests"], file_compared["comparison"]["f_tests"]);
}

}  // namespace
}  // namespace rivo
