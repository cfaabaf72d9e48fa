// The fit set-up: the equation texts, the function-name rewrite, the hand-over, the sort, the
// evaluation vector and the set-up report.
#include "driver/fit_setup.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "util/console.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The order matters. Names are matched in capitals, so the text is uppercased first, and the
// blanks go before the rewrite because the rewrite puts in blanks of its own that must stay.
std::string prepared(int model) {
  std::string eqn = funchar(model);
  removesp(eqn);
  uppercase(eqn);
  replace_function_names(eqn);
  return std::string(trimmed(eqn));
}

TEST(Funchar, EquationTextsArePreparedForTheParser) {
  EXPECT_EQ(funchar(1), padded("y = P2*X1 / (X1 + P1)", 512));
  EXPECT_EQ(prepared(1), "Y=P2*X1/(X1+P1)");
  EXPECT_EQ(prepared(2), "Y=P2*(X1^P3)/(X1^P3+P1^P3)");
  EXPECT_EQ(prepared(3), "Y=P2*X1/(P1*(C1+X2/P3)+X1)");
  EXPECT_EQ(prepared(4), "Y=(P2*X1/(C1+X2/P3))/(X1+P1)");
  EXPECT_EQ(prepared(5), "Y=P2*X1/(P1+X1*(C1+X2/P3))");
  EXPECT_EQ(prepared(6), "Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))");
}

// Each name gives way to a blank, its letter and as many blanks as keep the length, so SQRT
// becomes " S  " and the text behind it does not move. Were COS replaced before ACOS, "ACOS" would
// end as "A O ".
TEST(ReplaceFunctionNames, NamesBecomeABlankAndTheirLetter) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Y=EXP(X1)", "Y= U (X1)"},
      {"Y=LN(X1)+LOG(X1)", "Y= V(X1)+ W (X1)"},
      {"Y=SQRT(X1)*ABS(X1)", "Y= S  (X1)* T (X1)"},
      // A longer name is met whole before the shorter one it holds.
      {"Y=TANH(X1)", "Y= R  (X1)"},
      {"Y=ACOS(X1)", "Y= X  (X1)"},
      {"Y=ATAN(X1)+ASIN(X1)", "Y= Z  (X1)+ Y  (X1)"},
      {"Y=TAN(X1)*COS(X1)*SIN(X1)", "Y= Q (X1)* O (X1)* P (X1)"},
      {"Y=COS(X1)+COS(X2)", "Y= O (X1)+ O (X2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string eqn = padded(c.in, 512);
    replace_function_names(eqn);
    // Comparing all 512 characters also shows that the field's width is unchanged.
    EXPECT_EQ(eqn, padded(c.out, 512));
  }
}

// A model 1 import with its points out of order and no X repeated, so the sorted order is
// unambiguous. The columns are filled by index, and ndata says how many entries count.
ImportResult one_x_import() {
  ImportResult data;
  data.model = 1;
  data.modelname = padded("ONE SITE MICHAELIS-MENTEN MODEL", 512);
  data.np = 2;
  data.nx = 1;
  data.nc = 1;
  data.status = ImportStatus::imported;
  data.start[0] = 0.5;
  data.start[1] = 10.0;
  data.lower[0] = data.lower[1] = 0.1;
  data.upper[0] = data.upper[1] = 1000.0;
  const double x[] = {8, 1, 4, 2, 16, 0.5, 32, 3, 6, 12, 24, 64};
  data.ndata = 12;
  for (int i = 0; i < 12; ++i) {
    data.x1[i] = x[i];
    data.y[i] = 100.0 + x[i];  // a Y that identifies its point after the sort
    data.x2[i] = 7.0;          // stray values in a column the model does not use
  }
  return data;
}

// With nx at 1 only X1 is taken over. The 7.0 values of X2 are dropped, and the unused columns are
// zeros of the same length as the data, still in file order because sorting is left to fit_setup.
TEST(HandOver, TakesTheModelsColumnsAndZerosTheOthers) {
  const FitProblem p = hand_over(one_x_import());
  ASSERT_EQ(p.x1.size(), 12u);
  ASSERT_EQ(p.x2.size(), 12u);
  ASSERT_EQ(p.x3.size(), 12u);
  ASSERT_EQ(p.y1.size(), 12u);
  EXPECT_EQ(p.x1[0], 8.0);
  EXPECT_EQ(p.y1[0], 108.0);
  for (double v : p.x2) EXPECT_EQ(v, 0.0);
  for (double v : p.x3) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(p.bounds.pboundlo, (std::vector<double>{0.1, 0.1}));
  EXPECT_EQ(p.bounds.pboundhi, (std::vector<double>{1000.0, 1000.0}));
  // Both parameters start out free: a mask of 1 for each, and unmasked is their count.
  EXPECT_EQ(p.bounds.pmask, (std::vector<int>{1, 1}));
  EXPECT_EQ(p.bounds.unmasked, 2);
}

// The column count is checked at the hand-over, before any set-up. FAIL() leaves the test by
// returning, so the catch block sees only a real stop.
TEST(HandOver, AColumnCountOutsideOneToThreeStops) {
  ImportResult data = one_x_import();
  data.nx = 4;
  try {
    static_cast<void>(hand_over(data));
    FAIL() << "expected a stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(std::string(stop.what()), "X12 ERROR!");
  }
}

// The report of a model-1 file with the bounds 0.1, 0.1 and 1000, 1000 and 12 points.
TEST(FitSetup, ReportSortsAndLaysOutTheEvaluationVector) {
  FitProblem p = hand_over(one_x_import());
  std::ostringstream out;
  // fit_setup must run before print_setup: it sorts the problem in place and fills in its
  // equation, evaluation vector and first value, and it returns the parser's lines as text instead
  // of showing them.
  const SetupReport setup = fit_setup(p);
  EXPECT_EQ(setup.printed, "");
  EXPECT_FALSE(setup.stop.has_value());
  print_setup(out, p, setup);
  EXPECT_EQ(out.str(),
            "\n"
            " ONE SITE MICHAELIS-MENTEN MODEL\n"
            " Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)\n"
            " Independent X variables: X1 and X2 (e.g., [S] and [I])\n"
            " Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)\n"
            " Model equation: Y=P2*X1/(X1+P1)\n"
            "\n"
            " Model lower and upper bounds:\n"
            "  1.000000E-01  1.000000E-01\n"
            "  1.000000E+03  1.000000E+03\n"
            "\n"
            "Starting nonlinear regression...\n"
            " Data points:          12\n"
            " Parameters:           2\n"
            "\n");
  const double sorted[] = {0.5, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(p.x1[i], sorted[i]);
    // Each Y is 100 plus its own X, so a Y left behind by the sort would show up here.
    EXPECT_EQ(p.y1[i], 100.0 + sorted[i]);
    EXPECT_EQ(p.x2[i], 0.0);
    EXPECT_EQ(p.x3[i], 0.0);
  }
  // The vector holds the parameters, then the X values, then the constants: P1 = 0.5, P2 = 10, X1
  // = 0, C1 = 1. Its length is np + nx + nc, here 2 + 1 + 1.
  EXPECT_EQ(p.vars, (std::vector<double>{0.5, 10.0, 0.0, 1.0}));
  EXPECT_EQ(trimmed(p.eqn), "Y=P2*X1/(X1+P1)");
  // The first build evaluates at X1 = 0: 10*0/(0+0.5).
  EXPECT_EQ(p.ycalc[0], 0.0);
}

// The rows come in as X1 = 3, 1, 2, with X2 ten times and Y a tenth of X1, so a column that did
// not move with the sort would break the pattern.
TEST(FitSetup, TwoXColumnsMoveWithTheSortAndTheFirstValueUsesXZero) {
  ImportResult data;
  data.model = 4;
  data.modelname = padded("NONCOMPETITIVE INHIBITION MODEL", 512);
  data.np = 3;
  data.nx = 2;
  data.nc = 1;
  data.ndata = 3;
  data.start = {2.0, 6.0, 3.0};
  data.lower = {0.1, 0.1, 0.1};
  data.upper = {9.0, 9.0, 9.0};
  data.x1[0] = 3;
  data.x2[0] = 30;
  data.y[0] = 0.3;
  data.x1[1] = 1;
  data.x2[1] = 10;
  data.y[1] = 0.1;
  data.x1[2] = 2;
  data.x2[2] = 20;
  data.y[2] = 0.2;
  data.x3[0] = 5.0;  // not used by the model: must not come along
  FitProblem p = hand_over(data);
  std::ostringstream out;
  print_setup(out, p, fit_setup(p));
  EXPECT_EQ(p.x1, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(p.x2, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(p.y1, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(p.x3, (std::vector<double>{0, 0, 0}));
  // P1 to P3, then X1 and X2, then C1. Both X entries are zero although the smallest X1 is 1,
  // since the set-up does not load a data point into them.
  EXPECT_EQ(p.vars, (std::vector<double>{2.0, 6.0, 3.0, 0.0, 0.0, 1.0}));
  EXPECT_NE(out.str().find(" Model equation: Y=(P2*X1/(C1+X2/P3))/(X1+P1)\n"), std::string::npos);
  EXPECT_NE(out.str().find("  1.000000E-01  1.000000E-01  1.000000E-01\n"
                           "  9.000000E+00  9.000000E+00  9.000000E+00\n"),
            std::string::npos);
}

// The hand-over accepts zero rows. This stop is thrown out of fit_setup with status 1, while a
// stop of the trial is kept in the returned report.
TEST(FitSetup, NoDataRowsEndInTheSortsStop) {
  ImportResult data = one_x_import();
  data.ndata = 0;
  FitProblem p = hand_over(data);
  try {
    static_cast<void>(fit_setup(p));
    FAIL() << "expected a stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 1);
  }
}

// The parser's lines of the trial build and evaluation come right after the equation's line. An
// unmatched ")" warns while the parser is built; an empty pop warns at every evaluation, and an
// unreadable number text ("2P") then stops the program: the report ends after those lines.
TEST(FitSetup, TheTrialsParserLinesFollowTheEquationAndAStopEndsTheReport) {
  const std::string built = " WARNING: attempt to pop from empty TokenStack\n";
  const std::string evaluated = " WARNING: attempt to pop from empty NumberStack\n";
  const std::string head =
      "\n"
      " ONE SITE MICHAELIS-MENTEN MODEL\n"
      " Parameters: P1, P2, P3, P4 (e.g., Km, Vmax, Ki)\n"
      " Independent X variables: X1 and X2 (e.g., [S] and [I])\n"
      " Constants: C1, C2 and C3 (e.g., 1.0, 2.0 and 3.0)\n";
  FitProblem warned = hand_over(one_x_import());
  // The "*" has only one operand, which causes the empty pop at evaluation, and the lone ")"
  // causes the warning while the parser is built.
  warned.equation = "Y = *P1)";
  const SetupReport setup = fit_setup(warned);
  // One line of each kind, the build's first: the set-up builds the parser once and evaluates it
  // once.
  EXPECT_EQ(setup.printed, built + evaluated);
  EXPECT_EQ(setup.equation, padded("Y=*P1)", 512));
  std::ostringstream out;
  print_setup(out, warned, setup);
  EXPECT_TRUE(out.str().starts_with(head + " Model equation: Y=*P1)\n" + built + evaluated +
                                    "\n Model lower and upper bounds:\n"))
      << out.str();

  FitProblem stopped = hand_over(one_x_import());
  stopped.equation = "Y=*P1+2P";
  const SetupReport stop = fit_setup(stopped);
  // The stop is handed back in the report, so the lines before it can still be printed before the
  // caller acts on it.
  ASSERT_TRUE(stop.stop.has_value());
  EXPECT_EQ(stop.stop->status(), 2);
  EXPECT_EQ(stop.printed, evaluated);
  std::ostringstream cut;
  print_setup(cut, stopped, stop);
  // Full equality, where the case above compares only the beginning: after a stop neither the
  // bounds nor the data counts are printed.
  EXPECT_EQ(cut.str(), head + " Model equation: Y=*P1+2P\n" + evaluated);
}

}  // namespace
}  // namespace rivo
