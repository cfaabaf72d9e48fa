// Every catalogue model, set up as a run sets it up, sweeps through one of the fused loops under
// each way its X columns can be tabled: a replicate design (few distinct [S]), inhibitor levels
// (few distinct [I]), both, or neither. Any change to the catalogue's texts, the set-up's
// rewriting or the column form's plans that loses a fused shape fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/model_function.hpp"
#include "fitting/residuals.hpp"
#include "support/fit_fixture.hpp"
#include "support/fit_support.hpp"
#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

struct SweepCase {
  int model;
  unsigned tabled_x;  // bit k: X column k + 1 has few distinct values
};

std::string case_text(const SweepCase& c) {
  std::string name = "Model" + std::to_string(c.model);
  for (int k = 0; k < model_entry(c.model).nx; ++k) {
    name += "_X" + std::to_string(k + 1) + (((c.tabled_x >> k) & 1U) != 0 ? "Few" : "Many");
  }
  return name;
}

std::string case_name(const ::testing::TestParamInfo<SweepCase>& info) {
  return case_text(info.param);
}

void PrintTo(const SweepCase& c, std::ostream* out) { *out << case_text(c); }

std::vector<SweepCase> all_cases() {
  std::vector<SweepCase> cases;
  for (const ModelEntry& m : model_catalogue()) {
    for (unsigned plan = 0; plan < (1U << static_cast<unsigned>(m.nx)); ++plan) {
      cases.push_back({m.number, plan});
    }
  }
  return cases;
}

// 60 points: a column with few distinct values holds five of them (at most a quarter of the
// points, so it is tabled); one with many holds 60.
constexpr std::size_t points = 60;

std::vector<double> column(bool few, double scale) {
  std::vector<double> v(points);
  for (std::size_t i = 0; i < points; ++i) {
    v[i] = scale * (few ? static_cast<double>(i % 5 + 1) : 0.5 + 0.25 * static_cast<double>(i));
  }
  return v;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

class CatalogueSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CatalogueSweep, TakesAFusedLoopInEverySweep) {
  const SweepCase& c = GetParam();
  const ModelEntry& m = model_entry(c.model);
  testing::FitData d;
  d.model = c.model;
  d.layout = {m.np, m.nx, m.nc};
  d.x1 = column((c.tabled_x & 1U) != 0, 1.0);
  if (m.nx > 1) d.x2 = column((c.tabled_x & 2U) != 0, 4.0);
  d.y.assign(points, 1.0);
  for (int k = 0; k < m.np; ++k) {
    d.start.push_back(1.5 + 0.5 * k);
    d.lower.push_back(0.01);
    d.upper.push_back(100.0);
  }
  const FitProblem problem = testing::set_up(d);
  ParserEvaluator model(problem);
  const SweepForm fused{SweepLoop::fused, c.tabled_x};

  std::vector<double> vars = problem.vars;
  std::vector<double> f(points);
  model.values(vars, f);
  EXPECT_EQ(model.sweep_form(), fused) << "values";
  // The loop's values are func's, point by point.
  std::ostringstream lines;
  ModelFunction reference(lines);
  std::string eqn = problem.eqn;
  for (std::size_t i = 0; i < points; ++i) {
    std::vector<double> w = problem.vars;
    w[static_cast<std::size_t>(m.np)] = problem.x1[i];
    if (m.nx > 1) w[static_cast<std::size_t>(m.np) + 1] = problem.x2[i];
    const int iflag = i == 0 ? 1 : 0;
    ASSERT_TRUE(same_bits(f[i], reference.func(iflag, m.nc, m.np, m.nx, eqn, w))) << i;
  }

  static_cast<void>(model.squares(vars, problem.y1, f));
  EXPECT_EQ(model.sweep_form(), fused) << "squares";

  std::vector<double> plus, minus;
  for (int k = 0; k < m.np; ++k) {
    const auto j = static_cast<std::size_t>(k);
    plus.push_back(vars[j] + central_step(vars[j]));
    minus.push_back(vars[j] - central_step(vars[j]));
  }
  static_cast<void>(testing::central_values(model, vars, plus, minus));
  EXPECT_EQ(model.sweep_form(), fused) << "central differences";
  EXPECT_EQ(model.take_printed(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryModelAndTabling, CatalogueSweep, ::testing::ValuesIn(all_cases()),
                         case_name);

// Other equations say how their sweeps run: one that warns has no column form, one with a
// catalogue shape's sum the other way round runs its fused loop, and one a step away from a
// catalogue shape (a difference for its sum) runs the passes.
TEST(CatalogueSweep, OtherEquationsRunPointByPointOrInPasses) {
  const struct {
    const char* equation;
    SweepLoop loop;
  } cases[] = {{"Y=*P1)", SweepLoop::point_by_point},
               {"Y=P2*X1/(P1+X1)", SweepLoop::fused},
               {"Y=P2*X1/(X1-P1)", SweepLoop::blocked}};
  for (const auto& c : cases) {
    FitProblem problem;
    problem.layout = {2, 1, 1};
    problem.ndata = static_cast<int>(points);
    problem.eqn = padded(c.equation, text_length);
    problem.x1 = column(false, 1.0);
    ParserEvaluator model(problem);
    std::vector<double> vars{1.0, 2.0, 0.0, 1.0};
    std::vector<double> f(points);
    model.values(vars, f);
    EXPECT_EQ(model.sweep_form(), (SweepForm{c.loop, 0})) << c.equation;
  }
}

}  // namespace
}  // namespace rivo
