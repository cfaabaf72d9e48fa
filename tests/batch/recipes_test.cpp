// The README's four equation recipes, each fitted to its shipped table (examples/recipes/, data
// generated from known parameters with a few per cent of noise) through the batch tool's own
// path (table, equation, fit), against an independent least-squares fit of the same formula with
// analytic derivatives (validation/least_squares.hpp), which shares no code with the program.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "batch/equation.hpp"
#include "batch/table_input.hpp"
#include "validation/least_squares.hpp"

namespace rivo {
namespace {

using validation::Model;
using validation::Observation;
using validation::Params;

struct Recipe {
  const char* file;  // in examples/recipes/
  const char* equation;
  std::vector<double> start, lower, upper;
  Model independent;
};

// Vmax S / (Km + S (1 + S/Ksi)); P1 = Km, P2 = Vmax, P3 = Ksi.
Model substrate_inhibition() {
  return {[](const Params& p, double s, double) { return p[1] * s / (p[0] + s * (1 + s / p[2])); },
          [](const Params& p, double s, double, std::span<double> g) {
            const double d = p[0] + s * (1 + s / p[2]);
            g[0] = -p[1] * s / (d * d);
            g[1] = s / d;
            g[2] = p[1] * s * (s * s / (p[2] * p[2])) / (d * d);
          }};
}

// kcat [E] S / (Km + S) with [E] = 0.05; P1 = Km, P2 = kcat.
Model kcat_fixed_enzyme() {
  constexpr double e = 0.05;
  return {[](const Params& p, double s, double) { return p[1] * e * s / (p[0] + s); },
          [](const Params& p, double s, double, std::span<double> g) {
            const double d = p[0] + s;
            g[0] = -p[1] * e * s / (d * d);
            g[1] = e * s / d;
          }};
}

// Morrison: v0 (1 - ((E + I + K) - sqrt((E + I + K)^2 - 4 E I)) / (2 E)) with E = 0.01;
// P1 = v0, P2 = K (the apparent Ki).
Model morrison() {
  constexpr double e = 0.01;
  return {[](const Params& p, double i, double) {
            const double a = e + i + p[1];
            return p[0] * (1 - (a - std::sqrt(a * a - 4 * e * i)) / (2 * e));
          },
          [](const Params& p, double i, double, std::span<double> g) {
            const double a = e + i + p[1];
            const double r = std::sqrt(a * a - 4 * e * i);
            g[0] = 1 - (a - r) / (2 * e);
            g[1] = -p[0] * (1 - a / r) / (2 * e);
          }};
}

// Vmax S^h / (Khalf^h + S^h); P1 = Vmax, P2 = Khalf, P3 = h.
Model allosteric_sigmoidal() {
  return {[](const Params& p, double s, double) {
            const double u = std::pow(s, p[2]);
            return p[0] * u / (std::pow(p[1], p[2]) + u);
          },
          [](const Params& p, double s, double, std::span<double> g) {
            const double u = std::pow(s, p[2]);
            const double w = std::pow(p[1], p[2]);
            const double d = u + w;
            g[0] = u / d;
            g[1] = -p[0] * u * p[2] * w / p[1] / (d * d);
            g[2] = p[0] * u * w * (std::log(s) - std::log(p[1])) / (d * d);
          }};
}

const std::vector<Recipe>& recipes() {
  static const std::vector<Recipe> all{
      {"substrate_inhibition.csv",
       "Y = P2*X1/(P1 + X1*(1 + X1/P3))",
       {1, 40, 100},
       {0.01, 1, 1},
       {100, 1000, 10000},
       substrate_inhibition()},
      {"kcat.csv",
       "Y = P2*0.05*X1/(P1 + X1)",
       {1, 1},
       {0.01, 0.01},
       {100, 1000},
       kcat_fixed_enzyme()},
      {"morrison.csv",
       "Y = P1*(1 - ((0.01 + X1 + P2) - SQRT((0.01 + X1 + P2)^2 - 4*0.01*X1))/(2*0.01))",
       {80, 0.01},
       {1, 0.00001},
       {1000, 1},
       morrison()},
      {"allosteric.csv",
       "Y = P1*X1^P3/(P2^P3 + X1^P3)",
       {60, 3, 1},
       {1, 0.01, 0.1},
       {1000, 100, 10},
       allosteric_sigmoidal()},
  };
  return all;
}

[[nodiscard]] bool close(double a, double b, double relative) {
  return std::abs(a - b) <= relative * std::abs(b);
}

TEST(Recipes, EachMatchesAnIndependentFit) {
  for (const Recipe& r : recipes()) {
    SCOPED_TRACE(r.file);
    const EquationCheck eq = check_equation(r.equation);
    ASSERT_TRUE(eq.ok) << eq.error;
    ModelChoice choice;
    choice.equation = eq.model;
    choice.start = r.start;
    choice.lower = r.lower;
    choice.upper = r.upper;
    const TableInput table = read_table_input(std::string(RIVO_EXAMPLES_DIR) + "/recipes/" + r.file,
                                              ColumnRequest{{""}, "", {}}, choice);
    ASSERT_TRUE(table.ok) << table.error;
    ASSERT_EQ(table.curve_count(), 1U);
    const ImportResult data = curve_input(table, 0, choice).data;

    std::ostringstream report;
    std::istringstream no_keyboard;
    Console con{no_keyboard, report, report, [](int) {}};
    const FitRun run = fit_with_choice(con, data, choice);
    ASSERT_TRUE(run.fitted);
    // Whether the gradient rule fires depends on the size of the sum of squares (see the
    // Puromycin fit in the README); the optimum is what is checked.
    EXPECT_EQ(report.str().find("WARNING"), std::string::npos);

    std::vector<Observation> obs;
    for (int i = 0; i < data.ndata; ++i) {
      const auto k = static_cast<std::size_t>(i);
      obs.push_back({data.x1[k], 0.0, data.y[k]});
    }
    const validation::LeastSquaresFit ref = validation::least_squares(r.independent, obs, r.start);
    for (int j = 0; j < eq.model.np; ++j) {
      const auto k = static_cast<std::size_t>(j);
      SCOPED_TRACE("P" + std::to_string(j + 1));
      // Six printed digits (the E12.6 of the final lines) and a little more.
      EXPECT_TRUE(close(run.problem.vars[k], ref.p[k], 2e-6))
          << run.problem.vars[k] << " vs " << ref.p[k];
      EXPECT_TRUE(close(run.uncertainty.se[k], ref.se[k], 1e-4))
          << run.uncertainty.se[k] << " vs " << ref.se[k];
    }
    EXPECT_TRUE(close(run.statistics.ssr, ref.ssr, 1e-8))
        << run.statistics.ssr << " vs " << ref.ssr;
  }
}

}  // namespace
}  // namespace rivo
