// The batch tool's outputs under attack: an output that is an input or another output, empty
// and device names, writes that fail halfway or to a full or closed standard output, writers
// racing for one name, and file names that are not UTF-8 or end in a blank.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "batch_support.hpp"
#include "support/os_only.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::CommandResult;
using testing::quoted;
using testing::read_file;
using testing::run_batch_exe;
using testing::run_shell;
using testing::TempDir;

#ifndef RIVO_BATCH_EXE
#define BATCH_EXE ""
#else
#define BATCH_EXE RIVO_BATCH_EXE
#endif

const std::string mm_file = "1 ! model\n0.5 10\n0.01 0.01\n100 100\n1 5\n2 6.7\n4 8\n8 8.9\n";

// Names in the folder other than the given ones and the helpers' own dot files.
std::vector<std::string> other_files(const std::filesystem::path& dir,
                                     const std::vector<std::string>& known) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  return names;
}

// An output that is an input, or two outputs that are one file, however spelt or linked, is
// refused before anything is read: nothing is printed, written or changed.
TEST(BatchOutput, OutputThatIsAnInputOrAnotherOutputIsRefusedFirst) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("symbolic links");
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "keep.dat", "keep.dat"},
      {"--svg", "keep.dat", "keep.dat"},
      {"--summary-csv", "keep.dat", "keep.dat"},
      {"--json", "keep.dat", "other.dat", "keep.dat"},
      {"--json", "./keep.dat", "keep.dat"},
      {"--json", "../work/keep.dat", "keep.dat"},
      {"--json", "link.dat", "keep.dat"},
      {"--json", "hard.dat", "keep.dat"},
      {"--svg", "same.out", "--json", "same.out", "keep.dat"},
      {"--svg", "same.out", "--json", "./sub/../same.out", "keep.dat"},
      {"--svg", "plot.svg", "--json", "plot-keep.svg", "keep.dat", "other.dat"},
      {"--svg", "plot.dat", "plot-other.dat", "other.dat"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TempDir dir;
    dir.write("keep.dat", mm_file);
    dir.write("other.dat", mm_file);
    dir.write("plot-other.dat", mm_file);
    std::filesystem::create_directory(dir.path() / "sub");
    std::filesystem::create_symlink("keep.dat", dir.path() / "link.dat");
    std::filesystem::create_hard_link(dir.path() / "keep.dat", dir.path() / "hard.dat");
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("rivolantrex-batch: "), std::string::npos);
    EXPECT_EQ(read_file(dir.path() / "keep.dat"), mm_file);
    EXPECT_EQ(read_file(dir.path() / "plot-other.dat"), mm_file);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.dat"));
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "other.dat", "plot-other.dat", "sub", "link.dat",
                                       "hard.dat"}),
              std::vector<std::string>{});
  }
}

// The plots named after a table's group values are planned with every other output before
// anything is fitted or written: a clash with an input or another output is bad usage.
TEST(BatchOutput, PlotsNamedAfterGroupValuesAreCheckedFirst) {
  REQUIRE_EXE();
  const std::string table = "g,S,v\nA,1,5\nB,1,4\nA,2,6.7\nB,2,6\nA,4,8\nB,4,7\nA/B,1,5\nA/B,2,6\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"--group", "g", "--svg", "plot.svg", "--summary-csv", "plot-gt-A.svg", "gt.csv"},
       "--summary-csv plot-gt-A.svg and --svg plot-gt-A.svg name the same file"},
      {{"--group", "g", "--svg", "plot.svg", "--json", "plot-gt-B.svg", "gt.csv"},
       "--json plot-gt-B.svg and --svg plot-gt-B.svg name the same file"},
      {{"--group", "g", "--svg", "plot.svg", "--json", "plot-gt-A_B.svg", "gt.csv"},
       "--json plot-gt-A_B.svg and --svg plot-gt-A_B.svg name the same file"},
      {{"--group", "g", "--svg", "plot.svg", "gt.csv", "plot-gt-A.svg"},
       "--svg plot-gt-A.svg is the input plot-gt-A.svg; it would be overwritten"},
      {{"--group", "g", "--svg", "plot.svg", "--json", "plot-gt-A-2.svg", "gt.csv", "gt.csv"},
       "--json plot-gt-A-2.svg and --svg plot-gt-A-2.svg name the same file"},
      {{"--group", "g", "--svg", "plot.svg", "--json", "plot-keep.svg", "gt.csv", "keep.dat"},
       "--json plot-keep.svg and --svg plot-keep.svg name the same file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    TempDir dir;
    dir.write("gt.csv", table);
    dir.write("keep.dat", mm_file);
    dir.write("plot-gt-A.svg", mm_file);
    std::vector<std::string> args{"--model", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "rivolantrex-batch: " + c.err + "\n");
    EXPECT_EQ(read_file(dir.path() / "plot-gt-A.svg"), mm_file);
    EXPECT_EQ(other_files(dir.path(), {"gt.csv", "keep.dat", "plot-gt-A.svg"}),
              std::vector<std::string>{});
  }
}

// A plot's planned name does not depend on whether the fits before it were plotted: the second
// of two files of one name is plot-keep-2.svg also when the first is refused.
TEST(BatchOutput, APlotTakesItsPlannedNameWhetherOrNotTheFitsBeforeItArePlotted) {
  REQUIRE_EXE();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a");
  std::filesystem::create_directories(dir.path() / "b");
  dir.write("a/keep.dat", "1\n0.5 10\n0.01 0.01\n100 100\n1 x\n");
  dir.write("b/keep.dat", mm_file);
  dir.write("gt.csv", "g,S,v\nB,1,0\nB,2,3\nA,1,5\nA,2,6.7\nA,4,8\n");
  const CommandResult r = run_batch_exe({"--model", "1", "--weight", "relative", "--group", "g",
                                         "--svg", "plot.svg", "a/keep.dat", "gt.csv", "b/keep.dat"},
                                        dir.path());
  EXPECT_EQ(r.status, 1);  // a/keep.dat and group B are refused
  std::vector<std::string> plots = other_files(dir.path(), {"a", "b", "gt.csv"});
  std::sort(plots.begin(), plots.end());
  EXPECT_EQ(plots, (std::vector<std::string>{"plot-gt-A.svg", "plot-keep-2.svg"}));
}

// Names that cannot be an output: empty, a device, a folder, or several on standard output.
TEST(BatchOutput, OutputNamesThatCannotBeWrittenAreBadUsage) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("/dev/null and /dev/full");
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "", "keep.dat"},
      {"--svg", "", "keep.dat"},
      {"--summary-csv", "", "keep.dat"},
      {"--json", "/dev/null", "keep.dat"},
      {"--json", "/dev/full", "keep.dat"},
      {"--svg", "folder", "keep.dat"},
      {"--json", "-", "--svg", "-", "keep.dat"},
      {"--svg", "-", "keep.dat", "keep.dat"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TempDir dir;
    dir.write("keep.dat", mm_file);
    std::filesystem::create_directory(dir.path() / "folder");
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("rivolantrex-batch: "), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// "-" is standard output for every output option, and the text reports then go to standard
// error; a plot written there is the same document as the plot written to a file.
TEST(BatchOutput, DashIsStandardOutputForEveryOption) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("keep.dat", mm_file);
  ASSERT_EQ(
      run_batch_exe({"--svg", "plot.svg", "--summary-csv", "s.csv", "keep.dat"}, dir.path()).status,
      0);
  const struct {
    const char* option;
    const char* file;
  } cases[] = {{"--svg", "plot.svg"}, {"--summary-csv", "s.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const CommandResult r = run_batch_exe({c.option, "-", "keep.dat"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, read_file(dir.path() / c.file));
    EXPECT_NE(r.err.find("Final parameters"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "-"));
  }
}

// A write that fails halfway leaves the previous file as it was and says why; a full or closed
// standard output is a failed run with the reason.
TEST(BatchOutput, FailedWritesKeepTheOldFileAndAreReportedWithTheReason) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("a POSIX shell, ulimit and /dev/full");
  const std::string exe = quoted(BATCH_EXE);
  const struct {
    const char* what;
    std::string command;
    std::string reason;
  } cases[] = {
      {"file-size limit on the JSON",
       "trap '' XFSZ; ulimit -f 2; " + exe +
           " --json old.json keep.dat keep.dat keep.dat >/dev/null",
       "cannot write the JSON document old.json (File too large)"},
      {"file-size limit on the plot",
       "trap '' XFSZ; ulimit -f 2; " + exe + " --svg old.json keep.dat >/dev/null",
       "cannot write the plot old.json (File too large)"},
      {"full standard output", exe + " keep.dat >/dev/full",
       "cannot write to standard output (No space left on device)"},
      {"JSON to a full standard output", exe + " --json - keep.dat >/dev/full",
       "cannot write to standard output (No space left on device)"},
      {"closed standard output", exe + " keep.dat >&-",
       "cannot write to standard output (Bad file descriptor)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("keep.dat", mm_file);
    dir.write("old.json", "{\"an\": \"older document\"}\n");
    std::string err;
    EXPECT_EQ(run_shell(c.command, dir.path(), err), 1);
    EXPECT_NE(err.find("rivolantrex-batch: " + c.reason + "\n"), std::string::npos) << err;
    EXPECT_EQ(read_file(dir.path() / "old.json"), "{\"an\": \"older document\"}\n");
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "old.json"}), std::vector<std::string>{});
  }
}

// Fifteen runs writing one JSON name at the same time: whichever ends last, the file is one
// whole document.
TEST(BatchOutput, ConcurrentWritersLeaveOneWholeDocument) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("a POSIX shell running writers side by side");
  TempDir dir;
  dir.write("keep.dat", mm_file);
  const std::string exe = quoted(BATCH_EXE);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::string err;
    const std::string command = "for i in $(seq 15); do " + exe +
                                " --json same.json keep.dat keep.dat >/dev/null & done; wait";
    EXPECT_EQ(run_shell(command, dir.path(), err), 0);
    EXPECT_EQ(err, "");
    const auto doc = nlohmann::json::parse(read_file(dir.path() / "same.json"), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["files"].size(), 2u);
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "same.json"}), std::vector<std::string>{});
  }
}

// File names of any bytes: each is fitted under its own name, the JSON document is valid
// (bytes that are not UTF-8 replaced) and so is the plot's text; a name ending in a blank is
// that file, not the one without the blank.
TEST(BatchOutput, AnyFileNameIsCarriedIntoTheJsonAndThePlot) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("names of bytes that are not UTF-8 (Windows names are UTF-16)");
  const std::vector<std::string> names = {"\xff.dat",         "caf\xe9.dat", "\xc0\xaf.dat",
                                          "\xef\xbf\xbe.dat", "x.dat ",      "caf\xc3\xa9.dat"};
  // JSON may hold a non-character (U+FFFE) but not a byte that is not UTF-8 (U+FFFD instead).
  const std::vector<std::string> in_json = {
      "\xef\xbf\xbd.dat", "caf\xef\xbf\xbd.dat", "\xef\xbf\xbd\xef\xbf\xbd.dat", "\xef\xbf\xbe.dat",
      "x.dat ",           "caf\xc3\xa9.dat"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    SCOPED_TRACE(name);
    TempDir dir;
    dir.write(name, mm_file);
    dir.write("x.dat", "7\n");  // what a trimmed "x.dat " would name: refused as model 7
    const CommandResult r = run_batch_exe({"--json", "r.json", "--svg", "p.svg", name}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(read_file(dir.path() / "r.json"), nullptr, false);
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["files"].size(), 1u);
    EXPECT_EQ(doc["files"][0]["status"], "fitted");
    EXPECT_EQ(doc["files"][0]["file"], in_json[i]);
    const std::string svg = read_file(dir.path() / "p.svg");
    EXPECT_EQ(valid_utf8(svg), svg) << "the plot is not valid UTF-8 without non-characters";
    EXPECT_NE(svg.find(valid_utf8(name)), std::string::npos);
  }
  TempDir dir;
  for (const std::string& name : names) dir.write(name, mm_file);
  dir.write("x.dat", "7\n");
  std::vector<std::string> args = {"--json", "all.json"};
  args.insert(args.end(), names.begin(), names.end());
  const CommandResult r = run_batch_exe(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(read_file(dir.path() / "all.json"), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["files"].size(), names.size());
}

// Data at the edge of the doubles: the plot is written with finite coordinates (under the
// sanitizer build a conversion of an infinity to an integer would end the run).
TEST(BatchOutput, ExtremeValuesGiveAPlotWithFiniteCoordinates) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("edge.dat", "1\n0.5 10\n0.01 0.01\n100 100\n1 -1.7e308\n2 1.7e308\n4 8\n8 8.9\n");
  const CommandResult r = run_batch_exe({"--svg", "p.svg", "edge.dat"}, dir.path());
  EXPECT_NE(r.status, -1);
  if (std::filesystem::exists(dir.path() / "p.svg")) {
    const std::string svg = read_file(dir.path() / "p.svg");
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
  }
}

}  // namespace
}  // namespace rivo
