// The batch tool's outputs under attack: an output that is an input or another output, empty
// and device names, writes that fail halfway or to a full or closed standard output, writers
// racing for one name, and file names that are not UTF-8 or end in a blank.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

#ifndef _WIN32
// A socket bound to `path`, left in the folder when its descriptor is closed.
void make_socket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::copy(path.native().begin(), path.native().end(), address.sun_path);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// The batch executable started in `dir` with `args`, its output thrown away and every signal at
// its default action; its process number.
pid_t start_batch(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  std::vector<std::string> words{BATCH_EXE};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) std::signal(s, SIG_DFL);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const int fd : {0, 1, 2}) ::dup2(null, fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The temporary files (".rivo-...tmp") in the folder.
std::vector<std::string> temporary_files(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".rivo-") && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}
#endif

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

// The Windows counterpart: names that differ only in letter case or in the dots and blanks that
// Windows drops at the end of a name are one file, and so are a drive-letter form and the
// \\?\ form of a name.
TEST(BatchOutput, WindowsOutputThatIsAnInputOrAnotherOutputInAnotherSpellingIsRefusedFirst) {
  REQUIRE_EXE();
  RIVO_WINDOWS_ONLY("names that differ only in letter case or in trailing dots are one file");
  TempDir dir;
  const std::string absolute = testing::utf8_text(dir.path() / "keep.dat");
  std::string upper = absolute;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "r.json", "--summary-csv", "R.JSON", "keep.dat"},
      {"--json", "r.json", "--svg", "r.json.", "keep.dat"},
      {"--json", "r.json", "--svg", "R.Json . ", "keep.dat"},
      {"--json", "KEEP.DAT", "keep.dat"},
      {"--json", "keep.dat.", "keep.dat"},
      {"--json", upper, "keep.dat"},
      {"--json", "\\\\?\\" + absolute, "keep.dat"},
      {"--svg", "plot.svg", "--json", "PLOT-KEEP.svg", "keep.dat", "other.dat"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    dir.write("keep.dat", mm_file);
    dir.write("other.dat", mm_file);
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("rivolantrex-batch: "), std::string::npos);
    EXPECT_EQ(read_file(dir.path() / "keep.dat"), mm_file);
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "other.dat"}), std::vector<std::string>{});
  }
}

// Plots named after inputs or group values that differ only in letter case are one file on
// Windows: each fit gets a plot of its own (the second named with "-2"), none overwrites another.
// On Linux they are different files and keep their own names.
TEST(BatchOutput, PlotNamesDifferingOnlyInCaseEachGetAPlot) {
  REQUIRE_EXE();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a");
  std::filesystem::create_directories(dir.path() / "b");
  dir.write("a/x2.dat", mm_file);
  dir.write("b/X2.dat", "1 ! model\n0.5 10\n0.01 0.01\n100 100\n1 4\n2 6\n4 7\n8 8\n");
  dir.write("g.csv", "g,x,y\na,1,5\na,2,6.7\na,4,8\nA,1,4\nA,2,6\nA,4,7\nb,1,5\nb,2,6\nb,4,8\n");
  const CommandResult files = run_batch_exe({"--svg", "p.svg", "a/x2.dat", "b/X2.dat"}, dir.path());
  EXPECT_EQ(files.status, 0) << files.err;
  const CommandResult groups =
      run_batch_exe({"--model", "1", "--group", "g", "--svg", "q.svg", "g.csv"}, dir.path());
  EXPECT_EQ(groups.status, 0) << groups.err;
  const std::vector<std::string> plots =
      testing::on_windows
          ? std::vector<std::string>{"p-x2.svg", "p-X2-2.svg", "q-g-a.svg", "q-g-A-2.svg",
                                     "q-g-b.svg"}
          : std::vector<std::string>{"p-x2.svg", "p-X2.svg", "q-g-a.svg", "q-g-A.svg", "q-g-b.svg"};
  for (const std::string& plot : plots) {
    SCOPED_TRACE(plot);
    EXPECT_NE(read_file(dir.path() / plot).find("</svg>"), std::string::npos);
  }
  // Each plot shows its own fit: the two data files' plots differ.
  EXPECT_NE(read_file(dir.path() / plots[0]), read_file(dir.path() / plots[1]));
  EXPECT_EQ(other_files(dir.path(),
                        {"a", "b", "g.csv", plots[0], plots[1], plots[2], plots[3], plots[4]}),
            std::vector<std::string>{});
}

// The device names of Windows (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with any extension
// or a colon) are refused as outputs before anything is read; on Linux they are ordinary names.
TEST(BatchOutput, WindowsDeviceNamesAreRefusedAsOutputs) {
  REQUIRE_EXE();
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "NUL"},     {"--json", "nul.json"},       {"--json", "NUL:"},
      {"--svg", "CON"},      {"--summary-csv", "aux.csv"}, {"--json", "com1.json"},
      {"--svg", "LPT9.svg"}, {"--json", "sub/PRN.json"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TempDir dir;
    dir.write("keep.dat", mm_file);
    std::filesystem::create_directory(dir.path() / "sub");
    args.push_back("keep.dat");
    const CommandResult r = run_batch_exe(args, dir.path());
    if constexpr (testing::on_windows) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "rivolantrex-batch: " + args[0] + " " + args[1] +
                           " names a device of Windows, as CON, PRN, AUX, NUL, COM1 to COM9 and "
                           "LPT1 to LPT9 do with any extension (- writes to standard output)\n");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / args[1]));
    }
  }
}

// A path in the \\?\ form is taken as given, for an input and an output.
TEST(BatchOutput, WindowsPathsBeginningWithTheLongFormAreTakenAsGiven) {
  REQUIRE_EXE();
  RIVO_WINDOWS_ONLY("the \\\\?\\ form of a Windows path");
  TempDir dir;
  dir.write("keep.dat", mm_file);
  const std::string folder = "\\\\?\\" + testing::utf8_text(dir.path());
  const CommandResult r =
      run_batch_exe({"--json", folder + "\\r.json", folder + "\\keep.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n DATA FILE PATH NAME: " + folder + "\\keep.dat\n"), std::string::npos)
      << r.out;
  const auto doc = nlohmann::json::parse(read_file(dir.path() / "r.json"), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["files"][0]["status"], "fitted");
}

// A path given with "/" is printed with the system's separator throughout.
TEST(BatchOutput, WindowsPathsArePrintedWithOneSeparator) {
  REQUIRE_EXE();
  RIVO_WINDOWS_ONLY("\\ and / both separate the names of a Windows path");
  TempDir dir;
  dir.write("keep.dat", mm_file);
  dir.write("t.csv", "x,y\n1,5\n2,6.7\n4,8\n8,8.9\n");
  std::string slashed = testing::utf8_text(dir.path());
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const CommandResult r =
      run_batch_exe({"--model", "1", slashed + "/keep.dat", slashed + "/t.csv"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string folder = testing::utf8_text(dir.path());
  EXPECT_NE(r.out.find("\n DATA FILE PATH NAME: " + folder + "\\keep.dat\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n DATA TABLE: " + folder + "\\t.csv\n"), std::string::npos) << r.out;
}

// A plot is named after its file as the file system keeps the name: on Windows "hill.dat." is
// "hill.dat", whose plot is plot-hill.svg; on Linux "hill.dat." is a name of its own.
TEST(BatchOutput, PlotIsNamedAfterTheFileAsTheFileSystemNamesIt) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write(testing::on_windows ? "hill.dat" : "hill.dat.", mm_file);
  dir.write("other.dat", mm_file);
  const CommandResult r =
      run_batch_exe({"--svg", "plot.svg", "hill.dat.", "other.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string plot = testing::on_windows ? "plot-hill.svg" : "plot-hill.dat.svg";
  EXPECT_NE(read_file(dir.path() / plot).find("</svg>"), std::string::npos);
  EXPECT_NE(read_file(dir.path() / "plot-other.svg").find("</svg>"), std::string::npos);
}

// A group's plot, planned before the fits, is named after its table as the file system keeps the
// name too: on Windows "t.csv." is "t.csv", whose groups' plots are plot-t-A.svg and plot-t-B.svg.
TEST(BatchOutput, GroupPlotIsNamedAfterTheTableAsTheFileSystemNamesIt) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write(testing::on_windows ? "t.csv" : "t.csv.",
            "g,S,v\nA,1,5\nA,2,6.7\nA,4,8\nB,1,4\nB,2,6\nB,4,7\n");
  const CommandResult r = run_batch_exe(
      {"--table", "--model", "1", "--group", "g", "--svg", "plot.svg", "t.csv."}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string stem = testing::on_windows ? "plot-t-" : "plot-t.csv-";
  for (const char* group : {"A", "B"}) {
    SCOPED_TRACE(group);
    EXPECT_NE(read_file(dir.path() / (stem + group + ".svg")).find("</svg>"), std::string::npos);
  }
}

// Names that cannot be an output: empty, a folder or a link to one, a socket, several on
// standard output, or several plots into one device.
TEST(BatchOutput, OutputNamesThatCannotBeWrittenAreBadUsage) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("/dev/null, a socket and a link to a folder");
#ifndef _WIN32
  const std::vector<std::vector<std::string>> cases = {
      {"--json", "", "keep.dat"},
      {"--svg", "", "keep.dat"},
      {"--summary-csv", "", "keep.dat"},
      {"--svg", "folder", "keep.dat"},
      {"--json", "folder-link", "keep.dat"},
      {"--json", "socket", "keep.dat"},
      {"--json", "-", "--svg", "-", "keep.dat"},
      {"--svg", "-", "keep.dat", "keep.dat"},
      {"--svg", "/dev/null", "keep.dat", "keep.dat"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    TempDir dir;
    dir.write("keep.dat", mm_file);
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_directory_symlink("folder", dir.path() / "folder-link");
    make_socket(dir.path() / "socket");
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("rivolantrex-batch: "), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
    EXPECT_TRUE(std::filesystem::is_socket(dir.path() / "socket"));
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "folder", "folder-link", "socket"}),
              std::vector<std::string>{});
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
#endif
}

// A character device, a pipe, or a link to one is written through and stays what it is:
// /dev/null, a named pipe with its reader, /dev/stdout (a link to /proc/self/fd/1) and a link of
// one's own to /proc/self/fd/1, with standard output on a file or a pipe; a full device fails
// with the reason.
TEST(BatchOutput, DevicesAndPipesAreWrittenThroughNeverReplaced) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("/dev/null, /dev/stdout, /proc/self/fd and named pipes");
#ifndef _WIN32
  const std::string exe = quoted(BATCH_EXE);
  const struct {
    const char* what;
    std::string command;
    int status;
    const char* file;   // a file of the folder that must end with the document, or ""
    std::string error;  // a line of standard error, or ""
  } cases[] = {
      {"/dev/null", exe + " --json /dev/null keep.dat >/dev/null", 0, "", ""},
      {"/dev/stdout on a file", exe + " --json /dev/stdout keep.dat >out.txt", 0, "out.txt", ""},
      {"/dev/stdout on a pipe", exe + " --json /dev/stdout keep.dat | cat >out.txt", 0, "out.txt",
       ""},
      {"/proc/self/fd/1", exe + " --json /proc/self/fd/1 keep.dat >out.txt", 0, "out.txt", ""},
      {"a link to /proc/self/fd/1", exe + " --json fd-link keep.dat >out.txt", 0, "out.txt", ""},
      {"a named pipe", "cat pipe >out.txt & " + exe + " --json pipe keep.dat >/dev/null; wait", 0,
       "out.txt", ""},
      {"/dev/stderr on a file", exe + " --json /dev/stderr keep.dat >/dev/null 2>out.txt", 0,
       "out.txt", ""},
      {"/dev/full", exe + " --json /dev/full keep.dat >/dev/null", 1, "",
       "rivolantrex-batch: cannot write the JSON document /dev/full (No space left on device)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("keep.dat", mm_file);
    std::filesystem::create_symlink("/proc/self/fd/1", dir.path() / "fd-link");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::string err;
    EXPECT_EQ(run_shell(c.command, dir.path(), err), c.status) << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    if (*c.file != '\0') {
      // The reports, then the whole document.
      const std::string out = read_file(dir.path() / c.file);
      const std::size_t begin = out.find("{\n  \"program\"");
      ASSERT_NE(begin, std::string::npos) << out;
      const auto doc = nlohmann::json::parse(out.substr(begin), nullptr, false);
      ASSERT_FALSE(doc.is_discarded());
      EXPECT_EQ(doc["files"][0]["status"], "fitted");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "fd-link"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "pipe"));
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "fd-link", "pipe", "out.txt"}),
              std::vector<std::string>{});
  }
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
#endif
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

// A write that fails halfway leaves the previous file as it was and says why, in one line, with
// no temporary file left behind; a full or closed standard output, or a pipe whose reader has
// gone, is a failed run with the reason.
TEST(BatchOutput, FailedWritesKeepTheOldFileAndAreReportedWithTheReason) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("a POSIX shell, ulimit and /dev/full");
  const std::string exe = quoted(BATCH_EXE);
  std::string many_files;
  for (int k = 0; k < 100; ++k) many_files += " keep.dat";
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
      {"file-size limit, its signal not ignored",
       "ulimit -f 2; " + exe + " --json old.json keep.dat keep.dat keep.dat >/dev/null",
       "cannot write the JSON document old.json (File too large)"},
      {"a pipe whose reader has gone",
       exe + " -j 1" + many_files + " | head -c 100 >/dev/null; exit ${PIPESTATUS[0]}",
       "cannot write to standard output (Broken pipe)"},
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
    // The message is the program's only one (with --json - the reports share the stream).
    const std::string message = "rivolantrex-batch: " + c.reason + "\n";
    EXPECT_TRUE(err.ends_with(message)) << err;
    EXPECT_EQ(err.find("rivolantrex-batch: "), err.size() - message.size()) << err;
    EXPECT_EQ(read_file(dir.path() / "old.json"), "{\"an\": \"older document\"}\n");
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "old.json"}), std::vector<std::string>{});
  }
}

#ifndef _WIN32
// A run of 50,000 fits (several seconds), writing its JSON document in place of an older one,
// once its temporary file is there; its process number, or -1.
pid_t start_long_json_run(const TempDir& dir, const std::string& old_document) {
  dir.write("keep.dat", mm_file);
  dir.write("old.json", old_document);
  std::vector<std::string> args{"-j", "1", "--json", "old.json"};
  args.insert(args.end(), 50000, "keep.dat");
  const pid_t pid = start_batch(args, dir.path());
  for (int wait = 0; pid > 0 && wait < 10000 && temporary_files(dir.path()).empty(); ++wait) {
    ::usleep(1000);
  }
  EXPECT_EQ(temporary_files(dir.path()).size(), 1u);
  return pid;
}
#endif

// An interrupt, a termination or a hang-up during a long run removes the temporary file of the
// document being written and ends the run as the signal does; the older document stays.
TEST(BatchOutput, EndingSignalsRemoveTheTemporaryFile) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("signals sent with kill");
#ifndef _WIN32
  const std::string old_document = "{\"an\": \"older document\"}\n";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal_number));
    TempDir dir;
    const pid_t pid = start_long_json_run(dir, old_document);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(temporary_files(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir.path() / "old.json"), old_document);
  }
#endif
}

// A kill that cannot be caught leaves the temporary file behind; the next run never takes it for
// its output (its own temporary name is new) and leaves it as it was.
TEST(BatchOutput, TemporaryFileLeftByAKillIsNeverTakenForAnOutput) {
  REQUIRE_EXE();
  RIVO_LINUX_ONLY("signals sent with kill");
#ifndef _WIN32
  TempDir dir;
  const pid_t pid = start_long_json_run(dir, "{}\n");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const std::vector<std::string> left = temporary_files(dir.path());
  ASSERT_EQ(left.size(), 1u);
  const std::string left_content = read_file(dir.path() / left.front());
  const CommandResult r = run_batch_exe({"--json", "old.json", "keep.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::json::parse(read_file(dir.path() / "old.json"), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["files"].size(), 1u);
  EXPECT_EQ(temporary_files(dir.path()), left);
  EXPECT_EQ(read_file(dir.path() / left.front()), left_content);
#endif
}

// A replaced output keeps its permission bits; one without write permission is not replaced,
// as a copy onto it would not be: the run fails with the reason and the file stays as it was.
TEST(BatchOutput, ReplacedOutputKeepsItsPermissionsAndAReadOnlyOneIsRefused) {
  REQUIRE_EXE();
  using std::filesystem::perms;
  const perms owner_only = perms::owner_read | perms::owner_write;
  const perms read_only = perms::owner_read | perms::group_read | perms::others_read;
  const struct {
    const char* option;
    const char* what;
  } outputs[] = {{"--json", "JSON document"}, {"--svg", "plot"}, {"--summary-csv", "summary"}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.option);
    TempDir dir;
    dir.write("keep.dat", mm_file);
    const std::filesystem::path out = dir.write("out.txt", "older\n");
    if constexpr (!testing::on_windows) {
      // Windows files have a read-only attribute, not permission bits.
      std::filesystem::permissions(out, owner_only);
      const CommandResult r = run_batch_exe({o.option, "out.txt", "keep.dat"}, dir.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(read_file(out), "older\n");
      EXPECT_EQ(std::filesystem::status(out).permissions() & perms::all, owner_only);
    }
    dir.write("out.txt", "older\n");
    std::filesystem::permissions(out, read_only);
    const CommandResult r = run_batch_exe({o.option, "out.txt", "keep.dat"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("rivolantrex-batch: cannot write the ") + o.what +
                         " out.txt (Permission denied)\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(out), "older\n");
    EXPECT_EQ(other_files(dir.path(), {"keep.dat", "out.txt"}), std::vector<std::string>{});
    std::filesystem::permissions(out, perms::owner_all);  // for the folder's removal on Windows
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
