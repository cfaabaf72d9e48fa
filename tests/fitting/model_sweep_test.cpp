// The model function's whole-sweep calls against the point-by-point calls they replace: the
// rebuild prints what func's rebuild prints, and every value agrees bit for bit with func's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

TEST(ModelSweep, ValuesAreFuncsPointByPoint) {
  for (const SweepCase& c : cases) {
    for (const std::size_t n : {std::size_t{1}, column_block + 1, std::size_t{1004}}) {
      std::vector<std::vector<double>> x;
      for (int k = 0; k < c.nx; ++k) x.push_back(column(n, static_cast<std::size_t>(k)));
      const std::vector<std::span<const double>> spans(x.begin(), x.end());

      Caller point(c), sweep(c);
      std::vector<double> expected(n);
      for (std::size_t i = 0; i < n; ++i) {
        for (int k = 0; k < c.nx; ++k) point.vars[c.np + k] = x[k][i];
        expected[i] =
            point.model.func(static_cast<int>(i) + 1, c.nc, c.np, c.nx, point.eqn, point.vars);
      }
      ASSERT_TRUE(sweep.model.rebuild_for_sweep(c.nc, c.np, c.nx, sweep.eqn, sweep.vars))
          << c.equation;
      std::vector<double> f(n);
      sweep.model.evaluate_sweep(sweep.vars, spans, f);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(same_bits(f[i], expected[i])) << c.equation << " point " << i;
      }
      EXPECT_EQ(sweep.lines.str(), point.lines.str());
      EXPECT_EQ(sweep.eqn, point.eqn);

      // The sum of squares of y - f, in point order, beside the same values.
      const std::vector<double> y = column(n, 4);
      double expected_sum = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double d = y[i] - expected[i];
        expected_sum += d * d;
      }
      std::vector<double> g(n);
      const double sum =
          sweep.model.sweep_squares(c.nc, c.np, c.nx, sweep.eqn, sweep.vars, spans, y, g);
      EXPECT_TRUE(same_bits(sum, expected_sum)) << c.equation;
      for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(same_bits(g[i], expected[i]));
      // The X slots hold the last point's values, as after the point-by-point calls.
      EXPECT_EQ(sweep.vars, point.vars);
    }
  }
}

TEST(ModelSweep, PerturbedValuesAreFuncsWithTheParameterMoved) {
  for (const SweepCase& c : cases) {
    const std::size_t n = 300;
    std::vector<std::vector<double>> x;
    for (int k = 0; k < c.nx; ++k) x.push_back(column(n, static_cast<std::size_t>(k)));
    const std::vector<std::span<const double>> spans(x.begin(), x.end());
    Caller sweep(c), point(c);
    ASSERT_TRUE(sweep.model.rebuild_for_sweep(c.nc, c.np, c.nx, sweep.eqn, sweep.vars));
    std::vector<std::size_t> indices;
    std::vector<double> plus, minus;
    for (int k = 0; k < c.np; ++k) {
      indices.push_back(static_cast<std::size_t>(k));
      const double p = sweep.vars[static_cast<std::size_t>(k)];
      const double h = (std::abs(p) + 1.101e-4) * 1.101e-5;
      plus.push_back(p + h);
      minus.push_back(p - h);
    }
    std::size_t blocks = 0;
    sweep.model.evaluate_perturbed(
        sweep.vars, spans, n, indices, plus, minus,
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
    EXPECT_EQ(blocks, indices.size() * 2);  // 300 points: two blocks per parameter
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
  const std::vector<std::span<const double>> spans{x1};
  Caller sweep(c), point(c);
  std::vector<double> expected(n), f(n), g(n);
  for (std::size_t i = 0; i < n; ++i) {
    point.vars[1] = x1[i];
    expected[i] = point.model.func(static_cast<int>(i) + 1, 0, 1, 1, point.eqn, point.vars);
  }
  sweep.model.sweep(0, 1, 1, sweep.eqn, sweep.vars, spans, f);
  EXPECT_EQ(sweep.lines.str(), point.lines.str());
  EXPECT_NE(sweep.lines.str(), "");
  for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(f[i], expected[i]));
  EXPECT_EQ(sweep.vars, point.vars);
  // No points: no rebuild, nothing printed.
  Caller empty(c);
  empty.model.sweep(0, 1, 1, empty.eqn, empty.vars, spans, std::span<double>());
  EXPECT_EQ(empty.lines.str(), "");
}

// func called exactly as the sweeps call it point by point, with no whole-sweep path.
struct PlainFunc {
  ModelFunction& model;
  double operator()(int iflag, int nc, int np, int nx, std::string& eqn,
                    std::span<const double> vars) const {
    return model.func(iflag, nc, np, nx, eqn, vars);
  }
};

TEST(ModelSweep, JacobianAndResidualsPrintAndGiveWhatThePointByPointCallsGive) {
  // With and without a column form; the second warns at every evaluation.
  for (const char* equation : {"Y=P2*X1/(X1+P1))", "Y=P2*X1/(X1+P1)+"}) {
    const std::size_t n = 7;
    FitProblem fast_problem;
    fast_problem.layout = {2, 1, 1};
    fast_problem.ndata = static_cast<int>(n);
    fast_problem.x1 = column(n, 0);
    fast_problem.y1 = column(n, 2);
    fast_problem.eqn = text512(equation);
    FitProblem plain_problem = fast_problem;
    const std::vector<double> vars{1.5, 2.5, 0.0, 1.0};
    std::ostringstream fast_lines, plain_lines;
    ModelFunction fast(fast_lines), plain(plain_lines);
    PlainFunc call{plain};
    std::vector<double> jf(2 * n), jp(2 * n), rf(n), rp(n);
    calculate_jacobian(fast_problem, vars, jf, fast);
    calculate_jacobian(plain_problem, vars, jp, call);
    calculate_residuals(fast_problem, vars, rf, fast);
    calculate_residuals(plain_problem, vars, rp, call);
    EXPECT_EQ(fast_lines.str(), plain_lines.str()) << equation;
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
