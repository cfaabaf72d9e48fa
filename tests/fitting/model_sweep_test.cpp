// The parser's sweeps (ParserEvaluator, and the model function's column-form calls behind it)
// against the point-by-point calls they replace: the rebuilds print what func's rebuilds print,
// and every value agrees bit for bit with func's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"
#include "fitting/residuals.hpp"
#include "support/same_bits.hpp"
#include "support/text.hpp"

namespace rivo {
namespace {

using testing::same_bits;
using testing::text512;

struct SweepCase {
  const char* equation;
  int np, nx, nc;
};

// The catalogue's six models as the set-up prepares them, and two with functions and powers.
const std::vector<SweepCase> cases{
    {"Y=P2*X1/(X1+P1)", 2, 1, 1},
    {"Y=P2*(X1^P3)/(X1^P3+P1^P3)", 3, 1, 1},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1)", 3, 2, 1},
    {"Y=(P2*X1/(C1+X2/P3))/(X1+P1)", 3, 2, 1},
    {"Y=P2*X1/(P1+X1*(C1+X2/P3))", 3, 2, 1},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2, 1},
    {"Y=P1*U(-P2*X1)+P3*S(X2)-X3/C3", 3, 3, 3},
    {"Y=P1^X1-X2^P2", 2, 2, 0},
};

const std::vector<double> data_values{
    0.0,  -0.0, 1.0,    -1.0,  2.5,  1e-310, std::numeric_limits<double>::infinity(),
    -3.0, 7.5,  1e-300, 100.0, 0.25, -1e-5};

// X column k of n points.
std::vector<double> column(std::size_t n, std::size_t k) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = data_values[(i * (k + 1) + k) % data_values.size()];
  if (n > 9) v[9] = std::numeric_limits<double>::quiet_NaN();
  return v;
}

struct Caller {
  std::ostringstream lines;
  ModelFunction model{lines};
  std::string eqn;
  std::vector<double> vars;
  explicit Caller(const SweepCase& c) : eqn(text512(c.equation)) {
    for (int k = 0; k < c.np; ++k) vars.push_back(1.25 + 0.5 * k);
    for (int k = 0; k < c.nx; ++k) vars.push_back(0.0);
    for (int k = 0; k < c.nc; ++k) vars.push_back(1.0 + k);
  }
};

// The sweeps' data: the case's equation and counts over n points of these X columns.
FitProblem sweep_problem(const SweepCase& c, const std::vector<std::vector<double>>& x,
                         std::size_t n) {
  FitProblem p;
  p.layout = {c.np, c.nx, c.nc};
  p.ndata = static_cast<int>(n);
  p.eqn = text512(c.equation);
  p.x1 = x.size() > 0 ? x[0] : std::vector<double>(n);
  p.x2 = x.size() > 1 ? x[1] : std::vector<double>(n);
  p.x3 = x.size() > 2 ? x[2] : std::vector<double>(n);
  return p;
}

TEST(ModelSweep, ValuesAreFuncsPointByPoint) {
  for (const SweepCase& c : cases) {
    for (const std::size_t n : {std::size_t{1}, column_block + 1, std::size_t{1004}}) {
      std::vector<std::vector<double>> x;
      for (int k = 0; k < c.nx; ++k) x.push_back(column(n, static_cast<std::size_t>(k)));
      const std::vector<std::span<const double>> spans(x.begin(), x.end());

      Caller point(c), probe(c);
      std::vector<double> expected(n);
      for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < c.nx; ++k) point.vars[c.np + k] = x[k][i];
        expected[i] =
            point.model.func(static_cast<int>(i) + 1, c.nc, c.np, c.nx, point.eqn, point.vars);
      }
      // These equations have a column form, which the evaluator's sweeps take.
      ASSERT_TRUE(probe.model.rebuild_for_sweep(c.nc, c.np, c.nx, probe.eqn, probe.vars))
          << c.equation;
      const FitProblem problem = sweep_problem(c, x, n);
      ParserEvaluator sweep(problem);
      std::vector<double> vars = Caller(c).vars;
      std::vector<double> f(n);
      sweep.values(vars, f);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(same_bits(f[i], expected[i])) << c.equation << " point " << i;
      }
      EXPECT_EQ(sweep.take_printed(), point.lines.str());
      // The X slots hold the last point's values, as after the point-by-point calls.
      EXPECT_EQ(vars, point.vars);

      // The sum of squares of y - f, in point order, beside the same values.
      const std::vector<double> y = column(n, 4);
      double expected_sum = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double d = y[i] - expected[i];
        expected_sum += d * d;
      }
      std::vector<double> g(n);
      const double sum = sweep.squares(vars, y, g);
      EXPECT_TRUE(same_bits(sum, expected_sum)) << c.equation;
      for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(same_bits(g[i], expected[i]));
      EXPECT_EQ(vars, point.vars);
    }
  }
}

TEST(ModelSweep, PerturbedValuesAreFuncsWithTheParameterMoved) {
  for (const SweepCase& c : cases) {
    const std::size_t n = 300;
    std::vector<std::vector<double>> x;
    for (int k = 0; k < c.nx; ++k) x.push_back(column(n, static_cast<std::size_t>(k)));
    const FitProblem problem = sweep_problem(c, x, n);
    ParserEvaluator sweep(problem);
    Caller point(c);
    std::vector<double> vars = point.vars;
    std::vector<double> plus, minus;
    for (int k = 0; k < c.np; ++k) {
      const double p = vars[static_cast<std::size_t>(k)];
      const double h = central_step(p);
      plus.push_back(p + h);
      minus.push_back(p - h);
    }
    std::size_t blocks = 0;
    sweep.central(vars, plus, minus,
                  [&](std::size_t k, std::size_t first, std::span<const double> fplus,
                      std::span<const double> fminus) {
                    ++blocks;
                    for (std::size_t j = 0; j < fplus.size(); ++j) {
                      std::vector<double> w = point.vars;
                      for (int m = 0; m < c.nx; ++m) w[c.np + m] = x[m][first + j];
                      w[k] = plus[k];
                      const double fp = point.model.func(1, c.nc, c.np, c.nx, point.eqn, w);
                      w[k] = minus[k];
                      const double fm = point.model.func(2, c.nc, c.np, c.nx, point.eqn, w);
                      ASSERT_TRUE(same_bits(fplus[j], fp)) << c.equation << " k " << k;
                      ASSERT_TRUE(same_bits(fminus[j], fm)) << c.equation << " k " << k;
                    }
                  });
    // 300 points: two blocks per parameter.
    EXPECT_EQ(blocks, static_cast<std::size_t>(c.np) * 2);
    // The parameters as given, the X slots at the last point.
    for (int k = 0; k < c.np; ++k) EXPECT_EQ(vars[k], point.vars[k]);
    for (int k = 0; k < c.nx; ++k) EXPECT_EQ(vars[c.np + k], x[k][n - 1]);
  }
}

TEST(ModelSweep, RebuildPrintsFuncsLinesAndTellsWhetherColumnsServe) {
  struct Case {
    const char* equation;
    bool columns;
  };
  // An unmatched ")" warns while the postfix list is made and still evaluates; a trailing
  // operator pops an empty stack, so only the point-by-point run can warn in its place.
  for (const Case& c :
       {Case{"Y=P1*X1)", true}, Case{"Y=P1+", false}, Case{"Y=P1*X1", true}, Case{"Y P1", false}}) {
    const SweepCase layout{c.equation, 1, 1, 0};
    Caller sweep(layout), point(layout);
    EXPECT_EQ(sweep.model.rebuild_for_sweep(0, 1, 1, sweep.eqn, sweep.vars), c.columns)
        << c.equation;
    (void)point.model.func(1, 0, 1, 1, point.eqn, point.vars);
    // func also evaluated, which may warn; its rebuild's lines come first.
    EXPECT_EQ(point.lines.str().substr(0, sweep.lines.str().size()), sweep.lines.str())
        << c.equation;
    // A second rebuild from the same text prints the same lines again.
    const std::string once = sweep.lines.str();
    sweep.model.rebuild_for_sweep(0, 1, 1, sweep.eqn, sweep.vars);
    EXPECT_EQ(sweep.lines.str(), once + once);
  }
}

TEST(ModelSweep, WithoutColumnFormWarnsWhereFuncWarns) {
  // "X1*P1+" pops an empty stack at every evaluation: one warning per point, after the rebuild.
  const SweepCase c{"Y=X1*P1+", 1, 1, 0};
  const std::size_t n = 5;
  const std::vector<double> x1 = column(n, 0);
  Caller point(c);
  std::vector<double> expected(n), f(n);
  for (std::size_t i = 0; i < n; ++i) {
    point.vars[1] = x1[i];
    expected[i] = point.model.func(static_cast<int>(i) + 1, 0, 1, 1, point.eqn, point.vars);
  }
  const FitProblem problem = sweep_problem(c, {x1}, n);
  ParserEvaluator sweep(problem);
  std::vector<double> vars = Caller(c).vars;
  sweep.values(vars, f);
  EXPECT_EQ(sweep.take_printed(), point.lines.str());
  EXPECT_NE(point.lines.str(), "");
  for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(f[i], expected[i]));
  EXPECT_EQ(vars, point.vars);
  // No points: no rebuild, nothing printed.
  const FitProblem none = sweep_problem(c, {{}}, 0);
  ParserEvaluator empty(none);
  std::vector<double> empty_vars = Caller(c).vars;
  empty.values(empty_vars, std::span<double>());
  EXPECT_EQ(empty.take_printed(), "");
}

// The residuals and the Jacobian as the point-by-point calls make them, written out: every sweep
// rebuilds at its first point (the Jacobian at the first point of each side of each parameter)
// and makes cached calls after it.
struct PointByPoint {
  explicit PointByPoint(std::string text) : eqn(std::move(text)) {}
  std::ostringstream lines;
  ModelFunction model{lines};
  std::string eqn;

  void residuals(const FitProblem& p, std::vector<double> w, std::vector<double>& r) {
    const VarsLayout v = p.layout;
    for (std::size_t i = 0; i < r.size(); ++i) {
      w[static_cast<std::size_t>(v.np)] = p.x1[i];
      r[i] = p.y1[i] - model.func(static_cast<int>(i) + 1, v.nc, v.np, v.nx, eqn, w);
    }
  }
  void jacobian(const FitProblem& p, std::vector<double> w, std::vector<double>& jac) {
    const VarsLayout v = p.layout;
    const auto rows = static_cast<std::size_t>(p.ndata);
    for (std::size_t k = 0; k < static_cast<std::size_t>(v.np); ++k) {
      const double at = w[k];
      const double h = central_step(at);
      for (std::size_t i = 0; i < rows; ++i) {
        w[static_cast<std::size_t>(v.np)] = p.x1[i];
        const int iflag = static_cast<int>(i) + 1;
        w[k] = at + h;
        const double fplus = model.func(iflag, v.nc, v.np, v.nx, eqn, w);
        w[k] = at - h;
        const double fminus = model.func(iflag, v.nc, v.np, v.nx, eqn, w);
        w[k] = at;
        jac[k * rows + i] = -(fplus - fminus) / (2.0 * h);
      }
    }
    for (std::size_t d = 0; d < std::min(rows, static_cast<std::size_t>(v.np)); ++d) {
      double& jdd = jac[d * rows + d];
      jdd = jdd * 1.0000000000000002 + 2.22e-16;
    }
  }
};

TEST(ModelSweep, JacobianAndResidualsPrintAndGiveWhatThePointByPointCallsGive) {
  // With and without a column form; the second warns at every evaluation.
  for (const char* equation : {"Y=P2*X1/(X1+P1))", "Y=P2*X1/(X1+P1)+"}) {
    const std::size_t n = 7;
    FitProblem problem;
    problem.layout = {2, 1, 1};
    problem.ndata = static_cast<int>(n);
    problem.x1 = column(n, 0);
    problem.y1 = column(n, 2);
    problem.eqn = text512(equation);
    const std::vector<double> vars{1.5, 2.5, 0.0, 1.0};
    ParserEvaluator fast(problem);
    PointByPoint plain(problem.eqn);
    std::vector<double> jf(2 * n), jp(2 * n), rf(n), rp(n);
    calculate_jacobian(problem, vars, jf, fast);
    plain.jacobian(problem, vars, jp);
    calculate_residuals(problem, vars, rf, fast);
    plain.residuals(problem, vars, rp);
    EXPECT_EQ(fast.take_printed(), plain.lines.str()) << equation;
    for (std::size_t i = 0; i < 2 * n; ++i) EXPECT_TRUE(same_bits(jf[i], jp[i])) << equation;
    for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(rf[i], rp[i])) << equation;
  }
}

TEST(ModelSweep, RefusesWrongColumns) {
  const SweepCase c = cases[2];
  Caller sweep(c);
  std::vector<double> f(4), x1(4, 1.0), x2(3, 1.0);
  const std::vector<std::span<const double>> one{x1};
  const std::vector<std::span<const double>> short_second{x1, x2};
  EXPECT_THROW(sweep.model.evaluate_sweep(sweep.vars, one, f), std::logic_error);  // no rebuild
  ASSERT_TRUE(sweep.model.rebuild_for_sweep(c.nc, c.np, c.nx, sweep.eqn, sweep.vars));
  EXPECT_THROW(sweep.model.evaluate_sweep(sweep.vars, one, f), std::invalid_argument);
  EXPECT_THROW(sweep.model.evaluate_sweep(sweep.vars, short_second, f), std::invalid_argument);
  std::vector<double> too_few(2);
  EXPECT_THROW(sweep.model.rebuild_for_sweep(c.nc, c.np, c.nx, sweep.eqn, too_few),
               std::invalid_argument);
}

}  // namespace
}  // namespace rivo
