// The units of an equation's parameters inferred from its postfix program, the units a user
// gives, and the fit of an equation written in other units: as for a catalogue model, the same
// measurements in 442 choices of units give the optimum of their own units, converted.
#include "fitting/equation_units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "batch/equation.hpp"
#include "batch/memory_input.hpp"
#include "driver/fit_setup.hpp"
#include "validation/least_squares.hpp"

namespace rivo {
namespace {

// The units of an equation as infer_units finds them for a problem built from its text.
[[nodiscard]] EquationUnits units_of(const std::string& equation, const std::string& given = "") {
  const EquationCheck check = check_equation(equation);
  EXPECT_TRUE(check.ok) << check.error;
  FitProblem p;
  p.layout = {check.model.np, check.model.nx, check.model.nc};
  p.equation = equation;
  p.eqn = prepared_equation(equation);
  replace_function_names(p.eqn);
  if (!given.empty()) {
    std::string error;
    const auto parsed = parse_units(given, check.model.np, error);
    EXPECT_TRUE(parsed.has_value()) << error;
    if (parsed) p.given_units = *parsed;
  }
  return infer_units(p);
}

[[nodiscard]] std::string texts(const EquationUnits& u) {
  std::string out;
  for (const UnitPowers& p : u.parameters) out += (out.empty() ? "" : ",") + unit_text(p);
  return out;
}

struct InferenceCase {
  const char* equation;
  const char* given;
  UnitsOutcome outcome;
  const char* units;  // P1, P2, ... by hand
};

TEST(EquationUnits, InferredFromTheEquationsOperations) {
  using enum UnitsOutcome;
  const std::vector<InferenceCase> cases{
      {"Y = P2*X1/(X1 + P1)", "", decided, "X1,Y"},
      // Powers with a fitted exponent: P1^P3 is added to X1^P3, so P1 has X1's unit.
      {"Y = P2*X1^P3/(P1^P3 + X1^P3)", "", decided, "X1,Y,1"},
      {"Y = P2*X1/(P1 + X1*(1 + X1/P3))", "", decided, "X1,Y,X1"},
      // A function's argument has no unit, but SQRT is a power and ABS keeps the unit.
      {"Y = P1*(1 - EXP(-P2*X1))", "", decided, "Y,1/X1"},
      {"Y = P1*SQRT(X1*P2) + P2", "", decided, "Y^1/2/X1^1/2,Y"},
      {"Y = P1*SQRT(X1)/P2^0.5", "", undecided, ""},
      {"Y = P1*ABS(X1 - P2)", "", decided, "Y/X1,X1"},
      {"Y = P1*LN(X1)", "", inconsistent, ""},
      {"Y = P1*X1^2 + P2*X2/X1", "", decided, "Y/X1^2,X1*Y/X2"},
      {"Y = P3*X1/(P1*(1 + X2/P2) + X1)", "", decided, "X1,X2,Y"},
      {"Y = C2*P1*X3 - P2", "", decided, "Y/X3,Y"},
      // Only the product P1*P2 is fixed: the user says the rest.
      {"Y = P1*P2*X1", "", undecided, ""},
      {"Y = P1*P2*X1", "P1=Y", decided, "Y,1/X1"},
      {"Y = P1*P2*X1", "P1=Y, P2 = X1^-1", decided, "Y,1/X1"},
      // A number added to a column ties the column to its units.
      {"Y = P1*X1 + 1", "", inconsistent, ""},
      {"Y = P1*(1 - ((0.01 + X1 + P2) - SQRT((0.01 + X1 + P2)^2 - 4*0.01*X1))/(2*0.01))", "",
       inconsistent, ""},
      // A unit raised to a fitted power cannot equal a parameter's unit.
      {"Y = P1*(P2 + X1)^(-1/P3)", "", inconsistent, ""},
      {"Y = P2*X1/(X1 + P1)", "P1=Y", inconsistent, ""},
  };
  for (const InferenceCase& c : cases) {
    SCOPED_TRACE(std::string(c.equation) + " with " + c.given);
    const EquationUnits u = units_of(c.equation, c.given);
    EXPECT_EQ(u.outcome, c.outcome) << u.reason;
    EXPECT_EQ(texts(u), c.units);
    EXPECT_EQ(u.reason.empty(), c.outcome == decided);
  }
}

TEST(EquationUnits, TheCataloguesEquationsGetTheCataloguesUnits) {
  for (int model = 1; model <= highest_model; ++model) {
    const ModelEntry& m = model_entry(model);
    SCOPED_TRACE(m.equation);
    const EquationUnits u = units_of(std::string(m.equation));
    ASSERT_EQ(u.outcome, UnitsOutcome::decided) << u.reason;
    ASSERT_EQ(u.parameters.size(), static_cast<std::size_t>(m.np));
    for (std::size_t j = 0; j < u.parameters.size(); ++j) {
      const char* expected = "1";
      switch (m.parameter_units[j]) {
        case ParameterUnit::x1:
          expected = "X1";
          break;
        case ParameterUnit::x2:
          expected = "X2";
          break;
        case ParameterUnit::y:
          expected = "Y";
          break;
        case ParameterUnit::none:
          break;
      }
      EXPECT_EQ(unit_text(u.parameters[j]), expected) << "P" << j + 1;
    }
  }
}

TEST(EquationUnits, ListsOfGivenUnitsAreRefusedWhenTheyAreNoUnits) {
  std::string error;
  EXPECT_FALSE(parse_units("P1", 2, error).has_value());
  EXPECT_EQ(error, "\"P1\" is not PARAMETER=UNIT (e.g. P1=X1)");
  EXPECT_FALSE(parse_units("P1=X1^x", 2, error).has_value());
  EXPECT_FALSE(parse_units("P3=Y", 2, error).has_value());
  EXPECT_EQ(error, "P3 is not a parameter of the equation");
  const auto ok = parse_units("p2=y/x1^2*x2", 2, error);
  ASSERT_TRUE(ok.has_value());
  EXPECT_FALSE((*ok)[0].has_value());
  ASSERT_TRUE((*ok)[1].has_value());
  EXPECT_EQ(unit_text(*(*ok)[1]), "X2*Y/X1^2");
}

// ---- The grid: X times 10^-6 ... 10^6, Y times 10^-9 ... 10^7, a near and a far start ----

[[nodiscard]] double times_ten_to(double v, int k) {
  double power = 1.0;
  for (int i = 0; i < std::abs(k); ++i) power *= 10.0;
  return k >= 0 ? v * power : v / power;
}

struct GridModel {
  std::string equation;
  std::vector<validation::Observation> data;
  validation::Model model;  // the independent fit's, with analytic derivatives
  std::vector<double> near, far, lower, upper;
  std::vector<char> follows;  // per parameter: 'x' X1's unit, 'y' Y's
};

[[nodiscard]] std::vector<validation::Observation> substrate_inhibition_data() {
  std::ifstream in(std::string(RIVO_EXAMPLES_DIR) + "/recipes/substrate_inhibition.csv");
  std::string line;
  std::getline(in, line);
  std::vector<validation::Observation> rows;
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    double s = 0.0, v = 0.0;
    char comma = 0;
    if (cells >> s >> comma >> v) rows.push_back({s, 0.0, v});
  }
  return rows;
}

// Km, Vmax, Ksi: Vmax S / (Km + S (1 + S/Ksi)).
[[nodiscard]] validation::Model substrate_inhibition() {
  return {[](const validation::Params& p, double s, double) {
            return p[1] * s / (p[0] + s * (1.0 + s / p[2]));
          },
          [](const validation::Params& p, double s, double, std::span<double> g) {
            const double d = p[0] + s * (1.0 + s / p[2]);
            g[0] = -p[1] * s / (d * d);
            g[1] = s / d;
            g[2] = p[1] * s * (s * s / (p[2] * p[2])) / (d * d);
          }};
}

// The count of grid cases whose fitted values and standard errors are those of the independent
// fit in the file's own units, converted.
[[nodiscard]] int converted_optima(const GridModel& g, int& cases) {
  const validation::LeastSquaresFit own = validation::least_squares(g.model, g.data, g.near);
  int right = 0;
  cases = 0;
  for (int kx = -6; kx <= 6; ++kx) {
    for (int ky = -9; ky <= 7; ++ky) {
      for (const std::vector<double>* start : {&g.near, &g.far}) {
        ++cases;
        const auto k = [&](std::size_t j) { return g.follows[j] == 'x' ? kx : ky; };
        std::vector<double> x, y, s, lo, hi;
        for (const validation::Observation& o : g.data) {
          x.push_back(times_ten_to(o.x1, kx));
          y.push_back(times_ten_to(o.y, ky));
        }
        for (std::size_t j = 0; j < start->size(); ++j) {
          s.push_back(times_ten_to((*start)[j], k(j)));
          lo.push_back(times_ten_to(g.lower[j], k(j)));
          hi.push_back(times_ten_to(g.upper[j], k(j)));
        }
        MemoryRequest r;
        r.equation = g.equation;
        r.start = s;
        r.lower = lo;
        r.upper = hi;
        r.jobs = 1;
        r.columns.x = {"x"};
        r.columns.y = "y";
        const MemoryOptions m = memory_options(r);
        EXPECT_TRUE(m.ok) << m.error;
        const std::vector<MemoryColumn> columns{{"x", x}, {"y", y}};
        const TableInput table = memory_table_input(columns, m.options);
        EXPECT_TRUE(table.ok) << table.error;
        const MemoryFit fit = fit_memory_curve(table, 0, m.options);
        bool same = fit.outcome.fitted && !fit.outcome.run.uncertainty.aborted;
        for (std::size_t j = 0; same && j < s.size(); ++j) {
          const double value = fit.outcome.run.problem.vars[j];
          const double se = fit.outcome.run.uncertainty.se[j];
          const double want = times_ten_to(own.p[j], k(j));
          const double want_se = times_ten_to(own.se[j], k(j));
          same = std::abs(value - want) <= 1e-5 * std::abs(want) &&
                 std::abs(se - want_se) <= 1e-3 * want_se;
        }
        if (same) ++right;
      }
    }
  }
  return right;
}

TEST(EquationUnits, MichaelisMentenInEveryGridUnitReachesTheConvertedOptimum) {
  const GridModel g{"Y = P2*X1/(X1 + P1)",
                    validation::puromycin_treated(),
                    validation::michaelis_menten(),
                    {0.1, 200.0},
                    {2.0, 20.0},
                    {0.001, 1.0},
                    {10.0, 1000.0},
                    {'x', 'y'}};
  int cases = 0;
  const int right = converted_optima(g, cases);
  std::printf("Michaelis-Menten equation: %d of %d unit choices reach the converted optimum\n",
              right, cases);
  EXPECT_EQ(cases, 442);
  EXPECT_GE(right * 100, cases * 99);
}

TEST(EquationUnits, SubstrateInhibitionInEveryGridUnitReachesTheConvertedOptimum) {
  const GridModel g{"Y = P2*X1/(P1 + X1*(1 + X1/P3))",
                    substrate_inhibition_data(),
                    substrate_inhibition(),
                    {1.0, 40.0, 100.0},
                    {30.0, 400.0, 5000.0},
                    {0.01, 1.0, 1.0},
                    {100.0, 1000.0, 10000.0},
                    {'x', 'y', 'x'}};
  ASSERT_EQ(g.data.size(), 10U);
  int cases = 0;
  const int right = converted_optima(g, cases);
  std::printf("Substrate-inhibition equation: %d of %d unit choices reach the converted optimum\n",
              right, cases);
  EXPECT_EQ(cases, 442);
  EXPECT_GE(right * 100, cases * 99);
}

// Puromycin with [S] in M instead of mM (x 10^-6 here) and rates x 10^-9: the sum of squares is
// about 1e-15, so the scatter's sum starting at 2.22e-16 and the floored normal matrix inflate
// the standard errors. The equation's units put the fit into ordinary units, where they are
// right; written so that its units contradict each other (a number added to Y), it runs in the
// file's units and is flagged se_floor.
TEST(SeFloor, AFitInTheFilesUnitsWhoseStandardErrorsTheFloorsChangeIsFlagged) {
  const validation::LeastSquaresFit own = validation::least_squares(
      validation::michaelis_menten(), validation::puromycin_treated(), {0.1, 200.0});
  std::vector<double> x, y;
  for (const validation::Observation& o : validation::puromycin_treated()) {
    x.push_back(times_ten_to(o.x1, -6));
    y.push_back(times_ten_to(o.y, -9));
  }
  const double true_se_km = times_ten_to(own.se[0], -6);
  for (const char* equation : {"Y = P2*X1/(X1 + P1)", "Y = P2*X1/(X1 + P1) + 0.0"}) {
    SCOPED_TRACE(equation);
    MemoryRequest r;
    r.equation = equation;
    r.start = {1e-7, 2e-7};
    r.lower = {1e-9, 1e-9};
    r.upper = {1e-5, 1e-5};
    r.jobs = 1;
    r.columns.x = {"x"};
    r.columns.y = "y";
    const MemoryOptions m = memory_options(r);
    ASSERT_TRUE(m.ok) << m.error;
    const TableInput table =
        memory_table_input(std::vector<MemoryColumn>{{"x", x}, {"y", y}}, m.options);
    ASSERT_TRUE(table.ok) << table.error;
    const MemoryFit fit = fit_memory_curve(table, 0, m.options);
    ASSERT_TRUE(fit.outcome.fitted);
    const bool rescaled = fit.outcome.run.scale.rescales();
    const std::vector<TrustFlag>& flags = fit.outcome.judgement.flags;
    const bool flagged = std::any_of(flags.begin(), flags.end(), [](const TrustFlag& f) {
      return f.kind == TrustFlag::Kind::se_floor;
    });
    const double se_km = fit.outcome.run.uncertainty.se[0];
    if (rescaled) {
      EXPECT_FALSE(flagged);
      EXPECT_NEAR(se_km, true_se_km, 1e-4 * true_se_km);
    } else {
      EXPECT_TRUE(flagged);
      EXPECT_GT(std::abs(se_km - true_se_km), 1e-3 * true_se_km);
      EXPECT_NE(fit.report.find("se_floor: standard errors inflated by the method's floor"),
                std::string::npos);
    }
    EXPECT_EQ(rescaled, std::string(equation).find("0.0") == std::string::npos);
  }
}

}  // namespace
}  // namespace rivo
