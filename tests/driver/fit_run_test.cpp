// The fit of one imported file with its reports, through the call a batch tool shares with the
// interactive run, and the whole program on the shipped example file.
#include "driver/fit_run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "driver/run.hpp"
#include "support/scripted_console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::read_file;
using testing::ScriptedConsole;
using testing::TempDir;

ImportResult import_example(const TempDir& dir) {
  dir.write("noncompetitive.dat", read_file(RIVO_EXAMPLES_DIR "/noncompetitive.dat"));
  std::ostringstream out;
  return data_import(out, padded("noncompetitive.dat", 200), dir.path());
}

TEST(FitAndReport, ReturnsTheNumbersOfTheWholeFit) {
  TempDir dir;
  const ImportResult data = import_example(dir);
  ASSERT_EQ(data.status, ImportStatus::imported);
  ScriptedConsole sc;
  const FitRun run = fit_and_report(sc.console(), data);
  ASSERT_TRUE(run.fitted);
  const FitProblem& p = run.problem;
  ASSERT_EQ(p.ndata, 35);
  ASSERT_EQ(p.x1.size(), 35u);
  for (std::size_t i = 1; i < p.x1.size(); ++i) EXPECT_LE(p.x1[i - 1], p.x1[i]);
  ASSERT_EQ(p.vars.size(), 6u);
  EXPECT_EQ(p.vars[5], 1.0);
  ASSERT_EQ(run.fit.r.size(), 35u);
  ASSERT_EQ(p.ycalc.size(), 35u);
  // The reports saw the same fit: fitted values are the observations less the residuals.
  double ssr = 0.0;
  for (std::size_t i = 0; i < 35; ++i) {
    EXPECT_NEAR(p.ycalc[i], p.y1[i] - run.fit.r[i], 1e-12);
    ssr += run.fit.r[i] * run.fit.r[i];
  }
  EXPECT_NEAR(run.fit.ssr, ssr, 1e-12 * ssr);
  EXPECT_NEAR(run.statistics.ssr, ssr, 1e-9 * ssr);
  ASSERT_EQ(run.uncertainty.se.size(), 3u);
  ASSERT_EQ(run.uncertainty.ci.size(), 3u);
  for (int j = 0; j < 3; ++j) {
    EXPECT_GE(p.vars[j], 0.1);
    EXPECT_LE(p.vars[j], 1000.0);
  }
  const std::string screen = sc.screen();
  const auto setup = screen.find(" Model equation: Y=(P2*X1/(C1+X2/P3))/(X1+P1)\n");
  const auto final_lines = screen.find("Final parameters, standard errors, and 95% CL:");
  const auto plot = screen.find("NONCOMPETITIVE INHIBITION MODEL", final_lines);
  ASSERT_NE(setup, std::string::npos);
  ASSERT_NE(final_lines, std::string::npos);
  EXPECT_NE(plot, std::string::npos);
  EXPECT_LT(setup, final_lines);
}

// The report is the run printed: run_fit prints nothing, and print_fit gives the text
// fit_and_report shows, line for line, from the run's numbers and logs alone.
TEST(FitAndReport, TheReportIsTheRunPrinted) {
  TempDir dir;
  const ImportResult data = import_example(dir);
  ASSERT_EQ(data.status, ImportStatus::imported);
  ScriptedConsole sc;
  const FitRun shown = fit_and_report(sc.console(), data);
  const FitRun quiet = run_fit(hand_over(data));
  std::ostringstream printed;
  print_fit(printed, quiet);
  EXPECT_EQ(printed.str(), sc.screen());
  EXPECT_EQ(quiet.problem.vars, shown.problem.vars);
  EXPECT_EQ(quiet.fit.log.entries(), shown.fit.log.entries());
  // The log's lines are the "Iter" lines of the screen, in order.
  std::size_t at = 0;
  for (const IterationLine& line : quiet.fit.log.iterations()) {
    std::ostringstream one;
    lm::print_iteration_line(one, line);
    at = sc.screen().find("\n" + one.str(), at);
    ASSERT_NE(at, std::string::npos) << one.str();
  }
  EXPECT_EQ(quiet.fit.log.iterations().back().pass, quiet.fit.logged_pass);
}

// A stop of the set-up's trial (an unreadable number text, after an empty pop's warning) ends the
// report after the parser's lines, and only then reaches the caller.
TEST(FitAndReport, AStopOfTheTrialComesAfterTheLinesBeforeIt) {
  TempDir dir;
  FitProblem problem = hand_over(import_example(dir));
  problem.equation = "Y=*P1+2P";
  ScriptedConsole sc;
  try {
    static_cast<void>(fit_and_report(sc.console(), problem));
    FAIL() << "expected a stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
  }
  EXPECT_TRUE(
      sc.screen().ends_with(" Model equation: Y=*P1+2P\n"
                            " WARNING: attempt to pop from empty NumberStack\n"))
      << sc.screen();
  const FitRun run = run_fit(problem);
  EXPECT_FALSE(run.fitted);
  ASSERT_TRUE(run.setup.stop.has_value());
  std::ostringstream printed;
  print_fit(printed, run);
  EXPECT_EQ(printed.str(), sc.screen());
}

TEST(FitAndReport, MoreThan1004PointsFitNothingAndPrintNothing) {
  ImportResult data;
  data.model = 1;
  data.np = 2;
  data.nx = 1;
  data.nc = 1;
  data.ndata = 1005;
  data.status = ImportStatus::imported;
  ScriptedConsole sc;
  const FitRun run = fit_and_report(sc.console(), data);
  EXPECT_FALSE(run.fitted);
  EXPECT_EQ(sc.screen(), "");
}

TEST(RunProgram, FitsTheExampleFileAndEndsAtTheClosingPrompt) {
  TempDir dir;
  dir.write("noncompetitive.dat", read_file(RIVO_EXAMPLES_DIR "/noncompetitive.dat"));
  ScriptedConsole sc("1\n\ny\n\n");
  EXPECT_EQ(run_program(sc.console(), dir.path()), 0);
  const std::string screen = sc.screen();
  EXPECT_NE(screen.find("  You selected to fit model # 4 to the data.\n"
                        "  NONCOMPETITIVE INHIBITION MODEL\n"
                        "  Is this correct [Y] or [N] to reselect: \n"
                        " NONCOMPETITIVE INHIBITION MODEL\n"),
            std::string::npos);
  EXPECT_NE(screen.find(" Data points:          35\n Parameters:           3\n"),
            std::string::npos);
  EXPECT_TRUE(screen.ends_with("\nPress <enter> to quit: "));
  EXPECT_EQ(sc.errors(), "");
  EXPECT_EQ(sc.unread(), "");
  // One fit per run: the listing is shown once only.
  EXPECT_EQ(testing::occurrences(screen, "List of numbered"), 1u);
}

}  // namespace
}  // namespace rivo
