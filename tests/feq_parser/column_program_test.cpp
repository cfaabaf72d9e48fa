// The column form against the point-by-point evaluation: the same bits at every point (the sign
// of zero included) for a table of equations, parameter sets and data holding zeros of both signs,
// infinities, NaN and subnormal numbers, over point counts around the block length; and the
// perturbed evaluation against point-by-point evaluation with the value replaced.
#include "feq_parser/column_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "feq_parser/equation_parser.hpp"
// The fit's step of the central differences, for perturbations of the size a Jacobian makes.
#include "fitting/residuals.hpp"
#include "support/same_bits.hpp"

namespace rivo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double tiny = 4.9406564584124654e-324;  // the smallest subnormal

// Names: a, b, c, d take one value for all points; e and f are the two data columns.
constexpr std::string_view names = "abcdef";
constexpr std::uint64_t columns_ef = (1u << 4) | (1u << 5);

using testing::same_bits;

const std::vector<const char*> equations{
    "Y=b*e/(e+a)",  // the catalogue's models, as the model function names them
    "Y=b*(e^c)/(e^c+a^c)",
    "Y=b*e/(a*(d+f/c)+e)",
    "Y=(b*e/(d+f/c))/(e+a)",
    "Y=b*e/(a+e*(d+f/c))",
    "Y=b*e/(a*(d+f/c)+e*(d+f/c))",
    "Y=-e+a*(-f)",                 // unary minus on a column and on a product
    "Y=S(e)*T(f)-U(a*e)+U(f)",     // square root, absolute value, guarded exponential
    "Y=V(e)/W(f)+O(a)*P(e)-Q(f)",  // logarithms and the trigonometric functions
    "Y=R(e)+X(f)-Y(e)*Z(a)+Z(f)",
    "Y=a*b+c-d/a",  // no column at all: one value for every point
    "Y=e",          // the column itself
    "Y=f+0",
    "Y=2.5",
    "Y=pi*e",
    "Y=e^f^a",
    "Y=(e-f)*(e-f)/(a-b)+(e-f)",
    "Y=e/0+f*0-0/e",
    "Y=((a+b)*(a+b))^e",
    "Y=(e+a",  // an unmatched "(" is left out
};

// Parameter sets a, b, c, d: ordinary ones and the special values.
const std::vector<std::array<double, 4>> parameter_sets{
    {1.5, 2.5, 0.7, 1.0},       {0.0, -0.0, 2.0, 1.0}, {-0.0, 3.0, -1.5, 0.0},
    {inf, -inf, 0.5, 2.0},      {nan, 1.0, nan, 1.0},  {tiny, -tiny, 1e-310, 1e308},
    {1e300, 1e-300, 3.0, -2.0},
};

// Data values in their order; the second column runs through them at another pace.
const std::vector<double> data_values{0.0,  -0.0,  1.0,   -1.0,   2.5,    1e-310, -tiny, inf,
                                      -inf, nan,   -nan,  1e300,  -7.25,  3.0,    0.5,   1e-20,
                                      42.0, -1e-5, 0.125, 1e-308, -1e308, 100.0,  7.0};

std::vector<double> column(std::size_t n, std::size_t pace) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = data_values[(i * pace + i / 7) % data_values.size()];
  return v;
}

struct Compiled {
  Equationparser parser;
  std::optional<ColumnProgram> column;
};

Compiled compile(const std::string& equation) {
  std::ostringstream lines;
  Compiled c{construct_equationparser(equation, names, lines), std::nullopt};
  c.column = ColumnProgram::compile(c.parser.program(), columns_ef);
  return c;
}

// The value at point i point by point: the point's values set, one evaluation.
double at_point(const Equationparser& parser, std::array<double, 6> vals, double e, double f) {
  vals[4] = e;
  vals[5] = f;
  std::ostringstream log;
  const double value = parser.evaluate_real64(vals, log);
  EXPECT_EQ(log.str(), "");
  return value;
}

// Runs evaluate_perturbed on parameters 0-3 and checks every value it hands on against the
// point-by-point run at the perturbed parameter; returns the blocks each column received, as
// (first point, count), in the order they came.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> check_perturbed(
    Compiled& c, const std::array<double, 6>& vals, std::span<const double* const> columns,
    std::size_t n, const std::array<double, 4>& plus, const std::array<double, 4>& minus,
    const std::vector<double>& e, const std::vector<double>& f, const char* equation) {
  const std::array<std::size_t, 4> indices{0, 1, 2, 3};
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> blocks(4);
  c.column->evaluate_perturbed(
      vals, columns, n, indices, plus, minus,
      [&](std::size_t k, std::size_t first, std::span<const double> fplus,
          std::span<const double> fminus) {
        blocks[k].emplace_back(first, fplus.size());
        std::array<double, 6> vp = vals, vm = vals;
        vp[k] = plus[k];
        vm[k] = minus[k];
        for (std::size_t j = 0; j < fplus.size(); ++j) {
          const std::size_t i = first + j;
          ASSERT_TRUE(same_bits(fplus[j], at_point(c.parser, vp, e[i], f[i])))
              << equation << " k=" << k << " point " << i;
          ASSERT_TRUE(same_bits(fminus[j], at_point(c.parser, vm, e[i], f[i])))
              << equation << " k=" << k << " point " << i;
        }
      });
  return blocks;
}

const std::vector<std::size_t> point_counts{1, column_block - 1, column_block, column_block + 1,
                                            1004};

TEST(ColumnForm, SameBitsAsThePointByPointEvaluation) {
  int compared = 0;
  for (const char* equation : equations) {
    Compiled c = compile(equation);
    ASSERT_TRUE(c.parser.has_register_form()) << equation;
    ASSERT_TRUE(c.column.has_value()) << equation;
    for (const std::size_t n : point_counts) {
      const std::vector<double> e = column(n, 1);
      const std::vector<double> f = column(n, 5);
      const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                                 nullptr, e.data(), f.data()};
      for (const auto& p : parameter_sets) {
        const std::array<double, 6> vals{p[0], p[1], p[2], p[3], 0.0, 0.0};
        std::vector<double> out(n, 99.0);
        c.column->evaluate(vals, columns, out);
        for (std::size_t i = 0; i < n; ++i) {
          const double expected = at_point(c.parser, vals, e[i], f[i]);
          ASSERT_TRUE(same_bits(out[i], expected))
              << equation << " n=" << n << " point " << i << ": " << out[i] << " vs " << expected
              << " at a=" << p[0] << " b=" << p[1] << " e=" << e[i] << " f=" << f[i];
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(compared, static_cast<int>(equations.size() * parameter_sets.size() *
                                       (1 + 255 + 256 + 257 + 1004)));
}

TEST(ColumnForm, SumOfSquaresIsTheRunningSumOfThePointByPointValues) {
  for (const char* equation : equations) {
    Compiled c = compile(equation);
    ASSERT_TRUE(c.column.has_value()) << equation;
    for (const std::size_t n : point_counts) {
      const std::vector<double> e = column(n, 1);
      const std::vector<double> f = column(n, 5);
      const std::vector<double> y = column(n, 3);
      const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                                 nullptr, e.data(), f.data()};
      for (const auto& p : parameter_sets) {
        const std::array<double, 6> vals{p[0], p[1], p[2], p[3], 0.0, 0.0};
        std::vector<double> out(n);
        const double sum = c.column->evaluate_squares(vals, columns, y, out);
        double expected = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
          const double value = at_point(c.parser, vals, e[i], f[i]);
          ASSERT_TRUE(same_bits(out[i], value)) << equation << " point " << i;
          const double d = y[i] - value;
          expected += d * d;
        }
        ASSERT_TRUE(same_bits(sum, expected)) << equation << " n=" << n;
      }
    }
  }
}

TEST(ColumnForm, PerturbedValuesMatchThePointByPointEvaluation) {
  for (const char* equation : equations) {
    Compiled c = compile(equation);
    ASSERT_TRUE(c.column.has_value()) << equation;
    for (const std::size_t n : point_counts) {
      const std::vector<double> e = column(n, 1);
      const std::vector<double> f = column(n, 5);
      const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                                 nullptr, e.data(), f.data()};
      for (const auto& p : parameter_sets) {
        const std::array<double, 6> vals{p[0], p[1], p[2], p[3], 0.0, 0.0};
        std::array<double, 4> plus{}, minus{};
        for (std::size_t k = 0; k < 4; ++k) {
          const double h = central_step(p[k]);
          plus[k] = p[k] + h;
          minus[k] = p[k] - h;
        }
        // Each column's blocks follow one another from point 0 to the last.
        for (const auto& column_blocks :
             check_perturbed(c, vals, columns, n, plus, minus, e, f, equation)) {
          std::size_t seen = 0;
          for (const auto& [first, count] : column_blocks) {
            ASSERT_EQ(first, seen);
            seen += count;
          }
          ASSERT_EQ(seen, n) << equation;
        }
      }
    }
  }
}

// ---- Tables of distinct values ----------------------------------------------------------------
// An operation that reads one column with few distinct values (and otherwise only values that do
// not vary) runs once per distinct value; the points take its result from the table. Distinct
// means distinct bits: 0.0 and -0.0 differ in a division, NaNs of other bits are other values.

const double other_nan = -std::numeric_limits<double>::signaling_NaN();

// Levels of the second column, each a case of the tables.
const std::vector<std::vector<double>> level_sets{
    {0.0, 5.0, 10.0, 20.0},       // inhibitor levels
    {0.0, -0.0},                  // zeros of both signs
    {nan, -nan, other_nan, 1.0},  // NaNs of other bits
    {inf, -inf, tiny, 1e-310},    // infinities and subnormal numbers
    {2.5},                        // one value at every point
};

// Point i takes level (i / run) % levels.size(): run 1 alternates, a long run holds each value for
// many points in a row.
std::vector<double> levels(const std::vector<double>& values, std::size_t n, std::size_t run) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = values[(i / run) % values.size()];
  return v;
}

// Equations with operations on f alone, feeding per-point operations or giving the result.
const std::vector<const char*> level_equations{
    "Y=b*e/(a*(d+f/c)+e*(d+f/c))",  // the mixed model: two tables
    "Y=b*e/(a*(d+f/c)+e)",
    "Y=(b*e/(d+f/c))/(e+a)",
    "Y=a/f+e",  // 1/0 and 1/-0 differ
    "Y=a/f",    // the result itself from the table
    "Y=-(f*a)",
    "Y=S(f)*e+U(f/a)-f^c",  // functions and powers in the tables
    "Y=(f+a)*(f+a)-e*(f-b)",
    "Y=f",
};

TEST(ColumnForm, TablesOfDistinctValuesGiveTheSameBits) {
  int tabled = 0;
  for (const char* equation : level_equations) {
    Compiled c = compile(equation);
    ASSERT_TRUE(c.column.has_value()) << equation;
    for (const std::size_t n : point_counts) {
      for (const auto& values : level_sets) {
        for (const std::size_t run : {std::size_t{1}, std::size_t{37}}) {
          const std::vector<double> e = column(n, 1);
          const std::vector<double> f = levels(values, n, run);
          const std::vector<double> y = column(n, 3);
          const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                                     nullptr, e.data(), f.data()};
          for (const auto& p : parameter_sets) {
            const std::array<double, 6> vals{p[0], p[1], p[2], p[3], 0.0, 0.0};
            std::vector<double> out(n, 99.0);
            c.column->evaluate(vals, columns, out);
            tabled += (c.column->tabled() & (1u << 5)) != 0 ? 1 : 0;
            std::vector<double> squares_out(n, 99.0);
            const double sum = c.column->evaluate_squares(vals, columns, y, squares_out);
            double expected_sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
              const double expected = at_point(c.parser, vals, e[i], f[i]);
              ASSERT_TRUE(same_bits(out[i], expected))
                  << equation << " n=" << n << " run=" << run << " point " << i << ": " << out[i]
                  << " vs " << expected << " at f=" << f[i];
              ASSERT_TRUE(same_bits(squares_out[i], expected)) << equation << " point " << i;
              const double d = y[i] - expected;
              expected_sum += d * d;
            }
            ASSERT_TRUE(same_bits(sum, expected_sum)) << equation << " n=" << n;
          }
        }
      }
    }
  }
  // The tables served wherever there are at most a quarter as many levels as points.
  EXPECT_GT(tabled, 0);
}

TEST(ColumnForm, TablesServeThePerturbedValues) {
  for (const char* equation : level_equations) {
    Compiled c = compile(equation);
    ASSERT_TRUE(c.column.has_value()) << equation;
    for (const std::size_t n : {column_block + 1, std::size_t{1004}}) {
      for (const auto& values : level_sets) {
        const std::vector<double> e = column(n, 1);
        const std::vector<double> f = levels(values, n, 1);
        const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                                   nullptr, e.data(), f.data()};
        const auto& p = parameter_sets[0];
        const std::array<double, 6> vals{p[0], p[1], p[2], p[3], 0.0, 0.0};
        std::array<double, 4> plus{}, minus{};
        for (std::size_t k = 0; k < 4; ++k) {
          plus[k] = p[k] * 1.001;
          minus[k] = p[k] * 0.999;
        }
        check_perturbed(c, vals, columns, n, plus, minus, e, f, equation);
        // "Y=f" has no operation to table.
        if (std::string_view(equation) != "Y=f") {
          EXPECT_NE(c.column->tabled() & (1u << 5), 0u) << equation;
        }
      }
    }
  }
}

// The tables follow the column's values, not its address: values changed in place, or another
// column of the same length at the same place, are seen; fixed columns are compared once.
TEST(ColumnForm, TablesFollowTheColumnsValues) {
  Compiled c = compile("Y=b*e/(a*(d+f/c)+e*(d+f/c))");
  ASSERT_TRUE(c.column.has_value());
  const std::size_t n = 300;
  const std::vector<double> e = column(n, 1);
  std::vector<double> f = levels(level_sets[0], n, 1);
  const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                             nullptr, e.data(), f.data()};
  const std::array<double, 6> vals{1.5, 2.5, 0.7, 1.0, 0.0, 0.0};
  const auto check = [&](const char* what) {
    std::vector<double> out(n);
    c.column->evaluate(vals, columns, out);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(same_bits(out[i], at_point(c.parser, vals, e[i], f[i])))
          << what << " point " << i;
    }
  };
  check("levels");
  f[7] = 3.0;  // one more level
  check("one value changed");
  const auto refill = [&](const std::vector<double>& values) {  // at the same address
    std::copy(values.begin(), values.end(), f.begin());
  };
  refill(levels(level_sets[1], n, 3));  // other levels, the same length
  check("other levels");
  for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<double>(i);  // too many to table
  check("all distinct");
  EXPECT_EQ(c.column->tabled() & (1u << 5), 0u);
  refill(levels(level_sets[0], n, 2));
  c.column->fix_columns(true);
  check("fixed, first evaluation");
  EXPECT_NE(c.column->tabled() & (1u << 5), 0u);
  check("fixed, second evaluation");
  c.column->fix_columns(false);
  refill(levels(level_sets[3], n, 5));
  check("no longer fixed");
}

// ---- Fused sweeps -----------------------------------------------------------------------------
// The catalogue's models, with the model function's letters (parameters, X values, constants),
// run in one loop per sweep whether or not their columns are tabled, also with the operands of
// + and * the other way round; equations of nearly the same shape run the blocked passes. Either
// way every value is the point-by-point one.

struct FusedCase {
  const char* equation;
  std::size_t np, nx;    // one constant (C1) follows the X values
  unsigned fused_plans;  // bit p: fused when the X values with bits set in p are tabled
};

const std::vector<FusedCase> fused_cases{
    {"Y=b*c/(c+a)", 2, 1, 0b11},
    {"Y=b*(d^c)/(d^c+a^c)", 3, 1, 0b11},
    {"Y=b*d/(a*(f+e/c)+d)", 3, 2, 0b1111},
    {"Y=(b*d/(f+e/c))/(d+a)", 3, 2, 0b1111},
    {"Y=b*d/(a+d*(f+e/c))", 3, 2, 0b1111},
    {"Y=b*e/(a*(g+f/c)+e*(g+f/d))", 4, 2, 0b1111},
    // The operands of + and * the other way round: the same shapes.
    {"Y=b*c/(a+c)", 2, 1, 0b11},
    {"Y=c*b/(c+a)", 2, 1, 0b11},
    {"Y=c*b/(a+c)", 2, 1, 0b11},
    {"Y=b*(d^c)/(a^c+d^c)", 3, 1, 0b11},
    {"Y=d*b/(d+(f+e/c)*a)", 3, 2, 0b1111},
    {"Y=(d*b/(e/c+f))/(a+d)", 3, 2, 0b1111},
    {"Y=b*d/(d*(e/c+f)+a)", 3, 2, 0b1111},
    {"Y=e*b/((f/c+g)*a+(f/d+g)*e)", 4, 2, 0b1111},
    // Nearly the same: run by the passes, unless the result is a table throughout.
    {"Y=b*c/(c^1+a)", 2, 1, 0b10},                  // one step more, a power
    {"Y=b*c/(c-a)", 2, 1, 0b10},                    // another operation
    {"Y=b*c/(c+a)+a", 2, 1, 0b10},                  // one step more
    {"Y=b*c/(c+b)", 2, 1, 0b10},                    // one scalar for two
    {"Y=b*e/(a*(g+f/c)+e*(g+e/d))", 4, 2, 0b0000},  // a column for another
    // One table for two: with X2 tabled its steps per point are the mixed model's.
    {"Y=b*e/(a*(g+f/c)+e*(g+f/c))", 4, 2, 0b1100},
};

// Many distinct values (a ramp, with the special values among it when `special`) or few (five
// levels, held for k + 1 points each).
std::vector<double> fused_column(std::size_t n, bool few, std::size_t k, bool special) {
  const std::array<double, 5> levels{0.0, 2.5, -0.0, 10.0, 1e-310};
  const std::array<double, 5> ordinary_levels{0.5, 2.5, 1.0, 10.0, 7.25};
  const std::array<double, 8> specials{0.0, -0.0, inf, -inf, nan, tiny, -1e300, 1e-320};
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (few) {
      v[i] = (special ? levels : ordinary_levels)[(i / (k + 1)) % levels.size()];
    } else if (special && i % 5 == k) {
      v[i] = specials[(i / 5) % specials.size()];
    } else {
      v[i] = 0.37 * static_cast<double>(i) + 0.5 + static_cast<double>(k);
    }
  }
  return v;
}

TEST(ColumnForm, FusedSweepsGiveThePointByPointBits) {
  int fused = 0;
  for (const FusedCase& fc : fused_cases) {
    const std::string_view all = "abcdefg";
    const std::size_t total = fc.np + fc.nx + 1;
    std::ostringstream lines;
    const Equationparser parser =
        construct_equationparser(fc.equation, all.substr(0, total), lines);
    std::uint64_t varying = 0;
    for (std::size_t k = 0; k < fc.nx; ++k) varying |= std::uint64_t{1} << (fc.np + k);
    const auto value_at = [&](std::vector<double> vals, std::span<const std::vector<double>> x,
                              std::size_t i) {
      for (std::size_t k = 0; k < fc.nx; ++k) vals[fc.np + k] = x[k][i];
      std::ostringstream log;
      const double value = parser.evaluate_real64(vals, log);
      EXPECT_EQ(log.str(), "");
      return value;
    };
    for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}, column_block - 1,
                                column_block, column_block + 1, std::size_t{1004}}) {
      // Plan bit k: X value k has few distinct values (tabled from 20 points on).
      for (unsigned plan = 0; plan < (1u << fc.nx); ++plan) {
        for (const bool special : {true, false}) {
          std::vector<std::vector<double>> x;
          std::vector<const double*> columns(total, nullptr);
          for (std::size_t k = 0; k < fc.nx; ++k) {
            x.push_back(fused_column(n, (plan >> k) & 1, k, special));
          }
          for (std::size_t k = 0; k < fc.nx; ++k) columns[fc.np + k] = x[k].data();
          // Without special values, Y near the values, so the sum of squares is a finite one.
          std::vector<double> y = column(n, 3);
          if (!special) {
            for (std::size_t i = 0; i < n; ++i) y[i] = 0.5 + 0.01 * static_cast<double>(i % 97);
          }
          // A fresh program: a column with too many distinct values for tables is compared again
          // only when it moved, and these columns may come back at the same address.
          std::optional<ColumnProgram> program = ColumnProgram::compile(parser.program(), varying);
          ASSERT_TRUE(program.has_value()) << fc.equation;
          for (const auto& p : parameter_sets) {
            std::vector<double> vals(total, 1.0);  // C1 = 1
            for (std::size_t k = 0; k < fc.np; ++k) vals[k] = p[k];
            std::vector<double> out(n, 99.0), squares_out(n, 99.0);
            program->evaluate(vals, columns, out);
            const double sum = program->evaluate_squares(vals, columns, y, squares_out);
            // Five levels are tabled from 20 points on.
            const unsigned tabled_plan = n >= 20 ? plan : 0;
            std::uint64_t tabled = 0;
            for (std::size_t k = 0; k < fc.nx; ++k) {
              if ((tabled_plan >> k) & 1) tabled |= std::uint64_t{1} << (fc.np + k);
            }
            EXPECT_EQ(program->tabled(), tabled) << fc.equation << " n=" << n;
            EXPECT_EQ(program->fused(), ((fc.fused_plans >> tabled_plan) & 1) != 0)
                << fc.equation << " n=" << n << " plan " << plan;
            fused += program->fused() ? 1 : 0;
            double expected_sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
              const double expected = value_at(vals, x, i);
              ASSERT_TRUE(same_bits(out[i], expected))
                  << fc.equation << " n=" << n << " plan " << plan << " point " << i << ": "
                  << out[i] << " vs " << expected;
              ASSERT_TRUE(same_bits(squares_out[i], expected)) << fc.equation << " point " << i;
              const double d = y[i] - expected;
              expected_sum += d * d;
            }
            ASSERT_TRUE(same_bits(sum, expected_sum)) << fc.equation << " n=" << n;

            std::array<std::size_t, 4> indices{0, 1, 2, 3};
            std::array<double, 4> plus{}, minus{};
            for (std::size_t k = 0; k < fc.np; ++k) {
              const double h = central_step(p[k]);
              plus[k] = p[k] + h;
              minus[k] = p[k] - h;
            }
            std::vector<std::size_t> seen(fc.np, 0);
            program->evaluate_perturbed(
                vals, columns, n, std::span(indices).first(fc.np), plus, minus,
                [&](std::size_t k, std::size_t first, std::span<const double> fplus,
                    std::span<const double> fminus) {
                  ASSERT_EQ(first, seen[k]);
                  seen[k] += fplus.size();
                  std::vector<double> vp = vals, vm = vals;
                  vp[k] = plus[k];
                  vm[k] = minus[k];
                  for (std::size_t j = 0; j < fplus.size(); ++j) {
                    ASSERT_TRUE(same_bits(fplus[j], value_at(vp, x, first + j)))
                        << fc.equation << " k=" << k << " point " << first + j;
                    ASSERT_TRUE(same_bits(fminus[j], value_at(vm, x, first + j)))
                        << fc.equation << " k=" << k << " point " << first + j;
                  }
                });
            for (const std::size_t count : seen) ASSERT_EQ(count, n) << fc.equation;
          }
        }
      }
    }
  }
  EXPECT_GT(fused, 0);
}

// Random nested equations over the six names: operators, unary minus, functions, repeated
// subexpressions (every name and operand drawn from a few), numbers.
class EquationMaker {
 public:
  explicit EquationMaker(unsigned seed) : state_(seed) {}
  std::string expression(int depth) {
    if (depth == 0 || next() % 4 == 0) {
      const unsigned pick = next() % 8;
      if (pick < 6) return std::string(1, names[pick]);
      return pick == 6 ? "2" : "0.5";
    }
    switch (next() % 6) {
      case 0:
        return "(-" + expression(depth - 1) + ")";
      case 1:
        return std::string(1, "OPQRSTUVWXYZ"[next() % 12]) + "(" + expression(depth - 1) + ")";
      default: {
        const std::string x = expression(depth - 1);
        const std::string op(1, "+-*/^"[next() % 5]);
        // Half the time the same subexpression twice.
        const std::string y = next() % 2 == 0 ? x : expression(depth - 1);
        return "(" + x + op + y + ")";
      }
    }
  }

 private:
  unsigned next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  unsigned state_;
};

TEST(ColumnForm, RandomEquationsGiveTheSameBits) {
  EquationMaker maker(2718);
  const std::size_t n = column_block + 3;
  const std::vector<double> e = column(n, 1);
  const std::vector<double> f = column(n, 5);
  const std::array<const double*, 6> columns{nullptr, nullptr,  nullptr,
                                             nullptr, e.data(), f.data()};
  int compared = 0;
  for (int k = 0; k < 600; ++k) {
    const std::string equation = "Y=" + maker.expression(5);
    std::ostringstream lines;
    const Equationparser parser = construct_equationparser(equation, names, lines);
    if (!lines.str().empty()) continue;  // over 128 tokens
    std::optional<ColumnProgram> program = ColumnProgram::compile(parser.program(), columns_ef);
    // An operator right after an operator pops an empty stack: no register form, no column form.
    ASSERT_EQ(program.has_value(), parser.has_register_form()) << equation;
    if (!program) continue;
    const auto& p = parameter_sets[static_cast<std::size_t>(k) % parameter_sets.size()];
    const std::array<double, 6> vals{p[0], p[1], p[2], p[3], 0.0, 0.0};
    std::vector<double> out(n);
    program->evaluate(vals, columns, out);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(same_bits(out[i], at_point(parser, vals, e[i], f[i])))
          << equation << " point " << i;
    }
    ++compared;
  }
  EXPECT_GT(compared, 500);
}

TEST(ColumnForm, OnlyForProgramsWithARegisterForm) {
  for (const char* equation : {"Y=a+", "Y=*", "Y=S()+a"}) {
    std::ostringstream lines;
    const Equationparser parser = construct_equationparser(equation, names, lines);
    ASSERT_FALSE(parser.has_register_form()) << equation;
    EXPECT_FALSE(ColumnProgram::compile(parser.program(), columns_ef).has_value()) << equation;
  }
}

TEST(ColumnForm, ReadsNamesTheValuesTheResultNeeds) {
  Compiled c = compile("Y=b*e/(e+a)");
  ASSERT_TRUE(c.column.has_value());
  EXPECT_EQ(c.column->reads(), (1u << 0) | (1u << 1) | (1u << 4));
}

TEST(ColumnForm, RefusesMissingValues) {
  Compiled c = compile("Y=b*e/(e+f)");
  std::vector<double> e(3, 1.0), out(3);
  const std::array<double, 6> vals{};
  const std::array<const double*, 6> no_f{nullptr, nullptr, nullptr, nullptr, e.data(), nullptr};
  EXPECT_THROW(c.column->evaluate(vals, no_f, out), std::invalid_argument);
  const std::array<double, 1> short_vals{};
  const std::array<const double*, 6> both{nullptr, nullptr, nullptr, nullptr, e.data(), e.data()};
  EXPECT_THROW(c.column->evaluate(short_vals, both, out), std::invalid_argument);
}

}  // namespace
}  // namespace rivo
