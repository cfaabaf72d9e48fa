// The evaluator interface: a model written in C++ and the parser give the same bits through it
// in every sweep, the parser's rebuilds print where the protocol puts them, what each point
// printed can be kept apart, and the checks on the caller's spans and data.
#include "fitting/evaluator.hpp"

#include <gtest/gtest.h>

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fitting/fit_problem.hpp"
#include "fitting/residuals.hpp"
#include "support/fit_support.hpp"
#include "support/same_bits.hpp"
#include "util/math_functions.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

using testing::identical_bits;

// The catalogue's six equations as the set-up prepares them, and the same models written as C++
// with the parser's operations in its order, its power being the program's pow (vars: P1..Pnp,
// X1, X2, C1).
struct Catalogue {
  const char* equation;
  int np, nx;
  double (*formula)(std::span<const double> v);
};

const Catalogue catalogue[] = {
    {"Y=P2*X1/(X1+P1)", 2, 1,
     [](std::span<const double> v) { return v[1] * v[2] / (v[2] + v[0]); }},
    {"Y=P2*(X1^P3)/(X1^P3+P1^P3)", 3, 1,
     [](std::span<const double> v) {
       return v[1] * math::pow(v[3], v[2]) / (math::pow(v[3], v[2]) + math::pow(v[0], v[2]));
     }},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1)", 3, 2,
     [](std::span<const double> v) { return v[1] * v[3] / (v[0] * (v[5] + v[4] / v[2]) + v[3]); }},
    {"Y=(P2*X1/(C1+X2/P3))/(X1+P1)", 3, 2,
     [](std::span<const double> v) {
       return (v[1] * v[3] / (v[5] + v[4] / v[2])) / (v[3] + v[0]);
     }},
    {"Y=P2*X1/(P1+X1*(C1+X2/P3))", 3, 2,
     [](std::span<const double> v) { return v[1] * v[3] / (v[0] + v[3] * (v[5] + v[4] / v[2])); }},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2,
     [](std::span<const double> v) {
       return v[1] * v[4] / (v[0] * (v[6] + v[5] / v[2]) + v[4] * (v[6] + v[5] / v[3]));
     }},
};

// n points of a model's data: X1 varying, X2 at four inhibitor levels in turn (so that the
// parser's sweeps take its tables of distinct values), Y near the model.
FitProblem catalogue_data(const Catalogue& m, std::size_t n) {
  FitProblem p;
  p.layout = {m.np, m.nx, 1};
  p.ndata = static_cast<int>(n);
  p.eqn = padded(m.equation, text_length);
  p.x1.resize(n);
  p.x2.resize(n);
  p.x3.assign(n, 0.0);
  p.y1.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    p.x1[i] = 0.25 * static_cast<double>(i % 37 + 1) + 0.001 * static_cast<double>(i);
    p.x2[i] = m.nx > 1 ? std::array{0.0, 5.0, 10.0, 20.0}[i % 4] : 0.0;
    p.y1[i] = 1.0 + 0.01 * static_cast<double>(i % 11);
  }
  return p;
}

std::vector<double> start_vars(const Catalogue& m) {
  std::vector<double> v;
  for (int k = 0; k < m.np; ++k) v.push_back(1.5 + 0.75 * k);
  for (int k = 0; k < m.nx; ++k) v.push_back(0.0);
  v.push_back(1.0);
  return v;
}

TEST(Evaluator, HandWrittenModelAndParserGiveTheSameBitsInEverySweep) {
  for (const Catalogue& m : catalogue) {
    for (const std::size_t n : {std::size_t{1}, std::size_t{257}, std::size_t{1004}}) {
      SCOPED_TRACE(std::string(m.equation) + ", " + std::to_string(n) + " points");
      const FitProblem data = catalogue_data(m, n);
      ParserEvaluator parser(data);
      FormulaEvaluator hand(data, m.formula);
      std::vector<double> vp = start_vars(m), vh = start_vars(m);
      std::vector<double> fp(n), fh(n);

      parser.values(vp, fp);
      hand.values(vh, fh);
      for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(identical_bits(fp[i], fh[i])) << i;
      EXPECT_EQ(vp, vh);

      // Twice: the second sweep trusts the columns its first compared.
      for (int pass = 0; pass < 2; ++pass) {
        const double sp = parser.squares(vp, data.y1, fp);
        const double sh = hand.squares(vh, data.y1, fh);
        EXPECT_TRUE(identical_bits(sp, sh)) << sp << " vs " << sh;
        for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(identical_bits(fp[i], fh[i])) << i;
      }

      std::vector<double> plus, minus;
      for (int k = 0; k < m.np; ++k) {
        plus.push_back(vp[k] + central_step(vp[k]));
        minus.push_back(vp[k] - central_step(vp[k]));
      }
      const testing::CentralValues pc = testing::central_values(parser, vp, plus, minus);
      const testing::CentralValues hc = testing::central_values(hand, vh, plus, minus);
      for (std::size_t i = 0; i < pc.plus.size(); ++i) {
        ASSERT_TRUE(identical_bits(pc.plus[i], hc.plus[i])) << i;
        ASSERT_TRUE(identical_bits(pc.minus[i], hc.minus[i])) << i;
      }
      EXPECT_EQ(vp, vh);
      EXPECT_TRUE(identical_bits(parser.value(vp), hand.value(vh)));
      EXPECT_EQ(parser.take_printed(), "");
    }
  }
}

// "*P1)" pops an empty token stack when the parser is built, and an empty number stack at every
// evaluation: the printed lines show every rebuild and every evaluation.
const std::string built = " WARNING: attempt to pop from empty TokenStack\n";
const std::string evaluated = " WARNING: attempt to pop from empty NumberStack\n";

FitProblem warning_data(std::size_t n) {
  FitProblem p;
  p.layout = {2, 1, 1};
  p.ndata = static_cast<int>(n);
  p.eqn = padded("Y=*P1)", text_length);
  p.x1.assign(n, 2.0);
  p.y1.assign(n, 1.0);
  return p;
}

TEST(Evaluator, EachSweepRebuildsAsThePointByPointCallsDid) {
  const FitProblem data = warning_data(3);
  ParserEvaluator model(data);
  std::vector<double> vars{1.0, 2.0, 0.0, 1.0}, f(3);
  EXPECT_EQ(model.value(vars), 0.0);
  EXPECT_EQ(model.take_printed(), built + evaluated);
  model.values(vars, f);
  EXPECT_EQ(model.take_printed(), built + evaluated + evaluated + evaluated);
  static_cast<void>(model.squares(vars, data.y1, f));
  EXPECT_EQ(model.take_printed(), built + evaluated + evaluated + evaluated);
  const std::vector<double> plus{1.5, 2.5}, minus{0.5, 1.5};
  int blocks = 0;
  model.central(vars, plus, minus,
                [&](std::size_t, std::size_t, std::span<const double>, std::span<const double>) {
                  ++blocks;
                });
  // The point-by-point form hands on one point at a time.
  EXPECT_EQ(blocks, 2 * 3);
  const std::string side = built + evaluated;
  const std::string column = side + side + evaluated + evaluated + evaluated + evaluated;
  EXPECT_EQ(model.take_printed(), column + column);
  // Only the chosen parameters: two rebuilds for the one.
  const std::vector<std::size_t> second{1};
  model.central(vars, second, plus, minus,
                [](std::size_t k, std::size_t, std::span<const double>, std::span<const double>) {
                  EXPECT_EQ(k, 0U);
                });
  EXPECT_EQ(model.take_printed(), column);
  EXPECT_EQ(model.take_printed(), "");
}

TEST(Evaluator, WhatEachPointPrintedCanBeKeptApart) {
  const FitProblem data = warning_data(3);
  ParserEvaluator model(data);
  std::vector<double> vars{1.0, 2.0, 0.0, 1.0}, f(3);
  std::vector<std::string> at_point;
  model.values(vars, f, &at_point);
  EXPECT_EQ(at_point, (std::vector<std::string>{evaluated, evaluated, evaluated}));
  EXPECT_EQ(model.take_printed(), built);
  // The column form prints nothing while it evaluates: only the rebuild, and nothing per point.
  FitProblem quiet = warning_data(3);
  quiet.eqn = padded("Y=P1*X1)", text_length);
  ParserEvaluator columns(quiet);
  columns.values(vars, f, &at_point);
  EXPECT_TRUE(at_point.empty());
  EXPECT_EQ(columns.take_printed(), built);
  EXPECT_EQ(f, (std::vector<double>{2.0, 2.0, 2.0}));
}

// An evaluator that comes after others of the same or another equation on the same thread (each
// then starts from a parser already built) prints and computes as the first one did.
TEST(Evaluator, EvaluatorsOneAfterAnotherPrintAndComputeAsTheFirst) {
  const FitProblem data = warning_data(3);
  FitProblem quiet = warning_data(3);
  quiet.eqn = padded("Y=P1*X1+P2", text_length);
  std::vector<double> vars{1.0, 2.0, 0.0, 1.0}, f(3);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      ParserEvaluator model(data);
      EXPECT_EQ(model.substituted_equation(), "");
      EXPECT_EQ(model.value(vars), 0.0);
      EXPECT_EQ(model.take_printed(), built + evaluated);
      EXPECT_EQ(model.substituted_equation(), padded("Y=*a)", text_length));
    }
    {
      // Two at once, the second of another equation: neither sees the other's parser.
      ParserEvaluator first(quiet);
      ParserEvaluator second(data);
      first.values(vars, f);
      EXPECT_EQ(f, (std::vector<double>{4.0, 4.0, 4.0}));
      EXPECT_EQ(first.take_printed(), "");
      static_cast<void>(second.squares(vars, data.y1, f));
      EXPECT_EQ(second.take_printed(), built + evaluated + evaluated + evaluated);
      // Lines left untaken go with their evaluator.
      static_cast<void>(second.value(vars));
    }
  }
}

TEST(Evaluator, SweepsOfNoPointsNeitherRebuildNorEvaluate) {
  const FitProblem data = warning_data(0);
  ParserEvaluator model(data);
  std::vector<double> vars{1.0, 2.0, 0.0, 1.0};
  model.values(vars, {});
  EXPECT_EQ(model.squares(vars, {}, {}), 0.0);
  const std::vector<double> plus{1.5, 2.5}, minus{0.5, 1.5};
  model.central(vars, plus, minus,
                [](std::size_t, std::size_t, std::span<const double>, std::span<const double>) {
                  ADD_FAILURE() << "no block for no points";
                });
  EXPECT_EQ(model.take_printed(), "");
}

TEST(Evaluator, ChecksItsSpansAndTellsItsData) {
  const FitProblem data = warning_data(3);
  ParserEvaluator model(data);
  std::vector<double> vars{1.0, 2.0, 0.0, 1.0}, f(3), two(2), short_vars(3);
  EXPECT_THROW(model.values(vars, two), std::invalid_argument);
  EXPECT_THROW(model.values(short_vars, f), std::invalid_argument);
  EXPECT_THROW(static_cast<void>(model.squares(vars, two, f)), std::invalid_argument);
  const std::vector<double> one{1.5};
  EXPECT_THROW(model.central(vars, one, one, {}), std::invalid_argument);
  const std::vector<std::size_t> beyond{2};
  EXPECT_THROW(model.central(vars, beyond, one, one, {}), std::invalid_argument);
  EXPECT_TRUE(model.evaluates(data));
  const FitProblem copy = data;
  EXPECT_FALSE(model.evaluates(copy));
  EXPECT_THROW(require_evaluates(model, copy), std::logic_error);
  FitProblem too_short = data;
  too_short.x1.resize(2);
  EXPECT_THROW(ParserEvaluator{too_short}, std::invalid_argument);
}

}  // namespace
}  // namespace rivo
