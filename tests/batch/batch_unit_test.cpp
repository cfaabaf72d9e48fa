// The batch tool's library part in-process: the comparison's start-value rule, the trust flags,
// the iteration's values in the JSON, the plot file names, and the refusal reasons.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch.hpp"
#include "batch/batch_compare.hpp"
#include "batch/batch_json.hpp"
#include "batch/batch_support.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::TempDir;

[[nodiscard]] ImportResult imported(int model, std::vector<double> start, std::vector<double> lo,
                                    std::vector<double> hi) {
  ImportResult r;
  const ModelInfo info = npar(model);
  r.model = model;
  r.modelname = info.modelname;
  r.np = info.np;
  r.nx = info.nx;
  r.nc = info.nc;
  r.ndata = 3;
  r.status = ImportStatus::imported;
  for (std::size_t j = 0; j < start.size(); ++j) {
    r.start[j] = start[j];
    r.lower[j] = lo[j];
    r.upper[j] = hi[j];
  }
  for (std::size_t i = 0; i < 3; ++i) {
    r.x1[i] = 1.0 + static_cast<double>(i);
    r.x2[i] = info.nx == 2 ? 5.0 : 0.0;
    r.y[i] = 10.0 * static_cast<double>(i);
  }
  return r;
}

[[nodiscard]] std::vector<double> first(const std::array<double, parameter_slots>& a, int n) {
  return std::vector<double>(a.begin(), a.begin() + n);
}

TEST(ModelFamily, OneOrTwoXColumns) {
  EXPECT_EQ(model_family(1), (std::vector<int>{1, 2}));
  EXPECT_EQ(model_family(2), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_TRUE(model_family(3).empty());
}

TEST(HeaderForModel, StartValuesAndBoundsByTheDocumentedRule) {
  struct Case {
    const char* what;
    ImportResult file;
    int model;
    std::vector<double> start, lower, upper;
  };
  const std::vector<Case> cases = {
      {"Michaelis-Menten to Hill: exponent 1 within 0.1 ... 10",
       imported(1, {0.1, 200}, {0.001, 1}, {10, 1000}),
       2,
       {0.1, 200, 1},
       {0.001, 1, 0.1},
       {10, 1000, 10}},
      {"Hill to Michaelis-Menten: P1 and P2",
       imported(2, {0.2, 150, 2.5}, {0.01, 2, 0.5}, {5, 900, 4}),
       1,
       {0.2, 150},
       {0.01, 2},
       {5, 900}},
      {"competitive to mixed: P4 a copy of P3",
       imported(3, {20, 20, 50}, {0.1, 0.2, 0.3}, {1e3, 2e3, 3e3}),
       6,
       {20, 20, 50, 50},
       {0.1, 0.2, 0.3, 0.3},
       {1e3, 2e3, 3e3, 3e3}},
      {"mixed to uncompetitive: P1 to P3",
       imported(6, {20, 21, 50, 70}, {0.1, 0.2, 0.3, 0.4}, {1e3, 2e3, 3e3, 4e3}),
       5,
       {20, 21, 50},
       {0.1, 0.2, 0.3},
       {1e3, 2e3, 3e3}},
      {"noncompetitive to competitive: all three",
       imported(4, {1, 2, 3}, {0.1, 0.2, 0.3}, {10, 20, 30}),
       3,
       {1, 2, 3},
       {0.1, 0.2, 0.3},
       {10, 20, 30}},
      {"the file's own model stays as it is",
       imported(2, {0.2, 150, 2.5}, {0.01, 2, 0.5}, {5, 900, 4}),
       2,
       {0.2, 150, 2.5},
       {0.01, 2, 0.5},
       {5, 900, 4}},
  };
  for (const Case& c : cases) {
    const ImportResult h = header_for_model(c.file, c.model);
    EXPECT_EQ(h.model, c.model) << c.what;
    EXPECT_EQ(h.np, npar(c.model).np) << c.what;
    EXPECT_EQ(h.nx, c.file.nx) << c.what;
    EXPECT_EQ(trimmed(h.modelname), trimmed(npar(c.model).modelname)) << c.what;
    EXPECT_EQ(h.status, ImportStatus::imported) << c.what;
    EXPECT_EQ(first(h.start, h.np), c.start) << c.what;
    EXPECT_EQ(first(h.lower, h.np), c.lower) << c.what;
    EXPECT_EQ(first(h.upper, h.np), c.upper) << c.what;
    // Slots past np are cleared, the data are the file's.
    for (int j = h.np; j < parameter_slots; ++j) EXPECT_EQ(h.start[j], 0.0) << c.what;
    EXPECT_EQ(h.ndata, c.file.ndata);
    EXPECT_EQ(h.x1, c.file.x1);
    EXPECT_EQ(h.x2, c.file.x2);
    EXPECT_EQ(h.y, c.file.y);
  }
}

// A fit result made by hand: three parameters with the given values in bounds 0.1 ... 10.1.
[[nodiscard]] FitRun hand_made(std::vector<double> p, std::vector<double> correlation,
                               bool aborted = false) {
  FitRun run;
  run.fitted = true;
  run.problem.layout.np = static_cast<int>(p.size());
  run.problem.vars = p;
  const std::vector<double> lo(p.size(), 0.1), hi(p.size(), 10.1);
  run.problem.bounds = make_mask_bounds(lo, hi, run.problem.layout.np);
  run.uncertainty.correlation = std::move(correlation);
  run.uncertainty.aborted = aborted;
  return run;
}

TEST(TrustFlags, ParametersWithinOnePercentOfTheRangeFromABound) {
  // The range is 10, so 1% is 0.1.
  const std::vector<double> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const FitRun run = hand_made({0.2, 5.0, 10.0}, identity);
  const std::vector<TrustFlag> flags = trust_flags(run);
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[0].kind, TrustFlag::Kind::at_bound);
  EXPECT_EQ(flags[0].parameters, std::vector<int>{1});
  EXPECT_EQ(flags[0].bound, "lower");
  EXPECT_EQ(flags[1].parameters, std::vector<int>{3});
  EXPECT_EQ(flags[1].bound, "upper");
  EXPECT_EQ(flags[1].message(), "at bound: standard error not meaningful");
  EXPECT_TRUE(trust_flags(hand_made({0.2001, 5.0, 9.9999}, identity)).empty());
}

TEST(TrustFlags, CorrelationsBeyondPointNineNineAreIllDetermined) {
  // Column-major, symmetric: r(1,2) = 0.5, r(1,3) = -0.995, r(2,3) = 0.99 (not beyond).
  const std::vector<double> r{1, 0.5, -0.995, 0.5, 1, 0.99, -0.995, 0.99, 1};
  const std::vector<TrustFlag> flags = trust_flags(hand_made({1.0, 2.0, 3.0}, r));
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].kind, TrustFlag::Kind::ill_determined);
  EXPECT_EQ(flags[0].parameters, (std::vector<int>{1, 3}));
  EXPECT_EQ(flags[0].value, -0.995);
  EXPECT_EQ(flags[0].message(), "ill-determined");
}

TEST(TrustFlags, TheInversionAbortIsFlagged) {
  const std::vector<TrustFlag> flags = trust_flags(hand_made({1.0, 2.0, 10.1}, {}, true));
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[0].kind, TrustFlag::Kind::at_bound);
  EXPECT_EQ(flags[1].kind, TrustFlag::Kind::inversion_abort);
  EXPECT_NE(flags[1].message().find("matrix inversion"), std::string::npos);
}

TEST(IterationJson, EachWayOutWithTheLogsMessages) {
  struct Case {
    FitStop stop;
    const char* reason;
    const char* stop_message;  // nullptr: the log prints none
    const char* end_message;
  };
  const std::vector<Case> cases = {
      {FitStop::converged, "converged", nullptr, "Convergence achieved!"},
      {FitStop::no_sensitive, "no_sensitive_parameters", "No sensitive parameters, stopping",
       "Maximum iterations reached"},
      {FitStop::singular_at_limit, "singular_at_lambda_limit",
       "Singular system at lambda limit, stopping", "Maximum iterations reached"},
      {FitStop::lambda_too_large, "lambda_too_large", "Lambda too large, stopping",
       "Maximum iterations reached"},
      {FitStop::max_iterations, "max_iterations", nullptr, "Maximum iterations reached"},
  };
  for (const Case& c : cases) {
    FileOutcome o;
    o.name = "a.dat";
    o.fitted = true;
    o.run = hand_made({1.0, 2.0}, {1, 0, 0, 1});
    o.run.uncertainty.se = {0.1, 0.2};
    o.run.uncertainty.ci = {0.3, 0.4};
    o.run.fit.stop = c.stop;
    o.run.fit.iter = c.stop == FitStop::max_iterations ? 1001 : 7;
    o.run.fit.logged_pass = 5;
    const nlohmann::ordered_json it = file_json(o)["iteration"];
    EXPECT_EQ(it["end_reason"], c.reason);
    if (c.stop_message == nullptr) {
      EXPECT_TRUE(it["stop_message"].is_null()) << c.reason;
    } else {
      EXPECT_EQ(it["stop_message"], c.stop_message);
    }
    EXPECT_EQ(it["end_message"], c.end_message);
    EXPECT_EQ(it["iterations"], 5);
    EXPECT_EQ(it["passes"], c.stop == FitStop::max_iterations ? 1000 : 7) << c.reason;
  }
}

TEST(RescaledJson, ThePowersOfTwoOrNullForAnEquationOfUnknownUnits) {
  FileOutcome o;
  o.name = "a.dat";
  o.fitted = true;
  o.run = hand_made({1.0, 2.0}, {1, 0, 0, 1});
  o.run.uncertainty.se = {0.1, 0.2};
  o.run.uncertainty.ci = {0.3, 0.4};
  o.run.scale = UnitScale{20, -3, 22};
  EXPECT_EQ(file_json(o)["rescaled"], (nlohmann::ordered_json{{"x1", 20}, {"x2", -3}, {"y", 22}}));
  o.run.scale = UnitScale{};
  o.run.problem.equation = "P1*X1/(P2+X1)";
  EXPECT_TRUE(file_json(o)["rescaled"].is_null());
}

TEST(SvgPathFor, OneFileKeepsTheNameSeveralGetTheirStems) {
  std::vector<std::filesystem::path> taken;
  EXPECT_EQ(svg_path_for("out/plot.svg", "data/a.dat", 1, taken), "out/plot.svg");
  taken.clear();
  EXPECT_EQ(svg_path_for("out/plot.svg", "data/a.dat", 3, taken), "out/plot-a.svg");
  EXPECT_EQ(svg_path_for("out/plot.svg", "other/a.dat", 3, taken), "out/plot-a-2.svg");
  EXPECT_EQ(svg_path_for("out/plot.svg", "b.txt", 3, taken), "out/plot-b.svg");
  taken.clear();
  EXPECT_EQ(svg_path_for("plot", "a.dat", 2, taken), "plot-a.svg");
}

// ---- Refusals in-process ---------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  const char* content;  // nullptr: the file does not exist
  const char* kind;     // the reason's kind
  const char* message;  // part of its message
};

class FitFileRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FitFileRefuses, WithTheImportsReasonAsAValue) {
  const RefusalCase c = GetParam();
  TempDir dir;
  if (c.content != nullptr) dir.write(c.name, c.content);
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / c.name).string(), false, text, err);
  EXPECT_FALSE(o.fitted);
  ASSERT_TRUE(o.refusal.has_value());
  EXPECT_EQ(refusal_kind_name(*o.refusal), c.kind);
  EXPECT_NE(o.refusal->message.find(c.message), std::string::npos) << o.refusal->message;
  EXPECT_NE(err.str().find("rivolantrex-batch: " + (dir.path() / c.name).string() + ": " +
                           o.refusal->message),
            std::string::npos)
      << err.str();
  // The path lines show the file's own directory, whatever the working directory.
  EXPECT_NE(text.str().find(" DATA FILE PATH NAME: " + (dir.path() / c.name).string()),
            std::string::npos)
      << text.str();
  const nlohmann::ordered_json j = file_json(o);
  EXPECT_EQ(j["status"], "refused");
  EXPECT_EQ(j["reason"]["kind"], c.kind);
  EXPECT_EQ(j["reason"]["message"], o.refusal->message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitFileRefuses,
    ::testing::Values(
        RefusalCase{"missing.dat", nullptr, "no_such_file", "no such file"},
        RefusalCase{"bad.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.5 abc\n", "bad_value",
                    "bad value \"abc\" in line 5, item 2"},
        RefusalCase{"norows.dat", "1\n0.1 200\n0.001 1\n10 1000\n\n", "no_data_rows",
                    "no data rows"},
        RefusalCase{"model.dat", "9\n0.1 200\n0.001 1\n10 1000\n1 2\n", "model_out_of_range",
                    "model number 9 is not one of 1 to 6"},
        RefusalCase{"short.dat", "3\n1 2 3\n0 0 0\n9 9 9\n1 2\n", "ends_early",
                    "ends before all its"},
        RefusalCase{"fields.dat", "1\n0.1,200\n0.001 1\n10 1000\n1 2\n", "parameter_count_mismatch",
                    "model 1 has 2 parameters, but the start-value line holds 1 values"},
        RefusalCase{"blank.dat", "", "empty_file", "holds no values"}),
    [](const auto& info) {
      std::string n = info.param.name;
      return n.substr(0, n.find('.'));
    });

TEST(FitFile, AFolderIsRefusedAsUnreadable) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder.dat");
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / "folder.dat").string(), false, text, err);
  ASSERT_TRUE(o.refusal.has_value());
  EXPECT_EQ(refusal_kind_name(*o.refusal), "cannot_open");
  // The interactive run's lines: the open failure, then the model number error.
  EXPECT_NE(text.str().find("FILE_COLUMN_COUNT - Fatal error #5!"), std::string::npos);
  EXPECT_NE(text.str().find("Data file model number error!"), std::string::npos);
}

TEST(FitFile, FitsAndComparesAFileGivenByAnyPath) {
  TempDir dir;
  dir.write("p.dat", read_file(RIVO_EXAMPLES_DIR "/puromycin.dat"));
  std::ostringstream text, err;
  const FileOutcome o = fit_file((dir.path() / "p.dat").string(), true, text, err);
  ASSERT_TRUE(o.fitted) << err.str();
  EXPECT_TRUE(err.str().empty()) << err.str();
  EXPECT_EQ(o.run.problem.ndata, 12);
  ASSERT_TRUE(o.comparison.has_value());
  ASSERT_EQ(o.comparison->fits.size(), 2u);
  // The file's own model is the fit that was reported, not a second one.
  EXPECT_EQ(o.comparison->fits[0].run.statistics.ssr, o.run.statistics.ssr);
  EXPECT_EQ(o.comparison->fits[0].run.fit.logged_pass, o.run.fit.logged_pass);
  EXPECT_GE(o.run.fit.logged_pass, 2);
  // The comparison fits print nothing: only one report is on the text stream.
  const std::string t = text.str();
  EXPECT_EQ(t.find("Statistics:"), t.rfind("Statistics:"));
  EXPECT_NE(t.find("Model comparison of " + (dir.path() / "p.dat").string()), std::string::npos);
}

TEST(BatchJsonDocument, ProgramVersionAndFilesInOrderWrittenEntryByEntry) {
  std::ostringstream out;
  begin_document(out);
  for (const char* name : {"a.dat", "b.dat"}) {
    FileOutcome o;
    o.name = name;
    o.refusal = Refusal{Refusal::Kind::not_a_file_name, {}, std::string("x ") + name};
    write_entry(out, file_json(o), o.name == "a.dat");
    // Each entry is out before the next file is fitted.
    EXPECT_NE(out.str().find(name), std::string::npos);
  }
  end_document(out);
  const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(out.str());
  EXPECT_EQ(doc["program"], "rivolantrex-batch");
  EXPECT_EQ(doc["version"], RIVO_PROJECT_VERSION);
  ASSERT_EQ(doc["files"].size(), 2u);
  EXPECT_EQ(doc["files"][0]["file"], "a.dat");
  EXPECT_EQ(doc["files"][1]["reason"]["message"], "x b.dat");
  // Laid out as one dump of the whole document would be.
  EXPECT_EQ(out.str(), doc.dump(2) + "\n");
  std::ostringstream none;
  begin_document(none);
  end_document(none);
  EXPECT_TRUE(nlohmann::ordered_json::parse(none.str())["files"].empty());
}

}  // namespace
}  // namespace rivo
