// --report: the text on standard output is the full reports, one line per fit or nothing, and
// everything else the run writes (messages, JSON document, summary file, exit status) stays the
// same. The figures of a summary line are the JSON document's, bit for bit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "batch_support.hpp"
#include "support/test_names.hpp"

namespace rivo {
namespace {

using testing::CommandResult;
using testing::example;
using testing::read_file;
using testing::run_batch_exe;
using testing::shipped_examples;
using testing::TempDir;

// The shipped examples, a file of bad data and a missing file.
class ReportFixture : public ::testing::Test {
 protected:
  // Builds the input list every test shares. Its order matters: the tests pair report line i, JSON
  // entry i and inputs_[i].
  void SetUp() override {
    for (const std::string& name : shipped_examples) {
      dir_.write(name, example(name));
      inputs_.push_back(name);
    }
    dir_.write("bad.dat", "no model line\n1 2\n");
    // Third place rather than last, so that a refusal stands before later inputs and a skipped or
    // misplaced line shifts the pairing. begin() + 2 needs at least two shipped examples.
    inputs_.insert(inputs_.begin() + 2, "bad.dat");
    // Only the name is listed; no file is written for it, so the run meets an input it cannot
    // open.
    inputs_.push_back("missing.dat");
  }

  [[nodiscard]] CommandResult run(std::vector<std::string> options) const {
    // options is taken by value, so the input names are appended to a copy and the caller's list
    // can be used again.
    options.insert(options.end(), inputs_.begin(), inputs_.end());
    return run_batch_exe(options, dir_.path());
  }

  TempDir dir_;
  std::vector<std::string> inputs_;
};

[[nodiscard]] std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A final newline adds no empty line, so the size is the number of lines printed; empty lines in
  // between do count.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

[[nodiscard]] std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The value after "key=" among the words.
[[nodiscard]] std::string field(const std::vector<std::string>& words, const std::string& key) {
  for (const std::string& w : words) {
    // The "=" belongs to the prefix, so key "K" does not match "Km=0.06". For "ssr=1195.4" the cut
    // is at 3 + 1 = 4, which leaves "1195.4".
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  }
  // Not fatal: the caller goes on with an empty text, which strtod reads as 0, but the test is
  // already marked failed.
  ADD_FAILURE() << "no " << key << " in the line";
  return "";
}

// Stricter than ==, which takes 0.0 and -0.0 for equal; a NaN matches itself if its bits are the
// same.
[[nodiscard]] bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(ReportFixture, SummaryIsOneLinePerFitWithTheJsonDocumentsFigures) {
  REQUIRE_EXE();
  const CommandResult r = run({"--report", "summary", "--json", "fits.json", "-j", "4"});
  EXPECT_EQ(r.status, 1) << "a bad and a missing file";
  const nlohmann::json doc = nlohmann::json::parse(read_file(dir_.path() / "fits.json"));
  const std::vector<std::string> lines = lines_of(r.out);
  // Refused inputs have a line too. Both sizes are asserted because the loop indexes the inputs
  // and the JSON entries by line number.
  ASSERT_EQ(lines.size(), inputs_.size()) << r.out;
  ASSERT_EQ(doc["files"].size(), inputs_.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const nlohmann::json& f = doc["files"][i];
    ASSERT_EQ(line.rfind(inputs_[i] + ": ", 0), 0U) << line;
    // The 2 skips the ": " after the file name, so words[0] is the status.
    const std::vector<std::string> words = words_of(line.substr(inputs_[i].size() + 2));
    ASSERT_FALSE(words.empty());
    if (f["status"] == "refused") {
      EXPECT_EQ(words[0], "refused") << line;
      ASSERT_GE(words.size(), 2U);
      EXPECT_EQ(words[1], f["reason"]["kind"].get<std::string>() + ":") << line;
      // The message may hold blanks, so it is looked for in the whole line and not among the
      // words.
      EXPECT_NE(line.find(f["reason"]["message"].get<std::string>()), std::string::npos) << line;
      continue;
    }
    EXPECT_EQ(words[0], "fitted") << line;
    for (const nlohmann::json& p : f["parameters"]) {
      const std::string text = field(words, p["name"].get<std::string>());
      // Holds only if the line prints enough digits to read back the same double, up to 17
      // significant ones; a value rounded for display would fail.
      EXPECT_TRUE(same_bits(std::strtod(text.c_str(), nullptr), p["value"].get<double>())) << line;
    }
    EXPECT_TRUE(same_bits(std::strtod(field(words, "ssr").c_str(), nullptr),
                          f["statistics"]["ssr"].get<double>()))
        << line;
    EXPECT_EQ(field(words, "passes"), std::to_string(f["iteration"]["passes"].get<int>()));
    EXPECT_EQ(field(words, "end"), f["iteration"]["end_reason"].get<std::string>());
    EXPECT_EQ(field(words, "optimum"), f["optimum"].get<bool>() ? "yes" : "no");
  }
}

TEST_F(ReportFixture, PuromycinsSummaryLineHoldsTheCertifiedFit) {
  REQUIRE_EXE();
  // Bypasses run() to fit one input, so the whole output can be split into words at once.
  const CommandResult r = run_batch_exe({"--report", "summary", "puromycin.dat"}, dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> words = words_of(r.out);
  // The treated series of Bates and Watts (1988): Vm = 212.68, K = 0.06412, SSR = 1195.4.
  EXPECT_NEAR(std::strtod(field(words, "Vmax").c_str(), nullptr), 212.68, 0.01);
  EXPECT_NEAR(std::strtod(field(words, "Km").c_str(), nullptr), 0.06412, 0.00001);
  EXPECT_NEAR(std::strtod(field(words, "ssr").c_str(), nullptr), 1195.4, 0.1);
}

// Each report kind with the other outputs: the same messages, exit status and files.
struct OtherOutputs {
  const char* name;
  std::vector<std::string> options;
};

class ReportOutputs : public ReportFixture, public ::testing::WithParamInterface<OtherOutputs> {};

TEST_P(ReportOutputs, OnlyTheTextOnStandardOutputChanges) {
  REQUIRE_EXE();
  // Runs one report kind and returns the result with the text of the files it wrote. An empty kind
  // leaves --report out, which gives the reference run; a file that was not written adds nothing.
  const auto with = [&](const std::string& kind) {
    std::vector<std::string> options = GetParam().options;
    if (!kind.empty()) options.insert(options.begin(), {"--report", kind});
    CommandResult r = run(options);
    std::string files;
    for (const char* name : {"fits.json", "fits.csv"}) {
      const std::filesystem::path p = dir_.path() / name;
      if (std::filesystem::exists(p)) files += read_file(p) + '\n';
      // All runs share dir_, so a file left behind would be read as the next run's output and hide
      // that it wrote none.
      std::filesystem::remove(p);
    }
    return std::pair(r, files);
  };
  const auto [plain, plain_files] = with("");
  const auto [full, full_files] = with("full");
  EXPECT_EQ(full.out, plain.out) << "full is the default";
  EXPECT_EQ(full.err, plain.err);
  for (const std::string kind : {"summary", "none"}) {
    const auto [r, files] = with(kind);
    EXPECT_EQ(r.status, plain.status) << kind;
    EXPECT_EQ(r.err, plain.err) << kind;
    EXPECT_EQ(files, plain_files) << kind;
    if (kind == "none") {
      EXPECT_EQ(r.out, "");
    } else {
      // One line per input, also with --compare, where several models are tried.
      EXPECT_EQ(lines_of(r.out).size(), inputs_.size()) << r.out;
    }
  }
}

// The output names must be fits.json and fits.csv, the two that the test collects and removes.
const OtherOutputs other_outputs[] = {
    {"Plain", {}},
    {"JsonAndSummaryFile", {"--json", "fits.json", "--summary-csv", "fits.csv"}},
    {"ComparisonsWithProfiles", {"--compare", "--profile", "--json", "fits.json"}},
    {"SideBySide", {"-j", "3", "--json", "fits.json"}},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ReportOutputs, ::testing::ValuesIn(other_outputs),
                         testing::NamedBy<&OtherOutputs::name>{});

TEST_F(ReportFixture, SummaryWithTheJsonDocumentOnStandardOutputGoesToStandardError) {
  REQUIRE_EXE();
  const CommandResult full = run({"--json", "-"});
  const CommandResult summary = run({"--report", "summary", "--json", "-"});
  EXPECT_EQ(summary.out, full.out) << "the document itself";
  // Each input's line comes before its messages.
  const std::vector<std::string> lines = lines_of(summary.err);
  // Index of the next input whose line is awaited. It moves on only at a match, so a missing line,
  // or one before its turn, leaves it short of the full count. Other messages in between are
  // passed over.
  std::size_t input = 0;
  for (const std::string& line : lines) {
    if (input < inputs_.size() && line.rfind(inputs_[input] + ": ", 0) == 0) ++input;
  }
  EXPECT_EQ(input, inputs_.size()) << summary.err;
}

TEST(ReportOption, AnUnknownKindIsBadUsage) {
  REQUIRE_EXE();
  const TempDir dir;
  dir.write("puromycin.dat", example("puromycin.dat"));
  // An empty kind does not fall back on the default, and capitals are not accepted for "full".
  for (const std::string kind : {"short", "", "FULL"}) {
    const CommandResult r = run_batch_exe({"--report", kind, "puromycin.dat"}, dir.path());
    EXPECT_EQ(r.status, 2) << kind;
    EXPECT_EQ(r.out, "") << kind;
    EXPECT_NE(r.err.find("--report"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace rivo
