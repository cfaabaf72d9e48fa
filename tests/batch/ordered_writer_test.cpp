// The ordered writer on results made by hand: what it writes of each job and in which order, the
// count of what was not fitted at the end, and the run's exit status. No fit runs here.
#include "batch/ordered_writer.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/batch_json.hpp"
#include "support/scripted_console.hpp"
#include "util/platform.hpp"

namespace rivo {
namespace {

using testing::TempDir;

[[nodiscard]] JobResult job(std::string text, std::string err, std::optional<bool> fitted) {
  JobResult r;
  r.text = std::move(text);
  r.err = std::move(err);
  r.fitted = fitted;
  return r;
}

struct Written {
  std::string out;
  std::string err;
  int status = -1;
};

// The results given to a writer one after the other, then its end.
[[nodiscard]] Written write_all(const BatchOptions& options, std::vector<JobResult> results,
                                bool tables = false) {
  std::ostringstream out;
  std::ostringstream err;
  OrderedWriter writer(options, out, err);
  for (JobResult& r : results) writer.write(r);
  Written run;
  run.status = writer.finish(tables);
  run.out = out.str();
  run.err = err.str();
  return run;
}

TEST(OrderedWriter, WritesEachJobsTextAndMessagesInTurnAndCountsTheFitsNotDone) {
  BatchOptions options;
  options.files = {"a.dat", "b.dat", "c.dat"};
  std::vector<JobResult> results;
  results.push_back(job("a's reports\n", "", true));
  results.push_back(job("b's import lines\n", "b is refused\n", false));
  results.push_back(job("a note that fits nothing\n", "", std::nullopt));
  const Written run = write_all(options, std::move(results));
  EXPECT_EQ(run.out, "a's reports\nb's import lines\na note that fits nothing\n");
  EXPECT_EQ(run.err, "b is refused\nrivolantrex-batch: 1 of 2 files not fitted\n");
  EXPECT_EQ(run.status, 1);
}

// A job that fitted nothing (a table's note) is no fit; with a table among the inputs the count
// speaks of fits.
TEST(OrderedWriter, TheLastLineCountsFilesOrFitsInTheRightNumber) {
  struct Case {
    std::vector<bool> fitted;
    bool tables;
    const char* last_line;  // empty: none
    int status;
  };
  const std::vector<Case> cases{
      {{true, true}, false, "", 0},
      {{true, true}, true, "", 0},
      {{false}, false, "rivolantrex-batch: 1 of 1 file not fitted\n", 1},
      {{true, false, false}, false, "rivolantrex-batch: 2 of 3 files not fitted\n", 1},
      {{false}, true, "rivolantrex-batch: 1 of 1 fit not done\n", 1},
      {{false, true, false}, true, "rivolantrex-batch: 2 of 3 fits not done\n", 1},
  };
  for (const Case& c : cases) {
    BatchOptions options;
    std::vector<JobResult> results;
    results.push_back(job("", "", std::nullopt));
    for (const bool fitted : c.fitted) results.push_back(job("", "", fitted));
    const Written run = write_all(options, std::move(results), c.tables);
    EXPECT_EQ(run.err, c.last_line) << c.fitted.size() << " fits, tables " << c.tables;
    EXPECT_EQ(run.status, c.status) << run.err;
  }
}

// With --json - standard output holds only the document; the reports and messages share the
// error stream, in the jobs' order.
TEST(OrderedWriter, WithTheDocumentOnStandardOutputTheTextGoesToTheErrorStream) {
  BatchOptions options;
  options.json = "-";
  options.files = {"a.dat", "b.dat"};
  std::vector<JobResult> results;
  for (const char* name : {"a.dat", "b.dat"}) {
    JobResult r = job(std::string(name) + " reports\n", "", true);
    r.json = entry_text(nlohmann::ordered_json{{"file", name}});
    results.push_back(std::move(r));
  }
  std::ostringstream out;
  std::ostringstream err;
  OrderedWriter writer(options, out, err);
  EXPECT_EQ(&writer.text(), &err);
  for (JobResult& r : results) writer.write(r);
  EXPECT_EQ(writer.finish(false), 0);
  EXPECT_EQ(err.str(), "a.dat reports\nb.dat reports\n");
  const nlohmann::json document = nlohmann::json::parse(out.str());
  ASSERT_EQ(document["files"].size(), 2U);
  EXPECT_EQ(document["files"][0]["file"], "a.dat");
  EXPECT_EQ(document["files"][1]["file"], "b.dat");
}

TEST(OrderedWriter, AFailedJobIsThrownAfterItsText) {
  BatchOptions options;
  std::ostringstream out;
  std::ostringstream err;
  OrderedWriter writer(options, out, err);
  JobResult r = job("printed before it failed\n", "", std::nullopt);
  r.failure = std::make_exception_ptr(std::runtime_error("out of memory"));
  EXPECT_THROW(writer.write(r), std::runtime_error);
  EXPECT_EQ(out.str(), "printed before it failed\n");
}

// A group's plot is named after its value only in the writer: a name that is one of the inputs
// is not written over, the run fails, and the next plot is written.
TEST(OrderedWriter, APlotNamedLikeAnInputIsNotWrittenOverAndTheRunFails) {
  TempDir dir;
  const std::filesystem::path input = dir.write("plot-plate-A1.svg", "an input\n");
  BatchOptions options;
  options.svg = platform::path_text(dir.path() / "plot.svg");
  options.files = {platform::path_text(dir.path() / "plate.csv"), platform::path_text(input)};
  options.columns.group = "well";
  std::vector<JobResult> results;
  for (const char* group : {"A1", "B1"}) {
    JobResult r = job("", "", true);
    r.svg = std::string("<svg>") + group + "</svg>\n";
    r.outcome = std::make_unique<FileOutcome>();
    r.outcome->name = options.files[0];
    r.outcome->table = TableSource{"well", group, 0, {}, ""};
    r.outcome->fitted = true;
    results.push_back(std::move(r));
  }
  std::ostringstream out;
  std::ostringstream err;
  OrderedWriter writer(options, out, err);
  for (JobResult& r : results) writer.write(r);
  EXPECT_EQ(writer.finish(true), 1);
  EXPECT_EQ(err.str(), "rivolantrex-batch: the plot " + platform::path_text(input) +
                           " is the input " + options.files[1] + "; not written\n");
  EXPECT_EQ(testing::read_file(input), "an input\n");
  EXPECT_TRUE(results[0].outcome->svg.empty());
  const std::filesystem::path written = dir.path() / "plot-plate-B1.svg";
  EXPECT_EQ(results[1].outcome->svg, written);
  EXPECT_EQ(testing::read_file(written), "<svg>B1</svg>\n");
}

// A plot takes the name planned for its input and group, whatever the fits before it made; a
// group the plan did not foresee gets a name of its own, none of the planned ones.
TEST(OrderedWriter, APlotTakesItsPlannedName) {
  TempDir dir;
  BatchOptions options;
  options.svg = platform::path_text(dir.path() / "plot.svg");
  options.files = {"a.dat", "plate.csv"};
  options.columns.group = "well";
  PlotPlan plan;
  plan.add({0, "", dir.path() / "planned-a.svg"});
  plan.add({1, "A1", dir.path() / "planned-A1.svg"});
  plan.add({1, "B1", dir.path() / "plot-plate-C1.svg"});
  std::vector<JobResult> results;
  results.push_back(job("", "", false));  // a.dat is refused: no plot
  for (const char* group : {"B1", "C1"}) {
    JobResult r = job("", "", true);
    r.input = 1;
    r.svg = std::string("<svg>") + group + "</svg>\n";
    r.outcome = std::make_unique<FileOutcome>();
    r.outcome->name = "plate.csv";
    r.outcome->table = TableSource{"well", group, 0, {}, ""};
    r.outcome->fitted = true;
    results.push_back(std::move(r));
  }
  std::ostringstream out;
  std::ostringstream err;
  OrderedWriter writer(options, out, err, std::move(plan));
  for (JobResult& r : results) writer.write(r);
  EXPECT_EQ(writer.finish(true), 1) << err.str();
  EXPECT_EQ(testing::read_file(dir.path() / "plot-plate-C1.svg"), "<svg>B1</svg>\n");
  EXPECT_EQ(testing::read_file(dir.path() / "plot-plate-C1-2.svg"), "<svg>C1</svg>\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "planned-a.svg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "planned-A1.svg"));
}

}  // namespace
}  // namespace rivo
