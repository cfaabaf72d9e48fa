// Equations of the user's own: the counts read off the names, the value the fit's model function
// then computes (against the same formula written in C++), and every kind of refusal with its
// message (the parser's texts as its rules give them).
#include "batch/equation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver/fit_setup.hpp"
#include "fitting/evaluator.hpp"

namespace rivo {
namespace {

// The model value through the fit's own preparation and evaluator.
[[nodiscard]] double value_of(const EquationModel& m, const std::vector<double>& p,
                              const std::vector<double>& x) {
  // The checked text is not evaluated directly: prepared_equation turns it into the fit's form,
  // then replace_function_names edits that string in place. Both steps must come before the
  // evaluator is built from the result.
  std::string eqn = prepared_equation(m.text);
  replace_function_names(eqn);
  ParserEvaluator model(eqn, VarsLayout{m.np, m.nx, m.nc});
  // One flat vector holds the parameters, then the data columns, then the constants, in the order
  // of the layout's counts. Only the first np and nx values are copied, so p and x may be longer
  // than the equation needs but never shorter.
  std::vector<double> vars(p.begin(), p.begin() + m.np);
  vars.insert(vars.end(), x.begin(), x.begin() + m.nx);
  const double constants[] = {1.0, 2.0, 3.0};
  // C1, C2 and C3 stand for 1.0, 2.0 and 3.0, so nc may be at most 3, the length of this array.
  vars.insert(vars.end(), constants, constants + m.nc);
  const double v = model.value(vars);
  // A value that came with printed text fails here, even if the number itself is right.
  EXPECT_EQ(model.take_printed(), "");
  return v;
}

TEST(CheckEquation, AcceptedTextsWithTheirCountsAndValues) {
  using P = const std::vector<double>&;
  struct Case {
    const char* text;
    // The counts are the highest number used of each kind, not how many names occur: "Y = P1*X2 +
    // P2*X3" has nx 3 without an X1, and C2 with C3 gives nc 3 without a C1.
    int np, nx, nc;
    // The C++ formula indexes from zero, so P2 is p[1] and X1 is x[0]. It gets the full value
    // lists below, whatever the counts are.
    std::function<double(P p, P x)> expected;
  };
  // Ten values serve the case that goes up to P10. They all differ, so reading the wrong parameter
  // shows in the result, and X2/P2 = 0.8/2.5 = 0.32 lies within the domain of ASIN and ACOS.
  const std::vector<double> p_values{0.7, 2.5, 3.1, 0.4, 1.3, 0.9, 1.7, 2.2, 0.3, 1.1};
  const std::vector<double> x_values{1.5, 0.8, 2.4};
  const std::vector<Case> cases{
      {"Y = P2*X1/(P1 + X1)", 2, 1, 0, [](P p, P x) { return p[1] * x[0] / (p[0] + x[0]); }},
      {"y = p1*exp(-p2*x1)", 2, 1, 0, [](P p, P x) { return p[0] * std::exp(-p[1] * x[0]); }},
      {"Y = P2*X1/(P1 + X1*(1 + X1/P3))", 3, 1, 0,
       [](P p, P x) { return p[1] * x[0] / (p[0] + x[0] * (1 + x[0] / p[2])); }},
      {"Y = P1*X2 + P2*X3", 2, 3, 0, [](P p, P x) { return p[0] * x[1] + p[1] * x[2]; }},
      {"Y = P1*X1^C2 + C3", 1, 1, 3, [](P p, P x) { return p[0] * std::pow(x[0], 2.0) + 3.0; }},
      {"Y=P1+P2+P3+P4+P5+P6+P7+P8+P9*X1+P10", 10, 1, 0,
       [](P p, P x) {
         // P10 has to be read as the tenth parameter, not as P1 and a digit: the sum is 12.8 for
         // P1 to P8, plus 0.3*1.5 and 1.1, which makes 14.35.
         return p[0] + p[1] + p[2] + p[3] + p[4] + p[5] + p[6] + p[7] + p[8] * x[0] + p[9];
       }},
      {"Y = P1*TANH(X1/P2)", 2, 1, 0, [](P p, P x) { return p[0] * std::tanh(x[0] / p[1]); }},
      {"Y = P1*ATAN(X1) + ASIN(X2/P2) + ACOS(X2/P2)", 2, 2, 0,
       [](P p, P x) {
         return p[0] * std::atan(x[0]) + std::asin(x[1] / p[1]) + std::acos(x[1] / p[1]);
       }},
      {"Y = P1*SQRT(X1) + SIN(PI*X1) - COS(X1) + TAN(X1)", 1, 1, 0,
       [](P p, P x) {
         // PI in the equation is a number and no parameter, so np stays 1 in this case.
         const double pi = 3.141592653589793;
         return p[0] * std::sqrt(x[0]) + std::sin(pi * x[0]) - std::cos(x[0]) + std::tan(x[0]);
       }},
      {"Y = P1*LN(X1) + LOG(X1)*ABS(-P2)", 2, 1, 0,
       [](P p, P x) { return p[0] * std::log(x[0]) + std::log10(x[0]) * std::abs(-p[1]); }},
      {"Y = -P1 + .5*X1", 1, 1, 0, [](P p, P x) { return -p[0] + 0.5 * x[0]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EquationCheck check = check_equation(c.text);
    // A refused text has no usable model, so the test stops here instead of evaluating it.
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.model.np, c.np);
    EXPECT_EQ(check.model.nx, c.nx);
    EXPECT_EQ(check.model.nc, c.nc);
    EXPECT_DOUBLE_EQ(value_of(check.model, p_values, x_values), c.expected(p_values, x_values));
  }
}

TEST(CheckEquation, RefusedTextsWithTheirMessages) {
  const std::string names =
      "the names are P1 to P10 (parameters), X1 to X3 (data columns) and C1, C2, C3 (the "
      "constants 1.0, 2.0 and 3.0)";
  // Grows by three characters from 4 to 520, just over the limit of 512. It would also have far
  // more than 128 tokens, so the message expected for it shows that the length is checked first.
  std::string long_sum = "Y=P1";
  while (long_sum.size() < 520) long_sum += "+P1";
  const std::string operand_missing =
      "an operator or a function has nothing to work on (as after the \"*\" of \"P1*\", or in "
      "\"()\")";
  const std::string number_rule =
      " (numbers are digits with one decimal point, such as 0.5 or 12.0)";
  // The 70 additions alone make 140 tokens, over the limit of 128, while the text has only 144
  // characters. The token limit is therefore what refuses it, not the length.
  std::string many_tokens = "Y=P1";
  for (int k = 0; k < 70; ++k) many_tokens += "+1";
  struct Case {
    std::string text;
    // Compared whole, not searched for, so a change of wording in the parser or the checker has to
    // be repeated here.
    std::string error;
  };
  // Some messages quote the text after function names became single letters: SQRT is S and EXP is
  // U, so SQRTX is reported as "SX" and EXPO as "UO". Brackets are checked for order as well as
  // number: "Y=P1*X1)+(" has one of each and is still refused.
  const std::vector<Case> cases{
      {"", "the equation is empty"},
      {"   ", "the equation is empty"},
      {"P2*X1/(P1+X1)", "CleanEquation failed: No equal sign found in equation string"},
      {"Y=P1*KM", "Tokenization failed: Invalid token: 'K'"},
      {"Y=P1X1", "Tokenization failed: Missing operator or ')' after variable: a (P1)"},
      {"Y=P1*X1X1", "Tokenization failed: Missing operator or ')' after variable: b (X1)"},
      {"Y=2P1", "Tokenization failed: Missing operator or ')' after number: 2"},
      {"Y=P1*1E-3", "Tokenization failed: Missing operator or ')' after number: 1"},
      {"Y=P1*SQRT X1", "Tokenization failed: Missing '(' after function: S (SQRT)"},
      {"Y=SQRTX(P1)",
       "a function name is not one of COS SIN TAN TANH SQRT ABS EXP LN LOG ACOS ASIN ATAN (the "
       "parser reads \"SX\" there, which has no value)"},
      {"Y=P1*EXPO(X1)",
       "a function name is not one of COS SIN TAN TANH SQRT ABS EXP LN LOG ACOS ASIN ATAN (the "
       "parser reads \"UO\" there, which has no value)"},
      {"Y=P1*&X1", "Tokenization failed: Invalid token: '&'"},
      {many_tokens, "Tokenization failed: Equation has more than 128 tokens"},
      {"Y=P1*", operand_missing},
      {"Y=-", operand_missing},
      {"Y=P1*X1+()", operand_missing},
      {"Y=SQRT()*P1", operand_missing},
      {"Y=P1*X1)", "a ')' has no '(' before it"},
      {"Y=P1*X1)+(", "a ')' has no '(' before it"},
      {"Y=P2*X1/(P1+X1", "the equation has more '(' than ')': 1 is not closed"},
      {"Y=((P1", "the equation has more '(' than ')': 2 are not closed"},
      {"Y=1+X1", "the equation has no parameter to fit (P1 ... P10)"},
      {"Y=", operand_missing},
      {"Y=VMAX*X1", "Tokenization failed: Missing '(' after function: V"},  // the V typed
      {"Y=P1*EXP", "Tokenization failed: Missing '(' after function: U (EXP)"},
      {"Y=P11*X1", "\"P11\" is not a name: " + names},
      {"Y=P1*X4", "\"X4\" is not a name: " + names},
      {"Y=P1+C0", "\"C0\" is not a name: " + names},
      {"Y=P01*X1", "\"P01\" is not a name: " + names},
      {"Y=P1+P3*X1",
       "P2 does not occur in the equation, but P3 does: number the parameters from P1 on "
       "without a gap (a parameter that does not occur cannot be fitted)"},
      {long_sum, "the equation is longer than 512 characters (blanks not counted)"},
      // Blanks are dropped before the text is cut to its length, so the end is read, not cut.
      {"Y=P2*X1/(P1+X1)+" + std::string(510, ' '), operand_missing},
      {"Y=P1*1.2.3", "\"1.2.3\" is not a number" + number_rule},
      {"Y=P1*X1+..", "\"..\" is not a number" + number_rule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const EquationCheck check = check_equation(c.text);
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.error, c.error);
  }
}

// Blanks and control characters anywhere, however many, are no part of the equation: a text
// whose blanks alone make it longer than 512 characters is the equation without them, whole.
TEST(CheckEquation, BlanksAreDroppedBeforeTheLengthIsCounted) {
  // The text has 524 characters, of which 21 are not blanks. The "+ 100.0" lies beyond the 512th
  // character, so cutting before dropping the blanks would lose it and still leave a valid
  // equation.
  const std::string padded = "Y = P2*X1/(P1+X1)" + std::string(500, ' ') + "+ 100.0";
  const EquationCheck check = check_equation(padded);
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.model.text, "Y=P2*X1/(P1+X1)+100.0");
  EXPECT_EQ(check.model.np, 2);
  // Michaelis-Menten plus 100 at Km = 1, Vmax = 3, S = 1.5: 3*1.5/2.5 + 100.
  EXPECT_DOUBLE_EQ(value_of(check.model, {1.0, 3.0}, {1.5}), 3.0 * 1.5 / 2.5 + 100.0);
  // Tabs, carriage returns and line feeds are dropped like spaces, even in the middle of the
  // equation.
  EXPECT_EQ(check_equation("Y =\tP1\r\n*X1").model.text, "Y=P1*X1");
  // 512 characters that are not blanks are taken, 513 are not.
  std::string full = "Y=P1*X1";
  // Ten terms of 48 characters bring the 7 at the start to 487, and the last term of 25 makes 512.
  // Long decimals fill the space with few tokens, which keeps the text under the token limit.
  for (int k = 0; k < 10; ++k) full += "+1." + std::string(45, '0');
  full += "+1." + std::string(22, '0');
  ASSERT_EQ(full.size(), 512U);
  std::string spread;
  // A blank before each character doubles the text to 1024, yet the count without blanks stays at
  // 512.
  for (const char c : full) spread += std::string(" ") + c;
  const EquationCheck whole = check_equation(spread);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.model.text, full);
  // The eleven added terms are each 1.0, so the value is 2.0*1.5 + 11 = 14.
  EXPECT_DOUBLE_EQ(value_of(whole.model, {2.0}, {1.5}), 2.0 * 1.5 + 11.0);
  // The extra 0 only lengthens the last decimal, so the equation would still be valid; its 513th
  // character is the sole reason for the refusal.
  EXPECT_EQ(check_equation(spread + " 0").error,
            "the equation is longer than 512 characters (blanks not counted)");
}

TEST(SplitList, CommaSeparatedItemsTrimmed) {
  EXPECT_EQ(split_list("Km,Vmax,Ki"), (std::vector<std::string>{"Km", "Vmax", "Ki"}));
  EXPECT_EQ(split_list(" 0.1 , 200 "), (std::vector<std::string>{"0.1", "200"}));
  // Empty items between commas or after the last one are kept, so later items keep their
  // positions. Only a text that is empty or all blanks gives no items.
  EXPECT_EQ(split_list("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_list("a,"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(split_list("").empty());
  EXPECT_TRUE(split_list("  ").empty());
}

}  // namespace
}  // namespace rivo
