// Residuals, the central-difference Jacobian (step rule, rebuild points, diagonal adjustment)
// and the normal-equation products, with hand-written models and the parser.
#include "fitting/residuals.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fit_support.hpp"
#include "support/test_names.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::hand_evaluator;
using testing::michaelis_menten;
using testing::RecordingEvaluator;
using Sweep = RecordingEvaluator::Sweep;

// One point: P1 = 2, P2 = 10, X1 = 3, y = 7, so f = 30 / 5 = 6.
struct OnePoint : ::testing::Test {
  std::vector<double> x1{3}, x2{0}, x3{0}, y{7};
  std::vector<double> vars{2, 10, 0, 1};
  [[nodiscard]] FitProblem problem(int ndata, VarsLayout layout) const {
    return testing::sweep_problem(x1, x2, x3, y, ndata, layout);
  }
};

TEST_F(OnePoint, ResidualIsObservedMinusCalculated) {
  std::vector<double> r(1);
  FitProblem p = problem(1, {2, 1, 1});
  auto model = hand_evaluator(p, michaelis_menten());
  calculate_residuals(p, vars, r, model);
  EXPECT_DOUBLE_EQ(r[0], 1.0);
}

TEST_F(OnePoint, JacobianIsMinusTheModelDerivative) {
  // Room for one more entry: J of one row has no J(2,2) to adjust.
  std::vector<double> jac(3, -77.0);
  FitProblem p = problem(1, {2, 1, 1});
  auto model = hand_evaluator(p, michaelis_menten());
  calculate_jacobian(p, vars, jac, model);
  EXPECT_NEAR(jac[0], 10.0 * 3.0 / 25.0, 1e-8);  // -df/dP1 = P2 X1 / (X1 + P1)^2
  EXPECT_NEAR(jac[1], -3.0 / 5.0, 1e-8);         // -df/dP2 = -X1 / (X1 + P1)
  EXPECT_EQ(jac[2], -77.0);
}

TEST_F(OnePoint, RoutinesLeaveTheCallersVarsAlone) {
  const std::vector<double> before = vars;
  std::vector<double> r(1), jac(2);
  FitProblem p = problem(1, {2, 1, 1});
  auto model = hand_evaluator(p, michaelis_menten());
  calculate_residuals(p, vars, r, model);
  calculate_jacobian(p, vars, jac, model);
  EXPECT_EQ(vars, before);
}

struct ThreePoints : ::testing::Test {
  std::vector<double> x1{1, 2, 4}, x2{10, 20, 40}, x3{100, 200, 400}, y{1, 2, 3};
  [[nodiscard]] FitProblem problem(int ndata, VarsLayout layout) const {
    return testing::sweep_problem(x1, x2, x3, y, ndata, layout);
  }
};

// "*P1)" pops an empty token stack when the parser is built (a warning at every rebuild) and an
// empty number stack at every evaluation, so the printed lines show where each rebuild falls.
const std::string built = " WARNING: attempt to pop from empty TokenStack\n";
const std::string evaluated = " WARNING: attempt to pop from empty NumberStack\n";

TEST_F(ThreePoints, ResidualSweepRebuildsOnceAtTheFirstPoint) {
  const std::vector<double> vars{2, 10, 0, 1};
  std::vector<double> r(3);
  FitProblem p = problem(3, {2, 1, 1});
  p.eqn = padded("Y=*P1)", text_length);
  ParserEvaluator model(p);
  calculate_residuals(p, vars, r, model);
  EXPECT_EQ(model.take_printed(), built + evaluated + evaluated + evaluated);
  // One sweep of the model's values.
  RecordingEvaluator recording(p, michaelis_menten());
  calculate_residuals(p, vars, r, recording);
  EXPECT_EQ(recording.sweeps, (std::vector<Sweep>{Sweep::values}));
}

TEST_F(ThreePoints, JacobianRebuildsTwiceAtTheStartOfEveryColumn) {
  const std::vector<double> vars{2, 10, 0, 1};
  std::vector<double> jac(6);
  FitProblem p = problem(3, {2, 1, 1});
  p.eqn = padded("Y=*P1)", text_length);
  ParserEvaluator model(p);
  calculate_jacobian(p, vars, jac, model);
  // Per column: a rebuild before the plus side of point 1, another before its minus side, then
  // the cached evaluations of points 2 and 3 (plus, then minus).
  const std::string column =
      built + evaluated + built + evaluated + evaluated + evaluated + evaluated + evaluated;
  EXPECT_EQ(model.take_printed(), column + column);
}

TEST_F(ThreePoints, PointValuesGoToTheXSlotsAndTheRestKeepsItsCopiedValues) {
  // One X column and three constants: the slots after X1 hold C1, C2, C3 as copied.
  const std::vector<double> vars{2, 10, -5, 1, 2, 3};
  std::vector<double> r(3);
  FitProblem p = problem(3, {2, 1, 3});
  RecordingEvaluator model(p, michaelis_menten());
  calculate_residuals(p, vars, r, model);
  ASSERT_EQ(model.calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(model.calls[i], (std::vector<double>{2, 10, x1[i], 1, 2, 3})) << i;
  }
}

TEST_F(ThreePoints, SecondAndThirdXColumnsAreSetWhenUsed) {
  const std::vector<double> vars{2, 10, 0, 0, 0, 1};
  std::vector<double> r(3);
  const FitProblem p = problem(3, {2, 3, 1});
  RecordingEvaluator model(p, michaelis_menten());
  calculate_residuals(p, vars, r, model);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(model.calls[i], (std::vector<double>{2, 10, x1[i], x2[i], x3[i], 1})) << i;
  }
  const std::vector<double> vars2{2, 10, 0, -9, 1};
  const FitProblem two = problem(3, {2, 2, 1});
  RecordingEvaluator model2(two, michaelis_menten());
  calculate_residuals(two, vars2, r, model2);
  EXPECT_EQ(model2.calls[1], (std::vector<double>{2, 10, x1[1], x2[1], 1}));
}

TEST_F(ThreePoints, AnEvaluatorOfOtherDataIsRefused) {
  const std::vector<double> vars{2, 10, 0, 1};
  std::vector<double> r(3), jac(6);
  const FitProblem p = problem(3, {2, 1, 1});
  const FitProblem copy = p;  // the same values elsewhere
  auto model = hand_evaluator(copy, michaelis_menten());
  EXPECT_THROW(calculate_residuals(p, vars, r, model), std::logic_error);
  EXPECT_THROW(static_cast<void>(calculate_residuals_squares(p, vars, r, model)), std::logic_error);
  EXPECT_THROW(calculate_jacobian(p, vars, jac, model), std::logic_error);
}

struct StepCase {
  double p;
  double h;
};

class JacobianStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(JacobianStep, EvaluatesAtPPlusAndMinusH) {
  const StepCase c = GetParam();
  const std::vector<double> x1{3}, x0{0}, y{7};
  const std::vector<double> vars{c.p, 10, 0, 1};
  std::vector<double> jac(2);
  FitProblem p = testing::sweep_problem(x1, x0, x0, y, 1, {2, 1, 1});
  RecordingEvaluator model(p, michaelis_menten());
  calculate_jacobian(p, vars, jac, model);
  EXPECT_DOUBLE_EQ(central_step(c.p), c.h);
  ASSERT_GE(model.calls.size(), 2u);
  // p + h and p - h are rounded to the grid of p.
  EXPECT_NEAR(model.calls[0][0] - c.p, c.h, c.h * 1e-9);
  EXPECT_NEAR(c.p - model.calls[1][0], c.h, c.h * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Steps, JacobianStep,
                         ::testing::Values(StepCase{0.0, 1.212201e-9},
                                           StepCase{100.0, 100.0001101 * 1.101e-5},
                                           StepCase{-100.0, 100.0001101 * 1.101e-5}),
                         [](const auto& step) { return "p_" + testing::test_name(step.param.p); });

// A model that does not depend on its parameters has an exactly zero Jacobian, so only the
// diagonal adjustment leaves a mark: 2.22e-16 at J(d,d) for d up to min(np, ndata).
TEST(JacobianDiagonal, AdjustsOnlyTheLeadingDiagonal) {
  const testing::HandModel flat{[](std::span<const double>, int) { return 5.0; }};
  const std::vector<double> x1{1, 2, 3, 4}, x0(4, 0.0), y(4, 0.0);
  const std::vector<double> vars{1, 2, 0, 1};
  std::vector<double> jac(8, -1.0);
  FitProblem p = testing::sweep_problem(x1, x0, x0, y, 4, {2, 1, 1});
  auto model = hand_evaluator(p, flat);
  calculate_jacobian(p, vars, jac, model);
  EXPECT_EQ(jac, (std::vector<double>{2.22e-16, 0, 0, 0, 0, 2.22e-16, 0, 0}));
}

TEST(JacobianDiagonal, FewerPointsThanParametersTouchesOnlyExistingEntries) {
  // A Hill model (three parameters) on two points: J is 2 x 3 and has no J(3,3).
  const std::vector<double> x1{1, 4}, x0(2, 0.0), y{1, 2};
  const std::vector<double> vars{2, 10, 1.5, 0, 1};
  std::vector<double> jac(7, -77.0);
  FitProblem p = testing::sweep_problem(x1, x0, x0, y, 2, {3, 1, 1});
  auto model = hand_evaluator(p, testing::hill());
  calculate_jacobian(p, vars, jac, model);
  EXPECT_EQ(jac[6], -77.0);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_TRUE(std::isfinite(jac[i])) << i;
}

TEST(NormalEquations, ProductsOfAKnownJacobian) {
  // J = [[1, 2], [3, 4], [5, 6]] column-major; JtJ = [[35, 44], [44, 56]]; Jt(1, 1, 1) = (9, 12).
  const std::vector<double> jac{1, 3, 5, 2, 4, 6};
  std::vector<double> a(4, -1.0), g(2, -1.0);
  matrix_multiply_jtj(jac, a, 3, 2);
  matrix_multiply_jtr(jac, std::vector<double>{1, 1, 1}, g, 3, 2);
  EXPECT_EQ(a, (std::vector<double>{35, 44, 44, 56}));
  EXPECT_EQ(g, (std::vector<double>{9, 12}));
}

TEST(NormalEquations, SumsRunInDataOrder) {
  // 1e16 + 1 - 1e16 in order is 0 (the 1 is lost); any other order would keep it.
  const std::vector<double> jac{1e8, 1, 1e8};
  const std::vector<double> r{1e8, 1, -1e8};
  std::vector<double> g(1);
  matrix_multiply_jtr(jac, r, g, 3, 1);
  EXPECT_EQ(g[0], 0.0);
}

// The one pass keeps each of JtJ's and Jtr's sums apart (two side by side in vector lanes for
// two to four parameters): each must be the running sum of its own products in row order, which
// values of very different sizes tell apart from any other order.
TEST(NormalEquations, OnePassGivesTheSumsOfSeparateLoops) {
  const std::vector<double> values{1e8, 1.0, -1e8, 3.5, 1e-3, -2.25, 7e7, 0.1, -1e16, 1e16, 5.0};
  for (int np = 1; np <= 6; ++np) {
    for (const int ndata : {1, 2, 7, 1004}) {
      const auto rows = static_cast<std::size_t>(ndata);
      const auto n = static_cast<std::size_t>(np);
      std::vector<double> jac(rows * n), r(rows);
      for (std::size_t i = 0; i < jac.size(); ++i) jac[i] = values[(i * 7 + i / 5) % values.size()];
      for (std::size_t i = 0; i < rows; ++i) r[i] = values[(i * 3 + 1) % values.size()];
      std::vector<double> a(n * n, -1.0), g(n, -1.0);
      normal_equations(jac, r, a, g, ndata, np);
      for (std::size_t j = 0; j < n; ++j) {
        double gj = 0.0;
        for (std::size_t i = 0; i < rows; ++i) gj += jac[j * rows + i] * r[i];
        EXPECT_EQ(g[j], gj) << "np=" << np << " ndata=" << ndata << " g " << j;
        for (std::size_t k = 0; k < n; ++k) {
          double sum = 0.0;
          for (std::size_t i = 0; i < rows; ++i) sum += jac[j * rows + i] * jac[k * rows + i];
          EXPECT_EQ(a[k * n + j], sum) << "np=" << np << " ndata=" << ndata << " a " << j << k;
        }
      }
      std::vector<double> a2(n * n, -1.0);
      matrix_multiply_jtj(jac, a2, ndata, np);
      EXPECT_EQ(a2, a) << "np=" << np;
    }
  }
}

}  // namespace
}  // namespace rivo
