// Postfix conversion and evaluation through the parser object: postfix orders, values, the
// warnings of empty pops, the failure lines and states, value semantics, and the fatal stop on an
// unreadable number text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "feq_parser/equation_parser.hpp"
#include "feq_parser/test_only_interface.hpp"
#include "support/same_bits.hpp"
#include "support/test_names.hpp"
#include "util/console.hpp"

namespace rivo {
namespace {

// The texts keep the leading space and the newline because tests compare the whole captured stream
// with them, so an extra, missing or reordered line fails as well.
const std::string pop_number_warning = " WARNING: attempt to pop from empty NumberStack\n";
const std::string pop_token_warning = " WARNING: attempt to pop from empty TokenStack\n";

// a = 1, b = 2, c = 3.
const std::vector<double> abc_values{1.0, 2.0, 3.0};

// Keeps what construction printed apart from what a later evaluation prints, so that a test can
// tell at which stage a warning came up.
struct Built {
  Equationparser parser;
  std::string lines;  // what construction wrote
};

// The stream ends with this call, so its text is copied into the result and each evaluation has to
// bring a log of its own. The default names declare three one-letter variables, in the order of
// abc_values.
Built build(std::string_view equation, std::string_view names = "abc") {
  std::ostringstream out;
  Equationparser parser = construct_equationparser(equation, names, out);
  return {std::move(parser), out.str()};
}

std::string postfix_listing(const Equationparser& parser) {
  std::ostringstream out;
  print_postfixtokens(parser, out);
  return out.str();
}

std::string infix_listing(const Equationparser& parser) {
  std::ostringstream out;
  print_infixtokens(parser, out);
  return out.str();
}

struct Evaluated {
  double value;
  std::string warnings;
};

// The run is finished in its own statement before the log is read; the warnings are only there
// afterwards. A fresh log per call means warnings of an earlier evaluation cannot leak into the
// next comparison.
Evaluated evaluate(const Equationparser& parser, const std::vector<double>& vals = abc_values) {
  std::ostringstream log;
  const double value = parser.evaluate_real64(vals, log);
  return {value, log.str()};
}

// The register form and the checked run must agree bit for bit (same operations, same order).
double evaluate_checked(const Equationparser& parser, const std::vector<double>& vals,
                        std::ostream& log) {
  // Compiles a second program from the parser's postfix tokens, so the parser's own program stays
  // as it is. The names are read through an optional that is empty after destruct_equationparser,
  // so this helper needs a parser that has not been emptied.
  PostfixProgram program = compile_postfix(parser.postfix(), *parser.varnames());
  // Clearing the flag makes run_postfix take the checked run even where a register form exists,
  // which gives the second result to compare with.
  program.has_register_form = false;
  return run_postfix(program, parser.postfix(), vals, log);
}

// Exact for zeros, infinities and NaN (sign included); within a few units in the last place
// otherwise, since the elementary functions need not round correctly.
bool close_to(double value, double expected) {
  // The relative bound below cannot serve here: for zero it shrinks to zero and loses the sign,
  // and infinity minus infinity is NaN, which fails every comparison. Since 0.0 == -0.0 holds, the
  // sign bit is compared separately.
  if (expected == 0.0 || std::isinf(expected) || std::isnan(expected)) {
    return std::isnan(expected)
               ? std::isnan(value)
               : value == expected && std::signbit(value) == std::signbit(expected);
  }
  // The allowance grows with the expected value: for e80, about 5.5e34, it is about 5.5e19, some
  // six steps between neighbouring doubles.
  return std::fabs(value - expected) <= 1e-15 * std::fabs(expected);
}

using testing::same_bits;

TEST(Priority, ByFirstCharacter) {
  for (const char c : std::string_view("OPQRSTUVWXYZ")) EXPECT_EQ(priority(c), 4) << c;
  EXPECT_EQ(priority('^'), 3);
  EXPECT_EQ(priority('*'), 2);
  EXPECT_EQ(priority('/'), 2);
  EXPECT_EQ(priority('+'), 1);
  EXPECT_EQ(priority('-'), 1);
  // A lower-case s ranks 0 here although f_of_x accepts it as a function code, so only the
  // capitals O to Z rank as functions.
  for (const char c : std::string_view("(a1 )s")) EXPECT_EQ(priority(c), 0) << c;
}

struct PostfixCase {
  const char* equation;
  const char* postfix;  // the postfix listing line
};

class Conversion : public ::testing::TestWithParam<PostfixCase> {};

TEST_P(Conversion, GivesThePostfixOrder) {
  const Built b = build(GetParam().equation);
  EXPECT_EQ(postfix_listing(b.parser), std::string(" f=") + GetParam().postfix + "\n");
}

// In b*c/(c+a) the / ranks equal to the waiting *, so * goes out first; in a^b^c the second ^
// waits on top of the first, giving abc^^. The minus of -a^2 ranks below ^ and goes out last, so
// the square is taken before the sign. An opening parenthesis that is never closed stays in the
// postfix, as in ab+(.
INSTANTIATE_TEST_SUITE_P(
    Examples, Conversion,
    ::testing::Values(
        PostfixCase{"Y=b*c/(c+a)", "bc*ca+/"}, PostfixCase{"Y=a-b+c", "ab-c+"},  // from the left
        PostfixCase{"Y=c/b/b", "cb/b/"}, PostfixCase{"Y=a^b^c", "abc^^"},        // from the right
        PostfixCase{"Y=a*b^c", "abc^*"}, PostfixCase{"Y=a^b*c", "ab^c*"},
        PostfixCase{"Y=S(a)^2", "aS2^"}, PostfixCase{"Y=S(a)+b*c", "aSbc*+"},
        PostfixCase{"Y=a^S(b)", "abS^"}, PostfixCase{"Y=-a^2", "a2^-"},
        PostfixCase{"Y=-a+b", "a-b+"}, PostfixCase{"Y=*a", "a*"}, PostfixCase{"Y=(a+b", "ab+("},
        PostfixCase{"Y=SQRT(c)", "cSQRT"}, PostfixCase{"Y=", ""}),
    testing::NamedBy<&PostfixCase::equation>{});

// The closing parenthesis looks for its partner in an empty token stack, which warns during
// construction. The parser still counts as built, and the parenthesis leaves no token behind, so
// the evaluation has nothing to warn about.
TEST(Conversion, UnmatchedClosingParenthesisWarnsAndGoesOn) {
  const Built b = build("Y=a)");
  EXPECT_EQ(b.lines, pop_token_warning);
  EXPECT_EQ(b.parser.state(), ParserState::built);
  EXPECT_EQ(postfix_listing(b.parser), " f=a\n");
  const Evaluated e = evaluate(b.parser);
  EXPECT_EQ(e.value, 1.0);
  EXPECT_EQ(e.warnings, "");
}

TEST(Listing, InfixAndPostfixLines) {
  const Built b = build("Y=b*c/(c+a)");
  EXPECT_EQ(infix_listing(b.parser), " f=b*c/(c+a)\n");
  EXPECT_EQ(postfix_listing(b.parser), " f=bc*ca+/\n");
}

TEST(Listing, ListsALongEquationWhole) {
  // The right-hand side of a 1024-character equation is at most 1022 characters, so "f=" and the
  // token texts always fit the 1024-character line.
  std::string rhs = "-12345678901234567890";
  while (rhs.size() + 21 <= 1022) rhs += "+12345678901234567890";
  // The loop ends at 1008 characters, as another 21 would pass 1022. That makes 48 signs and 48
  // numbers, 96 tokens, which stays below the limit of 128.
  const Built b = build("Y=" + rhs);
  ASSERT_EQ(b.lines, "");
  EXPECT_EQ(infix_listing(b.parser), " f=" + rhs + "\n");
}

struct ValueCase {
  const char* equation;
  double value;
};

class Evaluation : public ::testing::TestWithParam<ValueCase> {};

// Runs each equation by three routes. The first result is checked against the table with close_to,
// the other two against the first result bit by bit, so a deviation between routes shows even
// where it is smaller than the tolerance.
TEST_P(Evaluation, GivesTheValueSilently) {
  const Built b = build(GetParam().equation);
  ASSERT_EQ(b.lines, "");
  ASSERT_EQ(b.parser.state(), ParserState::built);
  const Evaluated e = evaluate(b.parser);
  EXPECT_TRUE(close_to(e.value, GetParam().value)) << e.value;
  EXPECT_EQ(e.warnings, "");
  std::ostringstream log;
  EXPECT_TRUE(same_bits(evaluate_checked(b.parser, abc_values, log), e.value));
  // The result has to carry full double precision: for PI*a a value rounded to single precision
  // would already differ in its bits.
  EXPECT_TRUE(same_bits(evaluate_real32(b.parser, abc_values, log), e.value));
  EXPECT_EQ(log.str(), "");
}

const double inf = std::numeric_limits<double>::infinity();
const double pi = 3.141592653589793;
// U limits its argument: U(c*1000) has the argument 3000 but is expected to give e^80, and
// U(-c*1000) gives e^-80.
const double e80 = 5.54062238439351e+34;    // e^80
const double em80 = 1.804851387845415e-35;  // e^-80

// b^c^b is 2^(3^2) = 512; grouped from the left it would be 64. In U(V(a-b)) the logarithm of -1
// is NaN, for which U gives 1, while an infinite argument of either sign gives e^80. SQRT(c) is 0
// because the four-letter name is no function code, and an unknown code yields zero without a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Examples, Evaluation,
    ::testing::Values(
        ValueCase{"Y=b*c/(c+a)", 1.5}, ValueCase{"Y=a-b+c", 2.0}, ValueCase{"Y=c/b/b", 0.75},
        ValueCase{"Y=c-b-a", 0.0}, ValueCase{"Y=b^c^b", 512.0}, ValueCase{"Y=-c^2", -9.0},
        ValueCase{"Y=-a+b", 1.0}, ValueCase{"Y=(-c)^2", 9.0}, ValueCase{"Y=+a", 1.0},
        ValueCase{"Y=(+a)*c", 3.0}, ValueCase{"Y=(*a)*c", 3.0}, ValueCase{"Y=S(c+a)", 2.0},
        ValueCase{"Y=T(a-c)", 2.0}, ValueCase{"Y=U(c*1000)", e80}, ValueCase{"Y=U(-c*1000)", em80},
        ValueCase{"Y=U(a-a)", 1.0}, ValueCase{"Y=U(V(a-b))", 1.0}, ValueCase{"Y=U(a/(b-b))", e80},
        ValueCase{"Y=U(-a/(b-b))", e80}, ValueCase{"Y=V(a)", 0.0}, ValueCase{"Y=W(b*5)", 1.0},
        ValueCase{"Y=O(a-a)", 1.0}, ValueCase{"Y=P(a-a)", 0.0}, ValueCase{"Y=Q(a-a)", 0.0},
        ValueCase{"Y=R(a-a)", 0.0}, ValueCase{"Y=X(a)", 0.0}, ValueCase{"Y=Y(a)", pi / 2},
        ValueCase{"Y=Z(a)", pi / 4}, ValueCase{"Y=S(a)^2+c", 4.0}, ValueCase{"Y=PI*a", pi},
        ValueCase{"Y=pi*b", 2 * pi}, ValueCase{"Y=2.5*b", 5.0}, ValueCase{"Y=.5+a", 1.5},
        ValueCase{"Y=10/b", 5.0}, ValueCase{"Y=a/(b-b)", inf}, ValueCase{"Y=-a/(b-b)", -inf},
        ValueCase{"Y=(a+b", 3.0}, ValueCase{"Y=SQRT(c)", 0.0}, ValueCase{"Y=SQRT(c)+a", 1.0}),
    testing::NamedBy<&ValueCase::equation>{});

// Invalid operations are not intercepted: the logarithm and root of -1 and (-2)^.5 come out as
// NaN, and the log stays empty, since warnings belong to missing operands and not to odd values.
TEST(Evaluation, IeeeResultsPassUntested) {
  const Built log_of_negative = build("Y=V(a-b)");
  const Evaluated e = evaluate(log_of_negative.parser);
  EXPECT_TRUE(std::isnan(e.value));
  EXPECT_EQ(e.warnings, "");
  const Built sqrt_of_negative = build("Y=S(a-b)");
  EXPECT_TRUE(std::isnan(evaluate(sqrt_of_negative.parser).value));
  const Built power = build("Y=(-b)^.5");
  EXPECT_TRUE(std::isnan(evaluate(power.parser).value));
}

TEST(Evaluation, FunctionCodesInEitherCase) {
  EXPECT_EQ(f_of_x("s", 16.0), 4.0);
  // Trailing blanks do not count: the code padded to 48 characters still selects the square root.
  EXPECT_EQ(f_of_x("S" + std::string(47, ' '), 16.0), 4.0);
  EXPECT_EQ(f_of_x("t", -2.5), 2.5);
  EXPECT_EQ(f_of_x("v", 1.0), 0.0);
  EXPECT_EQ(f_of_x("w", 1000.0), 3.0);
  EXPECT_TRUE(close_to(f_of_x("u", 1000.0), e80));
  // A name that merely begins with a valid code letter is not accepted; like an unknown letter or
  // an empty text it gives 0.
  EXPECT_EQ(f_of_x("SQRT", 16.0), 0.0);
  EXPECT_EQ(f_of_x("A", 16.0), 0.0);
  EXPECT_EQ(f_of_x("", 16.0), 0.0);
}

struct WarningCase {
  const char* equation;
  double value;
  int warnings;
};

class MissingOperands : public ::testing::TestWithParam<WarningCase> {};

TEST_P(MissingOperands, CountAsZeroWithOneWarningEach) {
  const Built b = build(GetParam().equation);
  ASSERT_EQ(b.lines, "");
  // A program that would pop from an empty list gets no register form, so these equations go
  // through the checked run, which is the one that warns.
  EXPECT_FALSE(b.parser.has_register_form());
  std::string expected;
  for (int k = 0; k < GetParam().warnings; ++k) expected += pop_number_warning;
  for (int round = 0; round < 2; ++round) {  // nothing is remembered between evaluations
    const Evaluated e = evaluate(b.parser);
    // Compared by bits because "Y=-" negates a missing zero and must give -0.0, which an ordinary
    // comparison would not tell from 0.0.
    EXPECT_TRUE(same_bits(e.value, GetParam().value)) << e.value;
    EXPECT_EQ(e.warnings, expected);
  }
}

// The right operand is popped first, so a lone operand counts as the right one: c/ is 0/3 = 0, not
// 3/0. In a*-b the * goes out before b is reached and finds only a, giving 0 with one warning; the
// - and b then make -2. An empty equation warns at the final pop of the result, and a lone *
// misses both operands.
INSTANTIATE_TEST_SUITE_P(Examples, MissingOperands,
                         ::testing::Values(WarningCase{"Y=*a", 0.0, 1}, WarningCase{"Y=", 0.0, 1},
                                           WarningCase{"Y=a+", 1.0, 1}, WarningCase{"Y=c/", 0.0, 1},
                                           WarningCase{"Y=-", -0.0, 1},
                                           WarningCase{"Y=S()", 0.0, 1},
                                           WarningCase{"Y=S()+a", 1.0, 1},
                                           WarningCase{"Y=()", 0.0, 1}, WarningCase{"Y=*", 0.0, 2},
                                           WarningCase{"Y=a*-b", -2.0, 1},
                                           WarningCase{"Y=(a*)", 0.0, 1}),
                         testing::NamedBy<&WarningCase::equation>{});

TEST(Construction, BuiltParser) {
  const Built b = build("Y=b*c/(c+a)");
  EXPECT_EQ(b.lines, "");
  EXPECT_EQ(b.parser.state(), ParserState::built);
  // The nine tokens are those right of the equal sign, parentheses included.
  EXPECT_EQ(b.parser.infix().top(), 9);
  EXPECT_EQ(b.parser.postfix().top(), 7);  // b c * c a + /: the parentheses do not go out
  EXPECT_EQ(b.parser.lhsname(), "Y           ");
  EXPECT_EQ(b.parser.nvars(), 3);
  EXPECT_TRUE(b.parser.has_register_form());
}

struct FailedCase {
  const char* equation;
  const char* line;
  ParserState state;
};

class FailedConstruction : public ::testing::TestWithParam<FailedCase> {};

// A failed parser differs from an empty right-hand side: "Y=" is built and warns at each
// evaluation, whereas a failed one has no postfix storage and returns a positive zero without a
// word.
TEST_P(FailedConstruction, PrintsOneLineAndEvaluatesToZeroSilently) {
  const Built b = build(GetParam().equation);
  EXPECT_EQ(b.lines, std::string(GetParam().line) + "\n");
  EXPECT_EQ(b.parser.state(), GetParam().state);
  EXPECT_FALSE(b.parser.postfix().has_storage());
  for (int round = 0; round < 2; ++round) {
    const Evaluated e = evaluate(b.parser);
    EXPECT_EQ(e.value, 0.0);
    EXPECT_FALSE(std::signbit(e.value));
    EXPECT_EQ(e.warnings, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FailedConstruction,
    ::testing::Values(
        FailedCase{"Y=2a", " Tokenization failed: Missing operator or ')' after number: 2",
                   ParserState::failed_at_tokenizing},
        FailedCase{"Y=a&b", " Tokenization failed: Missing operator or ')' after variable: a",
                   ParserState::failed_at_tokenizing},
        FailedCase{"Y=&", " Tokenization failed: Invalid token: '&'",
                   ParserState::failed_at_tokenizing},
        FailedCase{"Y=d", " Tokenization failed: Invalid token: 'd'",
                   ParserState::failed_at_tokenizing},
        FailedCase{"Y=S", " Tokenization failed: Missing '(' after function: S",
                   ParserState::failed_at_tokenizing},
        FailedCase{"b*c", " CleanEquation failed: No equal sign found in equation string",
                   ParserState::failed_at_cleaning}),
    testing::NamedBy<&FailedCase::equation>{});

TEST(Construction, RefusesMoreThan128TokensWithAFailureLine) {
  std::string equation = "Y=a";
  // One variable and 64 pairs of + and a make 129 tokens, the smallest count that is refused.
  for (int k = 0; k < 64; ++k) equation += "+a";
  const Built b = build(equation);
  EXPECT_EQ(b.lines, " Tokenization failed: Equation has more than 128 tokens\n");
  EXPECT_EQ(evaluate(b.parser).value, 0.0);
}

TEST(Construction, EvaluatesTheLongestEquation) {
  std::string equation = "Y=-a";
  // The sign and a make 2 tokens and the 63 pairs 126 more, which lands exactly on the limit of
  // 128.
  for (int k = 0; k < 63; ++k) equation += "+c";
  const Built b = build(equation);
  EXPECT_EQ(b.lines, "");
  EXPECT_EQ(b.parser.postfix().top(), 128);
  EXPECT_EQ(evaluate(b.parser).value, -1.0 + 63 * 3.0);
}

TEST(Construction, EvaluatesAMaximalNumber) {
  const std::string digits(48, '9');
  const Built b = build("Y=" + digits + "*a");
  EXPECT_EQ(evaluate(b.parser).value, 1e48);  // 48 nines round to the double nearest 1e48
  // A 49th digit is refused at construction, and the failure line shows only the first 48.
  const Built too_long = build("Y=" + digits + "9*a");
  EXPECT_EQ(too_long.lines,
            " Tokenization failed: Number longer than 48 characters: " + digits + "\n");
}

// The copy has to own its tokens, names and program: destructing the original releases its
// storage, and the copy must still list and evaluate.
TEST(Lifecycle, CopyOutlivesTheOriginal) {
  Built b = build("Y=b*c/(c+a)");
  const Equationparser copy = b.parser;
  b.parser.destruct_equationparser();
  EXPECT_EQ(evaluate(copy).value, 1.5);
  EXPECT_EQ(postfix_listing(copy), " f=bc*ca+/\n");
  EXPECT_EQ(copy.state(), ParserState::built);
}

TEST(Lifecycle, DestructEmptiesTheParser) {
  Built b = build("Y=b*c/(c+a)");
  b.parser.destruct_equationparser();
  EXPECT_EQ(b.parser.state(), ParserState::emptied);
  EXPECT_FALSE(b.parser.varnames().has_value());
  EXPECT_FALSE(b.parser.infix().has_storage());
  EXPECT_FALSE(b.parser.postfix().has_storage());
  EXPECT_EQ(b.parser.infix().top(), 0);
  EXPECT_EQ(b.parser.formula(), std::string(1024, ' '));
  EXPECT_EQ(b.parser.equation(), std::string(1024, ' '));
  EXPECT_EQ(b.parser.lhsname(), "Y           ");  // kept
  EXPECT_EQ(b.parser.nvars(), 3);                 // kept
  const Evaluated e = evaluate(b.parser);
  EXPECT_EQ(e.value, 0.0);
  EXPECT_EQ(e.warnings, "");
}

// The name storage is what marks a parser as destructible. A default-constructed parser has none
// and the first destruct call drops it, so a second call throws as well.
TEST(Lifecycle, DestructWithoutNameStorageIsAProgrammingError) {
  Equationparser never;
  EXPECT_THROW(never.destruct_equationparser(), std::logic_error);
  Built b = build("Y=a");
  b.parser.destruct_equationparser();
  EXPECT_THROW(b.parser.destruct_equationparser(), std::logic_error);
}

// Even a failure at cleaning, before any token is made, leaves the name storage in place, so the
// cleanup call needs no check of the state.
TEST(Lifecycle, FailedParserCanBeDestructed) {
  Built b = build("b*c");
  EXPECT_NO_THROW(b.parser.destruct_equationparser());
}

TEST(Evaluation, RefusesTooFewValues) {
  const Built b = build("Y=a");
  std::ostringstream log;
  // Two values for three declared names are refused even though the equation uses only the first;
  // the count is held against the names, not against the variables in use.
  const std::vector<double> two{1.0, 2.0};
  EXPECT_THROW((void)b.parser.evaluate_real64(two, log), std::invalid_argument);
}

// An unreadable number text ends the program at evaluation, where the evaluation meets it.
TEST(UnreadableNumber, EndsTheProgramAtEvaluationWithStatus2) {
  // The tokenizer takes 2P as one number text and does not convert it, so the trouble stays hidden
  // until the evaluation.
  const Built b = build("Y=a+2P");
  EXPECT_EQ(b.lines, "");  // construction reads nothing
  EXPECT_EQ(b.parser.state(), ParserState::built);
  std::ostringstream log;
  try {
    (void)b.parser.evaluate_real64(abc_values, log);
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
  }
  EXPECT_EQ(log.str(), "");
  EXPECT_THROW((void)b.parser.evaluate_real64(abc_values, log), FatalStop);  // every time
}

TEST(UnreadableNumber, StopsAfterTheWarningsBeforeIt) {
  const Built b = build("Y=*a+1.2.3");  // a * 1.2.3 +: one empty pop, then the text
  std::ostringstream log;
  try {
    (void)b.parser.evaluate_real64(abc_values, log);
    ADD_FAILURE() << "no stop";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status(), 2);
  }
  EXPECT_EQ(log.str(), pop_number_warning);
}

TEST(UnreadableNumber, StopsBeforeLaterWarnings) {
  // The final pop of the empty list would warn, but the stop at the number comes first.
  const Built b = build("Y=.*");
  std::ostringstream log;
  EXPECT_THROW((void)b.parser.evaluate_real64(abc_values, log), FatalStop);
  EXPECT_EQ(log.str(), "");
}

// Random well-formed equations: the register form and the checked run agree bit for bit, and
// the checked run never warns for them.
class EquationMaker {
 public:
  // The sequence depends on the seed alone, so a failing equation comes up again in the next run.
  explicit EquationMaker(unsigned seed) : state_(seed) {}
  std::string expression(int depth) {
    // At depth 0 only the picks 0 to 2 remain, which make a variable or a literal; this ends the
    // recursion.
    const unsigned pick = next() % (depth > 0 ? 9 : 3);
    switch (pick) {
      case 0:
        return std::string(1, "abc"[next() % 3]);
      case 1:
        return std::string(1, "abc"[next() % 3]);
      case 2: {
        static const char* const literals[] = {"2", "0.5", "10", "PI", "3.25", ".125", "7."};
        return literals[next() % 7];
      }
      case 3:
      case 4:
      case 5: {
        // Separate statements fix the order of the draws, left operand first. The operands get no
        // parentheses, so the priorities may regroup them: a+b joined to c by * reads a+b*c, where
        // the product comes first.
        std::string left = expression(depth - 1);
        std::string right = expression(depth - 1);
        return left + "+-*/^"[next() % 5] + right;
      }
      case 6:
        return "(" + expression(depth - 1) + ")";
      case 7:
        // The minus is wrapped in parentheses because a bare one after an operator, as in a*-b,
        // lacks an operand and would warn.
        return "(-" + expression(depth - 1) + ")";
      default:
        return std::string(1, "OPQRSTUVWXYZ"[next() % 12]) + "(" + expression(depth - 1) + ")";
    }
  }

 private:
  unsigned next() {
    // Unsigned arithmetic wraps by definition, so the overflow is harmless. The low bits of such a
    // generator repeat after short periods, and the callers take small remainders, so the lowest
    // eight are shifted away.
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  unsigned state_;
};

TEST(RegisterForm, AgreesWithTheCheckedRun) {
  EquationMaker maker(12345);
  int compared = 0;
  for (int k = 0; k < 3000; ++k) {
    const std::string equation = "Y=" + maker.expression(5);
    const Built b = build(equation);
    if (!b.lines.empty()) continue;  // over 128 tokens
    ASSERT_TRUE(b.parser.has_register_form()) << equation;
    // The first value moves with k from 0.75 to about 3.75, and the negative second one leads
    // roots, logarithms and powers into NaN, so the two runs are compared there too.
    const std::vector<double> vals{0.75 + k * 0.001, -1.5, 2.25};
    std::ostringstream log;
    const double fast = b.parser.evaluate_real64(vals, log);
    const double checked = evaluate_checked(b.parser, vals, log);
    ASSERT_TRUE(same_bits(fast, checked)) << equation << ": " << fast << " vs " << checked;
    ASSERT_EQ(log.str(), "") << equation;
    ++compared;
  }
  // Skipped equations pass unnoticed, so this makes sure that more than 2500 of the 3000 were
  // really compared.
  EXPECT_GT(compared, 2500);
}

}  // namespace
}  // namespace rivo
