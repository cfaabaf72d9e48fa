// The 27 NIST StRD nonlinear regression problems from both of their starts, each model written as
// an equation of the user's own and fitted as the batch tool fits data in memory: the bounded
// trust-region solver reaches the certified optimum from the NIST starts.
#include "support/nist.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/continuation.hpp"
#include "batch/memory_input.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/trust_region.hpp"

namespace rivo {
namespace {

using testing::matching_digits;
using testing::nist_bound;
using testing::nist_models;
using testing::NistModel;
using testing::NistProblem;
using testing::read_nist;

[[nodiscard]] NistProblem problem_of(const NistModel& m) {
  return read_nist(
      std::string(RIVO_SOURCE_DIR) + "/tests/data/nist/" + std::string(m.name) + ".dat", m.log_y);
}

// The options and columns of one NIST fit from start `s`.
struct NistFit {
  MemoryOptions options;
  TableInput table;
};

[[nodiscard]] NistFit nist_fit(const NistModel& m, const NistProblem& p, std::size_t s) {
  MemoryRequest r;
  r.equation = std::string(m.equation);
  r.start = p.starts[s];
  std::vector<double> lower, upper;
  for (std::size_t j = 0; j < p.certified.size(); ++j) {
    lower.push_back(-nist_bound(p, j));
    upper.push_back(nist_bound(p, j));
  }
  r.lower = lower;
  r.upper = upper;
  r.jobs = 1;
  std::vector<MemoryColumn> columns{{"x1", p.x1}, {"y", p.y}};
  r.columns.x = {"x1"};
  if (!p.x2.empty()) {
    columns.push_back({"x2", p.x2});
    r.columns.x.emplace_back("x2");
  }
  r.columns.y = "y";
  NistFit f;
  f.options = memory_options(r);
  f.table = memory_table_input(columns, f.options.options);
  return f;
}

// The fewest digits any of the figures matches.
[[nodiscard]] double fewest_digits(const std::vector<double>& values,
                                   const std::vector<double>& certified) {
  double fewest = 11.0;
  for (std::size_t j = 0; j < certified.size(); ++j) {
    fewest = std::min(fewest, matching_digits(values[j], certified[j]));
  }
  return fewest;
}

TEST(NistProblems, FilesReadWithTheirStartsCertifiedValuesAndData) {
  // Counts from the files' own headers.
  const NistProblem bennett = problem_of(nist_models[0]);
  EXPECT_EQ(bennett.y.size(), 154U);
  EXPECT_EQ(bennett.certified.size(), 3U);
  EXPECT_EQ(bennett.starts[0][0], -2000.0);
  EXPECT_EQ(bennett.starts[1][2], 0.85);
  EXPECT_EQ(bennett.certified_ssr, 5.2404744073E-04);
  const NistProblem nelson = problem_of(nist_models[22]);
  EXPECT_EQ(nelson.x2.size(), 128U);
  EXPECT_EQ(nelson.certified.size(), 3U);
}

TEST(NistProblems, TheTrustRegionSolverReachesTheCertifiedValuesFromBothStarts) {
  int reached = 0;
  int fits = 0;
  for (const NistModel& m : nist_models) {
    const NistProblem p = problem_of(m);
    ASSERT_FALSE(p.y.empty()) << m.name;
    for (std::size_t s = 0; s < 2; ++s) {
      const NistFit f = nist_fit(m, p, s);
      ASSERT_TRUE(f.options.ok) << f.options.error;
      ASSERT_TRUE(f.table.ok) << m.name << ": " << f.table.error;
      const MemoryFit specified = fit_memory_curve(f.table, 0, f.options.options);
      ASSERT_TRUE(specified.outcome.fitted) << m.name;
      const FitProblem& problem = specified.outcome.run.problem;
      ParserEvaluator model(problem);
      const TrustRegionResult t = trust_region_fit(problem, p.starts[s], model);
      const double digits = fewest_digits(t.parameters, p.certified);
      const double ssr_digits = matching_digits(t.ssr, p.certified_ssr);
      ++fits;
      if (digits >= 4.0) ++reached;
      std::printf("%-9s start %zu: parameters %4.1f, SSR %4.1f digits, stop %d after %d\n",
                  std::string(m.name).c_str(), s + 1, digits, ssr_digits, static_cast<int>(t.stop),
                  t.iterations);
    }
  }
  EXPECT_EQ(fits, 54);
  EXPECT_GE(reached, 50);
}

// Which method's end the batch tool keeps.
[[nodiscard]] std::string method_of(const FileOutcome& o) {
  if (!o.continuation) return "iteration";
  if (!o.continuation->improved) return "iteration (the solver found no better point)";
  return o.continuation->from == ContinuedFrom::iteration_end ? "solver from iteration's end"
                                                              : "solver from start values";
}

// The whole batch fit, the iteration continued where its verdict says it stopped short: every
// parameter to 4 certified digits and every standard error to 3 in at least 50 of the 54 fits,
// and no fit that misses them is called at the optimum.
TEST(NistProblems, TheBatchFitReachesTheCertifiedValuesAndStandardErrors) {
  int reached = 0;
  int fits = 0;
  std::printf("%-9s %5s %6s %6s %6s  %s\n", "problem", "start", "param", "SE", "SSR", "ended by");
  for (const NistModel& m : nist_models) {
    const NistProblem p = problem_of(m);
    for (std::size_t s = 0; s < 2; ++s) {
      SCOPED_TRACE(std::string(m.name) + " start " + std::to_string(s + 1));
      const NistFit f = nist_fit(m, p, s);
      ASSERT_TRUE(f.options.ok) << f.options.error;
      ASSERT_TRUE(f.table.ok) << f.table.error;
      const MemoryFit fit = fit_memory_curve(f.table, 0, f.options.options);
      const FileOutcome& o = fit.outcome;
      ASSERT_TRUE(o.fitted);
      const double digits = fewest_digits(o.run.problem.vars, p.certified);
      const double se_digits =
          o.run.uncertainty.aborted ? 0.0 : fewest_digits(o.run.uncertainty.se, p.certified_se);
      const double ssr_digits = matching_digits(o.run.fit.ssr, p.certified_ssr);
      const bool right = digits >= 4.0 && se_digits >= 3.0;
      ++fits;
      if (right) ++reached;
      if (!right) {
        EXPECT_FALSE(o.judgement.verdict.optimum) << "a miss called at the optimum";
      }
      std::printf("%-9s %5zu %6.1f %6.1f %6.1f  %s\n", std::string(m.name).c_str(), s + 1, digits,
                  se_digits, ssr_digits, method_of(o).c_str());
    }
  }
  std::printf("%d of %d fits with every parameter to 4 digits and every standard error to 3\n",
              reached, fits);
  EXPECT_EQ(fits, 54);
  EXPECT_GE(reached, 50);
}

}  // namespace
}  // namespace rivo
