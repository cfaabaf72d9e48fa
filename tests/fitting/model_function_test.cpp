// The model function: name substitution, the cached parser and its rebuilds, the caller's text on
// return, and the six catalogue models against their formulas written out by hand.
#include "fitting/model_function.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_names.hpp"
#include "support/text.hpp"
#include "util/console.hpp"
#include "util/math_functions.hpp"

namespace rivo {
namespace {

using testing::text512;

// Drops trailing blanks only. A text that is empty or all blanks has no last non-blank, and the
// npos case then gives an empty view.
std::string_view trim(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// Text after each match moves left and blanks fill the end. The result tells whether anything was
// replaced; without a match the text stays as it was.
TEST(Replace, ReplacesEveryOccurrenceKeepingTheLength) {
  std::string text = text512("Y=P1*X1/(P1+X1)");
  EXPECT_TRUE(replace("P1", 'a', text));
  EXPECT_EQ(text, text512("Y=a*X1/(a+X1)"));
  EXPECT_FALSE(replace("P2", 'b', text));
  EXPECT_EQ(text, text512("Y=a*X1/(a+X1)"));
}

// Matching is by plain substring, so P10 turns into a0. Whoever substitutes several names has to
// take P10 before P1.
TEST(Replace, NamesInsideLongerNamesAreReplacedToo) {
  std::string text = text512("Y=P10+P1P1");
  EXPECT_TRUE(replace("P1", 'a', text));
  EXPECT_EQ(text, text512("Y=a0+aa"));
}

// Two blanks make up for the two characters lost, also when the name fills the whole text.
TEST(Replace, AThreeCharacterNameClosesUpByTwo) {
  std::string text = text512("Y=P10*P10");
  EXPECT_TRUE(replace("P10", 'j', text));
  EXPECT_EQ(text, text512("Y=j*j"));
  std::string exact = "P10";
  EXPECT_TRUE(replace("P10", 'j', exact));
  EXPECT_EQ(exact, "j  ");
}

// A name longer than the text cannot match, while one that ends exactly at the text's end must. A
// one-character name is refused with an exception.
TEST(Replace, OnlyLooksBeforeTheTrailingBlanks) {
  std::string text = "P";  // a text that ends in the middle of the name
  EXPECT_FALSE(replace("P1", 'a', text));
  std::string exact = "P1";
  EXPECT_TRUE(replace("P1", 'a', exact));
  EXPECT_EQ(exact, "a ");
  EXPECT_THROW(replace("P", 'a', exact), std::invalid_argument);
}

struct Substitution {
  const char* equation;
  int np, nx, nc;
  const char* substituted;
};

class NameSubstitution : public ::testing::TestWithParam<Substitution> {};

// Letters run from a through the parameters, then the X columns, then the constants, so the counts
// decide which letter a name gets: with np = 2, X1 is c; with np = 3 it is d.
TEST_P(NameSubstitution, GivesTheParsersLetters) {
  const Substitution& c = GetParam();
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512(c.equation);
  // Sixteen values cover the largest case, 10 + 3 + 3. The value returned does not matter here,
  // only the text.
  const std::vector<double> vars(16, 1.0);
  (void)model.func(1, c.nc, c.np, c.nx, eqn, vars);
  EXPECT_EQ(model.substituted_equation(), text512(c.substituted));
  EXPECT_EQ(eqn, text512(c.equation));  // the caller's text is back
}

INSTANTIATE_TEST_SUITE_P(
    Examples, NameSubstitution,
    ::testing::Values(Substitution{"Y=P2*X1/(X1+P1)", 2, 1, 1, "Y=b*c/(c+a)"},
                      Substitution{"Y=P2*X1/(P1*(C1+X2/P3)+X1)", 3, 2, 1, "Y=b*d/(a*(f+e/c)+d)"},
                      Substitution{"Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2, 1,
                                   "Y=b*e/(a*(g+f/c)+e*(g+f/d))"},
                      Substitution{"Y=P8+X3+C3", 8, 3, 3, "Y=h+k+n"},
                      // P10 holds P1: the longer name is substituted first.
                      Substitution{"Y=P10*X1+P1+P9", 10, 1, 1, "Y=j*k+a+i"},
                      Substitution{"Y=P1+P10+X3+C3", 10, 3, 3, "Y=a+j+m+p"},
                      Substitution{"Y=P3*X1", 2, 1, 1, "Y=P3*c"}),  // beyond the counts: left alone
    testing::NamedBy<&Substitution::equation>{});

// The first argument selects the work: 1 rebuilds the parser from the text, a higher number reuses
// it. Values are ordered P1, P2, X1, C1, so the second call gives 10 * 3 / (3 + 1) = 7.5.
TEST(ModelFunction, CachedCallsEvaluateWithoutRebuilding) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=P2*X1/(X1+P1)");
  const std::vector<double> first{2.0, 10.0, 3.0, 1.0};
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, first), 6.0);  // 10*3/(3+2)
  const std::vector<double> second{1.0, 10.0, 3.0, 1.0};
  EXPECT_EQ(model.func(2, 1, 2, 1, eqn, second), 7.5);
  EXPECT_EQ(out.str(), "");
}

// func_same_text takes no equation, so its result depends on which text was rebuilt last. The test
// therefore rebuilds with a second equation and checks that the call follows it.
TEST(ModelFunction, SameTextCallEvaluatesTheLastRebuild) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=P2*X1/(X1+P1)");
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, std::vector<double>{2.0, 10.0, 3.0, 1.0}), 6.0);
  EXPECT_EQ(model.func_same_text(1, 2, 1, std::vector<double>{1.0, 10.0, 3.0, 1.0}), 7.5);

  eqn = text512("Y=P2*X1/(P1*(C1+X2/P3)+X1)");
  const std::vector<double> vars{2.0, 10.0, 4.0, 3.0, 8.0, 1.0};  // 10*3/(2*(1+8/4)+3)
  EXPECT_EQ(model.func(1, 1, 3, 2, eqn, vars), 30.0 / 9.0);
  EXPECT_EQ(model.func_same_text(1, 3, 2, vars), model.func(2, 1, 3, 2, eqn, vars));
  EXPECT_EQ(out.str(), "");
}

// With no rebuild there is no parser to evaluate, and the call throws instead of returning a
// value.
TEST(ModelFunction, SameTextCallBeforeAnyRebuildIsAProgrammingError) {
  std::ostringstream out;
  ModelFunction model(out);
  EXPECT_THROW((void)model.func_same_text(1, 2, 1, std::vector<double>{1.0, 2.0, 3.0, 1.0}),
               std::logic_error);
}

// A caller cannot switch equations with a cached call: the text passed in is not evaluated, and it
// comes back overwritten with the rebuild's text.
TEST(ModelFunction, CachedCallIgnoresTheCallersTextAndRestoresIt) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=P2*X1/(X1+P1)");
  const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
  (void)model.func(1, 1, 2, 1, eqn, vars);

  std::string other = text512("Y=P1+P2");
  // 6 is 10 * 3 / (3 + 2) from the cached equation; the text passed here would give 2 + 10 = 12.
  EXPECT_EQ(model.func(3, 1, 2, 1, other, vars), 6.0);
  EXPECT_EQ(other, text512("Y=P2*X1/(X1+P1)"));

  std::string shorter = "Y=X1";  // any length: it becomes the rebuild's text
  EXPECT_EQ(model.func(4, 1, 2, 1, shorter, vars), 6.0);
  EXPECT_EQ(shorter, text512("Y=P2*X1/(X1+P1)"));
}

TEST(ModelFunction, RebuildTakesTheNewText) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=P2*X1/(X1+P1)");
  const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, vars), 6.0);
  std::string sum = text512("Y=P1+P2+X1+C1");
  // 2 + 10 + 3 + 1 = 16.
  EXPECT_EQ(model.func(1, 1, 2, 1, sum, vars), 16.0);
  // eqn still holds the quotient when passed, yet the sum is evaluated and then copied into it.
  EXPECT_EQ(model.func(2, 1, 2, 1, eqn, vars), 16.0);
  EXPECT_EQ(eqn, sum);
  // Back to the first text, and the same text with other counts.
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn = text512("Y=P2*X1/(X1+P1)"), vars), 6.0);
  std::string three = text512("Y=P3");
  const std::vector<double> more{2.0, 10.0, 7.0, 3.0, 1.0};
  // With three parameters P3 is the third value, 7. The next call lowers the count to two, so P3
  // is no longer substituted and reaches the parser as written.
  EXPECT_EQ(model.func(1, 1, 3, 1, three, more), 7.0);
  EXPECT_EQ(model.func(1, 1, 2, 1, three, vars), 0.0);  // "P3" is the sine code without "("
  EXPECT_EQ(out.str(), " Tokenization failed: Missing '(' after function: P\n");
}

// A failed parse does not throw: the model stays usable and gives 0. Cached calls print nothing,
// so the number of lines equals the number of rebuilds.
TEST(ModelFunction, SyntaxErrorPrintsAtEveryRebuildAndEvaluatesToZero) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=2P1");  // becomes Y=2a
  const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, vars), 0.0);
  const std::string line = " Tokenization failed: Missing operator or ')' after number: 2\n";
  EXPECT_EQ(out.str(), line);
  EXPECT_EQ(model.func(2, 1, 2, 1, eqn, vars), 0.0);
  EXPECT_EQ(model.func(3, 1, 2, 1, eqn, vars), 0.0);
  EXPECT_EQ(out.str(), line);
  // Each rebuild builds the parser again and so prints the line again.
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, vars), 0.0);
  EXPECT_EQ(out.str(), line + line);
}

// The two warnings differ in timing: the TokenStack line comes with each rebuild, the NumberStack
// line with each evaluation. A call with 1 does both, hence the order for rebuild, cached call,
// rebuild.
TEST(ModelFunction, WarningsOfEveryEvaluationGoToItsStream) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=*P1)");  // one empty TokenStack pop when built, one per evaluation
  const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
  const std::string built = " WARNING: attempt to pop from empty TokenStack\n";
  const std::string evaluated = " WARNING: attempt to pop from empty NumberStack\n";
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, vars), 0.0);
  EXPECT_EQ(model.func(2, 1, 2, 1, eqn, vars), 0.0);
  EXPECT_EQ(model.func(1, 1, 2, 1, eqn, vars), 0.0);
  EXPECT_EQ(out.str(), built + evaluated + evaluated + built + evaluated);
}

// The stop arrives as a FatalStop exception carrying the exit status, which lets the test observe
// it.
TEST(ModelFunction, UnreadableNumberEndsTheProgramWithStatus2) {
  for (const char* text : {"Y=P1+2P", "Y=*P1+2P"}) {  // without and with an empty pop first
    std::ostringstream out;
    ModelFunction model(out);
    std::string eqn = text512(text);
    const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
    try {
      (void)model.func(1, 1, 2, 1, eqn, vars);
      ADD_FAILURE() << "no stop for " << text;
    } catch (const FatalStop& stop) {
      EXPECT_EQ(stop.status(), 2);
    }
    // text[2] is the character after "Y=". Only the equation starting with * pops an empty stack
    // before the number is reached, so its warning is already printed when the stop comes.
    EXPECT_EQ(out.str(), text[2] == '*' ? " WARNING: attempt to pop from empty NumberStack\n" : "");
    // The parser survives the stop, so a cached call gets as far as the same number and stops
    // again.
    EXPECT_THROW((void)model.func(2, 1, 2, 1, eqn, vars), FatalStop);
  }
}

TEST(ModelFunction, ProgrammingErrors) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=P2*X1/(X1+P1)");
  const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
  EXPECT_THROW((void)model.func(2, 1, 2, 1, eqn, vars), std::logic_error);  // no rebuild yet
  // Sixteen values are more than the 13 this call needs, so the refusal is for 11 parameters;
  // likewise the next line needs only 7 and is refused for 4 X columns.
  EXPECT_THROW((void)model.func(1, 1, 11, 1, eqn, std::vector<double>(16)), std::invalid_argument);
  EXPECT_THROW((void)model.func(1, 1, 2, 4, eqn, std::vector<double>(16)), std::invalid_argument);
  EXPECT_THROW((void)model.func(1, 2, 2, 1, eqn, vars), std::invalid_argument);  // 5 > 4 values
  (void)model.func(1, 1, 2, 1, eqn, vars);
  // Cached calls check the length too: 2 + 1 + 1 = 4 values are needed and 3 are given.
  EXPECT_THROW((void)model.func(2, 1, 2, 1, eqn, std::span(vars).first(3)), std::invalid_argument);
}

// The cached call on the new object works without a rebuild, so the parser must have moved along
// with the model.
TEST(ModelFunction, MovedModelKeepsItsParser) {
  std::ostringstream out;
  ModelFunction model(out);
  std::string eqn = text512("Y=P2*X1/(X1+P1)");
  const std::vector<double> vars{2.0, 10.0, 3.0, 1.0};
  (void)model.func(1, 1, 2, 1, eqn, vars);
  ModelFunction moved = std::move(model);
  EXPECT_EQ(moved.func(2, 1, 2, 1, eqn, vars), 6.0);
}

// The six prepared catalogue equations against the same models written as C++, over a grid of
// values; the parser evaluates the same operations in the same order (its power being the
// program's pow), so they agree exactly.
struct Model {
  const char* equation;
  int np, nx;
  // Takes the same vector as func: the parameters, then the X values, then C1. X1 is thus v[np]
  // and C1 is v[np + nx].
  double (*formula)(const std::vector<double>& v);
};

// The comparison is exact, so a formula must keep the equation's grouping and order of operations;
// an algebraically equal rearrangement can differ in the last bit.
const Model models[] = {
    {"Y=P2*X1/(X1+P1)", 2, 1,
     [](const std::vector<double>& v) { return v[1] * v[2] / (v[2] + v[0]); }},
    {"Y=P2*(X1^P3)/(X1^P3+P1^P3)", 3, 1,
     [](const std::vector<double>& v) {
       // math::pow is needed here, as another power function may round differently.
       return v[1] * math::pow(v[3], v[2]) / (math::pow(v[3], v[2]) + math::pow(v[0], v[2]));
     }},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1)", 3, 2,
     [](const std::vector<double>& v) {
       return v[1] * v[3] / (v[0] * (v[5] + v[4] / v[2]) + v[3]);
     }},
    {"Y=(P2*X1/(C1+X2/P3))/(X1+P1)", 3, 2,
     [](const std::vector<double>& v) {
       return (v[1] * v[3] / (v[5] + v[4] / v[2])) / (v[3] + v[0]);
     }},
    {"Y=P2*X1/(P1+X1*(C1+X2/P3))", 3, 2,
     [](const std::vector<double>& v) {
       return v[1] * v[3] / (v[0] + v[3] * (v[5] + v[4] / v[2]));
     }},
    {"Y=P2*X1/(P1*(C1+X2/P3)+X1*(C1+X2/P4))", 4, 2,
     [](const std::vector<double>& v) {
       // With four parameters X1, X2 and C1 move to v[4], v[5] and v[6].
       return v[1] * v[4] / (v[0] * (v[6] + v[5] / v[2]) + v[4] * (v[6] + v[5] / v[3]));
     }},
};

TEST(ModelFunction, CatalogueModelsMatchTheirFormulas) {
  for (const Model& m : models) {
    std::ostringstream out;
    ModelFunction model(out);
    std::string eqn = text512(m.equation);
    // The extra value is C1, set to 1 below.
    const int total = m.np + m.nx + 1;
    std::vector<double> vars(static_cast<std::size_t>(total));
    int iflag = 1;
    for (int point = 0; point < 50; ++point) {
      // Parameters start at 0.3 and X values at 0.5, and all grow with the point, so no
      // denominator reaches zero.
      for (int k = 0; k < m.np; ++k) vars[k] = 0.3 + 1.7 * k + 0.01 * point;
      for (int k = 0; k < m.nx; ++k) vars[m.np + k] = 0.5 * (point + 1) + k;
      vars[total - 1] = 1.0;
      const double value = model.func(iflag, 1, m.np, m.nx, eqn, vars);
      EXPECT_EQ(value, m.formula(vars)) << m.equation << " at point " << point;
      // Only the first point passes 1 and rebuilds; the other 49 pass 2 to 50 and use the cached
      // parser.
      iflag = point + 2;
    }
    EXPECT_EQ(out.str(), "");
    // The text comes back padded with blanks, which are cut before comparing it with the literal.
    EXPECT_EQ(trim(eqn), m.equation);
  }
}

}  // namespace
}  // namespace rivo
