// --files-from and --jsonl: inputs named in a list (a file or standard input) are fitted as the
// same names on the command line are, and JSON Lines hold the JSON document's entries one a line,
// so that a run split into shards and merged with cat is byte for byte one run.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "support/test_names.hpp"

namespace rivo {
namespace {

using testing::CommandResult;
using testing::example;
using testing::quoted;
using testing::read_file;
using testing::run_batch_exe;
using testing::run_shell;
using testing::shipped_examples;
using testing::TempDir;

// The shipped examples in a folder, a file of bad data, a missing file and a table.
class ListFixture : public ::testing::Test {
 protected:
  // Inputs that fail stand among those that can be fitted, so the tests also cover how a run goes
  // on after a failure and in which order it reports.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "data");
    for (const std::string& name : shipped_examples) {
      dir_.write("data/" + name, example(name));
      inputs_.push_back("data/" + name);
    }
    dir_.write("bad.dat", "no model line\n1 2\n");
    // This needs at least three shipped examples. The table inserted at index 1 afterwards moves
    // bad.dat from index 3 to 4; missing.dat stays last and is never written.
    inputs_.insert(inputs_.begin() + 3, "bad.dat");
    inputs_.push_back("missing.dat");
    dir_.write("plate.csv", "S,v\n0.02,76\n0.06,97\n0.11,123\n0.22,159\n0.56,191\n1.1,207\n");
    inputs_.insert(inputs_.begin() + 1, "plate.csv");
  }

  // The inputs as a list, each line ended by `end`, with empty lines among them.
  [[nodiscard]] std::string list(const std::string& end) const {
    // The text begins with an empty line and has another after bad.dat, so a reader that took an
    // empty line for a name or for the end of the list would give a different run.
    std::string text = end;
    for (const std::string& name : inputs_) text += name + end + (name == "bad.dat" ? end : "");
    return text;
  }

  // Runs the same options on the same inputs, either through list.txt or as arguments. The list is
  // not written here: a test that passes true must have written list.txt first.
  [[nodiscard]] CommandResult run(std::vector<std::string> options, bool listed) const {
    if (listed) {
      options.insert(options.end(), {"--files-from", "list.txt"});
    } else {
      options.insert(options.end(), inputs_.begin(), inputs_.end());
    }
    return run_batch_exe(options, dir_.path());
  }

  // Removes the file after reading it, so a later run that writes nothing cannot pass by leaving
  // the earlier run's output in place.
  [[nodiscard]] std::string take(const std::string& name) const {
    const std::filesystem::path p = dir_.path() / name;
    std::string text = read_file(p);
    std::filesystem::remove(p);
    return text;
  }

  // Each run has this folder as its working directory, which is why the names in inputs_ are
  // relative to it.
  TempDir dir_;
  std::vector<std::string> inputs_;
};

TEST_F(ListFixture, ListedInputsAreFittedAsTheSameNamesOnTheCommandLine) {
  REQUIRE_EXE();
  // With "\r\n" the carriage return must not become part of a name, or the files would not be
  // found and the messages would differ.
  for (const std::string end : {"\n", "\r\n"}) {
    dir_.write("list.txt", list(end));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--model", "1", "--json", "out.json"},
          std::vector<std::string>{"--model", "1", "-j", "3", "--summary-csv", "out.csv"}}) {
      const CommandResult given = run(options, false);
      // The third option tells the two sets apart: it is --json in the first and -j in the second,
      // which writes the CSV file. The file is taken before the listed run because both runs write
      // to the same name.
      const std::string given_file = take(options[2] == "--json" ? "out.json" : "out.csv");
      const CommandResult listed = run(options, true);
      const std::string listed_file = take(options[2] == "--json" ? "out.json" : "out.csv");
      EXPECT_EQ(listed.status, given.status);
      EXPECT_EQ(listed.out, given.out);
      EXPECT_EQ(listed.err, given.err);
      EXPECT_EQ(listed_file, given_file);
      // Two empty files would be equal as well, so the comparison counts only if something was
      // written.
      EXPECT_FALSE(given_file.empty());
    }
  }
}

TEST_F(ListFixture, CommandLineInputsComeFirstThenTheList) {
  REQUIRE_EXE();
  dir_.write("list.txt", "data/puromycin.dat\n");
  const CommandResult r = run_batch_exe(
      {"--report", "summary", "data/noncompetitive.dat", "--files-from", "list.txt"}, dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Looks for the position of each input's summary line, since the order of the two is what
  // matters here.
  const std::size_t first = r.out.find("data/noncompetitive.dat: fitted");
  const std::size_t second = r.out.find("data/puromycin.dat: fitted");
  ASSERT_NE(first, std::string::npos) << r.out;
  ASSERT_NE(second, std::string::npos) << r.out;
  EXPECT_LT(first, second);
}

TEST_F(ListFixture, JsonLinesHoldTheDocumentsEntriesOneALine) {
  REQUIRE_EXE();
  const CommandResult r =
      run({"--model", "1", "--json", "out.json", "--jsonl", "out.jsonl"}, false);
  // bad.dat and missing.dat cannot be fitted, so the status is 1 although the other inputs are;
  // both outputs are still written.
  EXPECT_EQ(r.status, 1);
  const nlohmann::json doc = nlohmann::json::parse(take("out.json"));
  const std::string lines = take("out.jsonl");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), '\n');
  std::istringstream in(lines);
  std::size_t i = 0;
  for (std::string line; std::getline(in, line); ++i) {
    // Checked before indexing, because reading past the end of a constant JSON array is undefined.
    // The comparison after the loop catches the opposite case, too few lines.
    ASSERT_LT(i, doc["files"].size());
    EXPECT_EQ(nlohmann::json::parse(line), doc["files"][i]) << line;
  }
  EXPECT_EQ(i, doc["files"].size());
  // On standard output the same bytes, with the reports on standard error.
  const CommandResult to_stdout = run({"--model", "1", "--jsonl", "-"}, false);
  EXPECT_EQ(to_stdout.out, lines);
  // A run with --json - also moves its reports to standard error, so it supplies the text to
  // expect there.
  EXPECT_EQ(to_stdout.err, run({"--model", "1", "--json", "-"}, false).err);
}

TEST_F(ListFixture, AListedInputThatIsAnOutputIsNotRead) {
  REQUIRE_EXE();
  // The file holds a valid example, so it would be fitted if it were read. Only its being the
  // output of the same run keeps it out, and the document ends up with the one other entry.
  dir_.write("out.json", example("puromycin.dat"));
  dir_.write("list.txt", "data/puromycin.dat\nout.json\n");
  const CommandResult r = run_batch_exe(
      {"--report", "summary", "--json", "out.json", "--files-from", "list.txt"}, dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("out.json: it is the output --json out.json, so it is not read"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("out.json:"), std::string::npos) << r.out;
  const nlohmann::json doc = nlohmann::json::parse(take("out.json"));
  EXPECT_EQ(doc["files"].size(), 1U);
}

TEST_F(ListFixture, AListedTableTheModelOptionsCannotFitIsNotRead) {
  REQUIRE_EXE();
  dir_.write("list.txt", "data/puromycin.dat\nplate.csv\n");
  // Without --model the data file can still be fitted, as it names its own model, but the table
  // cannot. One failure of two gives status 1, not the 2 of bad usage.
  const CommandResult r = run_batch_exe({"--files-from", "list.txt"}, dir_.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plate.csv: a table names no model"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 of 2"), std::string::npos) << r.err;
}

// Refused before anything is fitted, with status 2.
struct ListUsage {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

// WithParamInterface adds only GetParam. TestWithParam would bring in a second ::testing::Test
// base beside the one from ListFixture.
class ListUsageRefusals : public ListFixture, public ::testing::WithParamInterface<ListUsage> {};

TEST_P(ListUsageRefusals, AreBadUsage) {
  REQUIRE_EXE();
  // Written for every case, so a refusal of arguments that name list.txt comes from their
  // combination and not from a list that is absent. Only none.txt does not exist.
  dir_.write("list.txt", list("\n"));
  const CommandResult r = run_batch_exe(GetParam().args, dir_.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

const ListUsage list_usages[] = {
    {"NoList", {"--files-from", "none.txt"}, "--files-from none.txt cannot be read"},
    {"EmptyName", {"--files-from", ""}, "--files-from needs a file name"},
    {"ListIsAnOutput",
     {"--files-from", "list.txt", "--jsonl", "list.txt"},
     "--jsonl list.txt is the input list --files-from list.txt; it would be overwritten"},
    {"Plots", {"--files-from", "list.txt", "--svg", "p.svg"}, "--svg names its plots before"},
    {"TwoOnStandardOutput",
     {"--files-from", "list.txt", "--jsonl", "-", "--json", "-"},
     "only one of --json, --jsonl, --svg and --summary-csv can be -"},
    {"NoInput", {"--jsonl", "out.jsonl"}, "FILE is required"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListUsageRefusals, ::testing::ValuesIn(list_usages),
                         testing::NamedBy<&ListUsage::name>{});

TEST_F(ListFixture, TheJobCountIsNotLoweredToTheCommandLinesInputs) {
  REQUIRE_EXE();
  dir_.write("list.txt", list("\n"));
  // The command line itself names no input here, so a job count limited by its inputs would be
  // lowered from 4 with a message.
  const CommandResult r =
      run_batch_exe({"-j", "4", "--model", "1", "--files-from", "list.txt"}, dir_.path());
  EXPECT_EQ(r.err.find("lowered"), std::string::npos) << r.err;
}

#ifndef _WIN32
TEST_F(ListFixture, AListOnStandardInputIsReadAsAFileIs) {
  REQUIRE_EXE();
  dir_.write("list.txt", list("\n"));
  const CommandResult from_file = run({"--model", "1", "--jsonl", "out.jsonl"}, true);
  const std::string file_lines = take("out.jsonl");
  std::string err;
  // The shell is needed for the redirections: the list goes in as standard input and the reports
  // into out.txt, while err receives standard error.
  const int status = run_shell(
      quoted(RIVO_BATCH_EXE) + " --model 1 --jsonl out.jsonl --files-from - <list.txt >out.txt",
      dir_.path(), err);
  EXPECT_EQ(status, from_file.status);
  EXPECT_EQ(err, from_file.err);
  EXPECT_EQ(take("out.txt"), from_file.out);
  EXPECT_EQ(take("out.jsonl"), file_lines);
}

// Shards of the list fitted by separate processes, side by side, their lines merged in the order
// of the shards: the bytes of one run.
TEST_F(ListFixture, ShardsRunByGnuParallelMergeIntoOneRunsJsonLines) {
  REQUIRE_EXE();
  std::string err;
  // A nonzero status from the version query means that the tool cannot be run, and the test is
  // skipped rather than failed.
  if (run_shell("parallel --version >/dev/null 2>&1", dir_.path(), err) != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (scripts/deps.sh installs it)";
  }
  dir_.write("list.txt", list("\n"));
  const CommandResult one = run({"--model", "1", "--jsonl", "one.jsonl"}, true);
  ASSERT_EQ(one.status, 1) << one.err;
  const std::string exe = quoted(RIVO_BATCH_EXE);
  // split makes four pieces, shard.00 to shard.03, without breaking a line, and the shell sorts
  // the names for cat, so the order does not depend on which process ends first. The semicolon
  // matters: parallel returns a failure when a shard has an input that cannot be fitted, and &&
  // would then skip the merge.
  const std::string command =
      "split -n l/4 -d list.txt shard. && parallel --will-cite -j 4 " + exe +
      " -j 1 --model 1 --report none --files-from {} --jsonl {}.jsonl ::: shard.0? ;"
      " cat shard.0?.jsonl >merged.jsonl";
  // The status is ignored because the merged bytes decide; err is shown if they differ.
  static_cast<void>(run_shell(command, dir_.path(), err));
  EXPECT_EQ(read_file(dir_.path() / "merged.jsonl"), read_file(dir_.path() / "one.jsonl")) << err;
}
#endif

}  // namespace
}  // namespace rivo
