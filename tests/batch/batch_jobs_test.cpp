// Files fitted side by side (-j) come out exactly as one after the other: standard output,
// standard error, the JSON document, every plot and the summary file, byte for byte, over a mix
// of fitted and refused files, comparisons, profiles, grouped tables and plots of one name. And the
// ordered work underneath: results handed on in order, a bounded window, a failure at its turn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "batch/options.hpp"
#include "batch/ordered_work.hpp"
#include "batch/output_files.hpp"
#include "batch_support.hpp"
#include "util/platform.hpp"

namespace rivo {
namespace {

using testing::CommandResult;
using testing::read_file;
using testing::run_batch_exe;
using testing::TempDir;

// Every file under `dir` that is not one of `inputs`, by its path relative to `dir`, with its
// content; the files are removed, so that the next run starts from the inputs alone.
std::map<std::string, std::string> take_outputs(const std::filesystem::path& dir,
                                                const std::set<std::string>& inputs) {
  std::map<std::string, std::string> outputs;
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).generic_string();
    if (e.is_regular_file() && inputs.count(rel) == 0) found.push_back(e.path());
  }
  for (const std::filesystem::path& p : found) {
    outputs[p.lexically_relative(dir).generic_string()] = read_file(p);
    std::filesystem::remove(p);
  }
  return outputs;
}

// Copies of the shipped examples in several folders (so that plot names clash), a file of 1004
// points first and in the middle (so that the files after it finish before it), a file of bad
// data, a folder named like a data file, a missing file, and tables: one of three curves with a
// row without a group value, and one with a text cell, which is refused whole.
class JobsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path examples = RIVO_EXAMPLES_DIR;
    const std::string slow =
        read_file(std::filesystem::path(RIVO_SOURCE_DIR) / "bench/data/michaelis_menten_1004.dat");
    add("slow.dat", slow);
    for (int copy = 0; copy < 4; ++copy) {
      const std::string folder = "c" + std::to_string(copy) + "/";
      for (const auto& e : std::filesystem::directory_iterator(examples)) {
        if (e.path().extension() != ".dat") continue;
        add(folder + e.path().filename().string(), read_file(e.path()));
      }
      add(folder + "bad.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.06 x7\n");
      if (copy == 1) add(folder + "slow.dat", slow);
      files_.push_back(folder + "missing.dat");
    }
    std::filesystem::create_directories(dir_.path() / "folder.dat");
    files_.push_back("folder.dat");
    add("plate.csv",
        "well,conc,rate\n"
        "A1,0.02,76\nB1,0.02,47\nA1,0.06,97\nB1,0.06,107\n"
        ",0.1,12\n"
        "A1,0.11,123\nB1,0.11,139\nA1,0.22,159\nB1,0.22,152\n"
        "C 1,0.02,50\nC 1,0.06,90\nC 1,0.11,120\nC 1,0.22,150\n"
        "A1,0.56,191\nB1,0.56,201\nA1,1.10,207\nB1,1.10,200\n");
    add("text.csv", "well,conc,rate\nA1,0.02,76\nA1,0.06,ninety\nA1,0.11,123\n");
  }

  void add(const std::string& name, const std::string& content) {
    const std::filesystem::path p = dir_.path() / name;
    std::filesystem::create_directories(p.parent_path());
    dir_.write(name, content);
    inputs_.insert(name);
    files_.push_back(name);
  }

  [[nodiscard]] std::vector<std::string> data_files() const {
    std::vector<std::string> data;
    for (const std::string& f : files_) {
      if (f.size() < 4 || f.compare(f.size() - 4, 4, ".csv") != 0) data.push_back(f);
    }
    return data;
  }

  // Runs the tool with -j 1 and with -j 8 on the same folder and compares everything.
  void expect_same_with_one_and_eight(const std::vector<std::string>& options,
                                      const std::vector<std::string>& inputs,
                                      bool writes_files = true) {
    std::vector<CommandResult> results;
    std::vector<std::map<std::string, std::string>> written;
    for (const char* jobs : {"1", "8"}) {
      std::vector<std::string> args = {"-j", jobs};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), inputs.begin(), inputs.end());
      results.push_back(run_batch_exe(args, dir_.path()));
      written.push_back(take_outputs(dir_.path(), inputs_));
    }
    EXPECT_EQ(results[0].status, 1);  // some files are refused
    EXPECT_EQ(results[1].status, results[0].status);
    EXPECT_EQ(results[1].out, results[0].out);
    // On a machine of one core -j 8 is lowered to 4, and says so first.
    std::string err8 = results[1].err;
    if (err8.rfind(lowered_note, 0) == 0) err8.erase(0, err8.find('\n') + 1);
    EXPECT_EQ(err8, results[0].err);
    EXPECT_EQ(written[0].empty(), !writes_files);
    EXPECT_EQ(written[1], written[0]);
    for (const auto& [name, content] : written[0]) {
      EXPECT_EQ(written[1].count(name), 1U) << name;
    }
  }

  static constexpr const char* lowered_note = "rivolantrex-batch: -j 8 is lowered to ";
  TempDir dir_;
  std::set<std::string> inputs_;
  std::vector<std::string> files_;  // in the order they are given to the tool
};

TEST_F(JobsFixture, DataFilesWithComparisonJsonAndPlotsOfOneName) {
  REQUIRE_EXE();
  expect_same_with_one_and_eight({"--compare", "--json", "all.json", "--svg", "plot.svg"},
                                 data_files());
}

TEST_F(JobsFixture, WeightedFitsWithJsonOnStandardOutputAndTheReportsOnStandardError) {
  REQUIRE_EXE();
  expect_same_with_one_and_eight({"--json", "-", "--weight", "relative"}, data_files(), false);
}

TEST_F(JobsFixture, GroupedTablesAmongDataFilesWithProfilesAndSummaryFile) {
  REQUIRE_EXE();
  // With --model every input is fitted as Michaelis-Menten, the tables curve by curve.
  // Without the 1004-point file, whose profiles would take long: the curves and files differ
  // enough in their cost (two models compared, each profiled) to finish out of order.
  std::vector<std::string> inputs = {"plate.csv",      "c0/puromycin.dat", "text.csv",
                                     "c0/missing.dat", "plate.csv",        "c1/puromycin.dat"};
  const std::vector<std::string> more = data_files();
  inputs.insert(inputs.end(), more.begin() + 1, more.begin() + 13);
  expect_same_with_one_and_eight(
      {"--model", "1", "--compare", "--profile", "--group", "well", "--x1", "conc", "--y", "rate",
       "--json", "all.json", "--svg", "plot.svg", "--summary-csv", "summary.csv"},
      inputs);
}

// Enough data files in a row that the threads take them in batches of the largest size, with
// a table among them that ends a batch.
TEST_F(JobsFixture, ManyDataFilesInBatchesWithSummaryLinesAndJsonLines) {
  REQUIRE_EXE();
  std::vector<std::string> inputs;
  for (int round = 0; round < 6; ++round) {
    const std::vector<std::string> data = data_files();
    inputs.insert(inputs.end(), data.begin(), data.end());
    if (round == 3) inputs.push_back("text.csv");
  }
  // Batches of up to 16 files without JSON or full reports, of 2 with them.
  expect_same_with_one_and_eight({"--model", "1", "--report", "summary"}, inputs, false);
  for (const char* report : {"summary", "full"}) {
    expect_same_with_one_and_eight(
        {"--model", "1", "--report", report, "--json", "all.json", "--jsonl", "all.jsonl"}, inputs);
  }
}

TEST(BatchJobs, CountMustBeAWholeNumberOfAtLeastOne) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.06 97\n0.11 123\n0.22 159\n");
  for (const std::string bad :
       {"0", "-1", "-8", "abc", "1.5", "", "+2", " 3", "4x", "1e2", "99999999999999999999"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-j", bad, "p.dat"}, {"--jobs=" + bad, "p.dat"}}) {
      const CommandResult r = run_batch_exe(args, dir.path());
      EXPECT_EQ(r.status, 2) << bad;
      EXPECT_EQ(r.out, "") << bad;
      // "--jobs=" with nothing after it is the option parser's to refuse.
      if (bad.empty() && args.size() == 2) continue;
      EXPECT_EQ(r.err, "rivolantrex-batch: --jobs takes a whole number of at least 1, not \"" +
                           bad + "\"\n")
          << bad;
    }
  }
  const CommandResult missing = run_batch_exe({"p.dat", "-j"}, dir.path());
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  for (const char* good : {"1", "3", "64"}) {
    const CommandResult r = run_batch_exe({"-j", good, "p.dat"}, dir.path());
    EXPECT_EQ(r.status, 0) << good << r.err;
  }
}

// A count above the inputs (each one fit) or above 4 times the cores is lowered; a table read
// by groups may hold any number of curves, so it lowers nothing.
TEST(BatchJobs, TheCountIsLoweredToTheInputsAndToFourTimesTheCores) {
  struct Case {
    const char* what;
    unsigned asked;
    std::vector<std::string> files;
    bool grouped;
    unsigned cores;
    unsigned jobs;
    std::string note;
  };
  const std::vector<Case> cases{
      {"within both", 3, {"a.dat", "b.dat", "c.dat"}, false, 4, 3, ""},
      {"above the inputs",
       8,
       {"a.dat", "b.dat", "c.dat"},
       false,
       4,
       3,
       "-j 8 is lowered to 3, the number of inputs"},
      {"one input", 2, {"a.dat"}, false, 4, 1, "-j 2 is lowered to 1, the one input"},
      {"above the cores", 100000, std::vector<std::string>(500, "a.dat"), false, 15, 60,
       "-j 100000 is lowered to 60, 4 times the 15 cores"},
      {"one core", 9, std::vector<std::string>(10, "a.dat"), false, 1, 4,
       "-j 9 is lowered to 4, 4 times the 1 core"},
      {"a grouped table counts as many", 8, {"plate.csv"}, true, 4, 8, ""},
      {"a grouped table and the cores",
       100,
       {"plate.csv"},
       true,
       2,
       8,
       "-j 100 is lowered to 8, 4 times the 2 cores"},
      {"--group over data files only",
       8,
       {"a.dat", "b.dat"},
       true,
       4,
       2,
       "-j 8 is lowered to 2, the number of inputs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BatchOptions options;
    options.files = c.files;
    if (c.grouped) options.columns.group = "well";
    const JobLimit limit = limit_jobs(c.asked, options, c.cores);
    EXPECT_EQ(limit.jobs, c.jobs);
    EXPECT_EQ(limit.note, c.note);
  }
}

// A table that is no file (data held in memory) counts as a table: grouped, it is not lowered to
// its one input.
TEST(BatchJobs, ATableThatIsNoFileIsLoweredAsATableFile) {
  BatchOptions options;
  options.columns.group = "well";
  EXPECT_EQ(limit_jobs(8, options, 4, true).jobs, 8U);
  EXPECT_EQ(limit_jobs(8, options, 4, false).note, "-j 8 is lowered to 1, the one input");
  options.columns.group.reset();
  EXPECT_EQ(limit_jobs(8, options, 4, true).note, "-j 8 is lowered to 1, the one input");
}

// Said once, before anything else, only for a count the user gave.
TEST(BatchJobs, ALoweredCountIsSaidOnceAndChangesNothingElse) {
  REQUIRE_EXE();
  TempDir dir;
  const std::string data = "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.06 97\n0.11 123\n0.22 159\n";
  dir.write("p.dat", data);
  dir.write("q.dat", data);
  const CommandResult one = run_batch_exe({"-j", "1", "p.dat", "q.dat"}, dir.path());
  const CommandResult many = run_batch_exe({"-j", "100000", "p.dat", "q.dat"}, dir.path());
  const CommandResult by_default = run_batch_exe({"p.dat", "q.dat"}, dir.path());
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(many.err,
            "rivolantrex-batch: -j 100000 is lowered to 2, the number of inputs\n" + one.err);
  EXPECT_EQ(by_default.out, one.out);
  EXPECT_EQ(by_default.err, one.err);
}

TEST(BatchJobs, JobCountReadsDecimalDigitsOnly) {
  EXPECT_EQ(job_count("1"), 1U);
  EXPECT_EQ(job_count("16"), 16U);
  EXPECT_EQ(job_count("007"), 7U);
  EXPECT_EQ(job_count("4294967295"), 4294967295U);
  for (const char* bad : {"", "0", "00", "-1", "+1", " 1", "1 ", "0x10", "4294967296", "1.0"}) {
    EXPECT_FALSE(job_count(bad).has_value()) << bad;
  }
}

// The index finds the same file however it is named, and only the same file: two files of
// equal size and modification time are told apart, a hard link and another spelling are not;
// names that do not exist yet are one file when they resolve alike. The first added wins.
TEST(SameFileIndex, FindsTheFirstPathThatIsTheSameFile) {
  TempDir dir;
  const std::filesystem::path a = dir.write("a.dat", "same bytes\n");
  const std::filesystem::path b = dir.write("b.dat", "same bytes\n");
  std::filesystem::last_write_time(b, std::filesystem::last_write_time(a));
  std::filesystem::create_directories(dir.path() / "sub");
  std::filesystem::create_hard_link(a, dir.path() / "sub" / "hard.dat");
  SameFileIndex index;
  for (const std::filesystem::path& p :
       {b, a, dir.path() / "sub" / ".." / "a.dat", dir.path() / "new" / "plot.svg",
        dir.path() / "plot.svg"}) {
    index.add(platform::path_text(p));
  }
  EXPECT_EQ(index.find(a), 1U);
  EXPECT_EQ(index.find(b), 0U);
  EXPECT_EQ(index.find(dir.path() / "sub" / "hard.dat"), 1U);
  EXPECT_EQ(index.find(dir.path() / "." / "plot.svg"), 4U);
  EXPECT_EQ(index.find(dir.path() / "sub" / ".." / "new" / "plot.svg"), 3U);
  EXPECT_FALSE(index.find(dir.path() / "other.svg").has_value());
  EXPECT_FALSE(index.find(dir.path() / "sub").has_value());
}

// Within each run of four jobs the later ones finish first (each waits until the next one has
// finished; the fourth does not wait), yet every result is handed on in the order given, on
// the caller's thread, and never more than the window's count are given and not handed on.
TEST(OrderedWork, LaterJobsFinishFirstAndResultsComeInOrder) {
  constexpr int count = 40;
  constexpr int threads = 4;
  constexpr std::size_t window = 6;
  std::vector<std::atomic<bool>> finished(count);
  std::atomic<int> finished_after_next{0};
  std::vector<int> order;
  int given = 0;
  const std::thread::id caller = std::this_thread::get_id();
  {
    OrderedWork<int> work(threads, window, [&](int& r) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      EXPECT_LE(static_cast<std::size_t>(given) - order.size(), window);
      order.push_back(r);
    });
    for (int i = 0; i < count; ++i) {
      work.add([&, i] {
        const auto k = static_cast<std::size_t>(i);
        if (i % threads != threads - 1) {
          // Briefly, so that a pool that runs one job at a time fails instead of hanging.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          while (!finished[k + 1] && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
          }
          if (finished[k + 1]) ++finished_after_next;
        }
        finished[k] = true;
        return i;
      });
      ++given;
    }
    work.finish();
  }
  std::vector<int> expected(count);
  for (int i = 0; i < count; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(finished_after_next.load(), count / threads * (threads - 1));
}

TEST(OrderedWork, OneThreadRunsEachJobWhereItIsGiven) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> order;
  OrderedWork<int> work(1, 2, [&](int& r) { order.push_back(r); });
  for (int i = 0; i < 5; ++i) {
    work.add([&, i] {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      return i;
    });
    // Handed on at once, before the next job is given.
    EXPECT_EQ(order.size(), static_cast<std::size_t>(i + 1));
  }
  work.finish();
}

// A run of one file starts no thread for it: the caller would only wait for that thread.
TEST(OrderedWork, ALoneJobRunsOnTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran;
  std::vector<int> order;
  OrderedWork<int> work(8, 16, [&](int& r) { order.push_back(r); });
  work.add([&] {
    ran = std::this_thread::get_id();
    return 1;
  });
  work.finish();
  EXPECT_EQ(ran, caller);
  EXPECT_EQ(order, std::vector<int>{1});
}

TEST(OrderedWork, AFailedJobIsThrownAtItsTurnAfterTheResultsBeforeIt) {
  for (const unsigned threads : {1U, 3U}) {
    std::vector<int> order;
    const auto run = [&] {
      OrderedWork<int> work(threads, 4, [&](int& r) { order.push_back(r); });
      for (int i = 0; i < 20; ++i) {
        work.add([i]() -> int {
          if (i == 7) throw std::runtime_error("job 7");
          return i;
        });
      }
      work.finish();
    };
    EXPECT_THROW(run(), std::runtime_error) << threads;
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << threads;
  }
}

}  // namespace
}  // namespace rivo
