// Cleaning and tokenizing: the tokens with their kinds, the unary marking, the order of the
// tests, every failure text, and the limits of 128 tokens and 48-character numbers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "feq_parser/equation_parser.hpp"
#include "support/test_names.hpp"

namespace rivo {
namespace {

// The token list as "text:kind" items separated by blanks, e.g. "b:2 *:3 c:2".
std::string listing(const Tokenstack& list) {
  std::string out;
  for (const Token& token : list.tokens()) {
    if (!out.empty()) out += ' ';
    // Token text is padded with blanks, so the part after the last non-blank is dropped. A wholly
    // blank text gives npos and is listed as an empty text before the colon.
    const std::size_t end = token.text.find_last_not_of(' ');
    out += token.text.substr(0, end == std::string::npos ? 0 : end + 1);
    out += ':' + std::to_string(static_cast<int>(token.kind));
  }
  return out;
}

// Outcome of one run. When cleaned is false, tokenize was not called and ok keeps its false. The
// parser is kept so that tests can inspect the left side, the formula and the token list
// afterwards.
struct Tokenized {
  bool cleaned = false;
  bool ok = false;
  std::string errmsg;  // trimmed
  Equationparser parser;
};

// Runs the two stages in the order they need: tokenize works on the formula that cleanequation
// prepares, so it is skipped when cleaning fails. Each character of names serves as a variable
// name, so the default gives a, b and c.
Tokenized clean_and_tokenize(std::string_view equation, std::string_view names = "abc") {
  Tokenized result{false, false, {}, Equationparser(equation, names)};
  std::string errmsg(errmsg_length, ' ');
  result.cleaned = result.parser.cleanequation(errmsg);
  if (result.cleaned) result.ok = result.parser.tokenize(errmsg);
  // The message is a blank-padded buffer of fixed length. Both stages must fill it in place and
  // not resize it, whether they succeed or fail.
  EXPECT_EQ(errmsg.size(), errmsg_length);
  const std::size_t end = errmsg.find_last_not_of(' ');
  result.errmsg = errmsg.substr(0, end == std::string::npos ? 0 : end + 1);
  return result;
}

TEST(Cleanequation, SplitsTheLeftSideAndRemovesBlanks) {
  Tokenized t = clean_and_tokenize("y = b * c / (c + a)");
  ASSERT_TRUE(t.cleaned);
  EXPECT_EQ(t.parser.lhsname(), "y           ");  // the blank before "=" is kept
  // The formula keeps a fixed width of 1024: "b*c/(c+a)" has 9 characters and 1015 blanks follow.
  EXPECT_EQ(t.parser.formula(), std::string("b*c/(c+a)") + std::string(1015, ' '));
}

TEST(Cleanequation, KeepsTwelveCharactersOfALongLeftSide) {
  Tokenized t = clean_and_tokenize("ABCDEFGHIJKLMNOP = a");
  ASSERT_TRUE(t.cleaned);
  EXPECT_EQ(t.parser.lhsname(), "ABCDEFGHIJKL");
  Tokenized empty_lhs = clean_and_tokenize("=a");
  EXPECT_EQ(empty_lhs.parser.lhsname(), std::string(12, ' '));
}

TEST(Cleanequation, FailsWithoutEqualSign) {
  Tokenized t = clean_and_tokenize("a+b");
  EXPECT_FALSE(t.cleaned);
  EXPECT_EQ(t.errmsg, "No equal sign found in equation string");
  // Without an equal sign there is no left side to store, so the name reads "#noname", padded to
  // 12, and the formula stays blank.
  EXPECT_EQ(t.parser.lhsname(), "#noname     ");
  EXPECT_EQ(t.parser.formula(), std::string(1024, ' '));
}

TEST(Cleanequation, RemovesOnlyTheBlank) {
  Tokenized t = clean_and_tokenize("Y=a\t+ b");
  ASSERT_TRUE(t.cleaned);
  EXPECT_EQ(t.parser.formula().substr(0, 5), "a\t+b ");
  // Cleaning leaves the tab in place, and tokenizing then stops at it, right after the variable a.
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.errmsg, "Missing operator or ')' after variable: a");
}

TEST(Cleanequation, CutsTheEquationAfter1024Characters) {
  // "Y=a" and 1021 blanks make exactly 1024 characters, so "+b" starts at the first one cut off.
  // Were it kept, the list would be "a:2 +:3 b:2".
  const std::string equation = "Y=a" + std::string(1021, ' ') + "+b";
  Tokenized t = clean_and_tokenize(equation);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.parser.equation().size(), 1024u);
  EXPECT_EQ(listing(t.parser.infix()), "a:2");
}

struct TokenCase {
  const char* equation;
  const char* names;
  const char* tokens;
};

class TokenizeSucceeds : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizeSucceeds, GivesTheTokensWithTheirKinds) {
  const TokenCase& c = GetParam();
  Tokenized t = clean_and_tokenize(c.equation, c.names);
  ASSERT_TRUE(t.cleaned);
  EXPECT_TRUE(t.ok) << t.errmsg;
  EXPECT_EQ(listing(t.parser.infix()), c.tokens);
  EXPECT_EQ(t.errmsg, "");
}

// Kinds: 1 number, 2 variable, 3 binary operator, 4 function, 5 "(", 6 ")", 7 unary operator.
INSTANTIATE_TEST_SUITE_P(
    Examples, TokenizeSucceeds,
    ::testing::Values(
        TokenCase{"y = b * c / (c + a)", "abc", "b:2 *:3 c:2 /:3 (:5 c:2 +:3 a:2 ):6"},
        TokenCase{"Y=-a+b", "abc", "-:7 a:2 +:3 b:2"}, TokenCase{"Y=+a", "abc", "+:7 a:2"},
        TokenCase{"Y=(-a)", "abc", "(:5 -:7 a:2 ):6"},
        TokenCase{"Y=(*a)", "abc", "(:5 *:7 a:2 ):6"},
        TokenCase{"Y=*a", "abc", "*:3 a:2"},  // only + and - become unary at the start
        TokenCase{"Y=a*-b", "abc", "a:2 *:3 -:3 b:2"}, TokenCase{"Y=2.5*a", "abc", "2.5:1 *:3 a:2"},
        TokenCase{"Y=.5+a", "abc", ".5:1 +:3 a:2"},
        TokenCase{"Y=2P+a", "abc", "2P:1 +:3 a:2"},  // a number run may hold p and P
        TokenCase{"Y=1.2.3", "abc", "1.2.3:1"}, TokenCase{"Y=PI*a", "abc", "PI:1 *:3 a:2"},
        TokenCase{"Y=pi*a", "abc", "pi:1 *:3 a:2"}, TokenCase{"Y=P(a)", "abc", "P:4 (:5 a:2 ):6"},
        TokenCase{"Y=SQRT(a)", "abc", "SQRT:4 (:5 a:2 ):6"},
        TokenCase{"Y=SQ+(a)", "abc", "SQ+:4 (:5 a:2 ):6"},  // up to four characters before "("
        TokenCase{"Y=S(a)^2", "abc", "S:4 (:5 a:2 ):6 ^:3 2:1"},
        TokenCase{"Y=a)", "abc", "a:2 ):6"}, TokenCase{"Y=(a+b", "abc", "(:5 a:2 +:3 b:2"},
        TokenCase{"Y=", "abc", ""}, TokenCase{"Y=   ", "abc", ""},
        // A variable name wins over a digit, a function letter and the pi constant.
        TokenCase{"Y=1+a", "a1", "1:2 +:3 a:2"}, TokenCase{"Y=S+a", "aS", "S:2 +:3 a:2"},
        TokenCase{"Y=P*a", "aP", "P:2 *:3 a:2"},
        // The letter P is the sine code only when it does not begin PI.
        TokenCase{"Y=P(PI)", "abc", "P:4 (:5 PI:1 ):6"}),
    testing::NamedBy<&TokenCase::equation>{});

// tokens_kept is the list as it stands after the failure, in the form that listing gives.
struct FailureCase {
  const char* equation;
  const char* names;
  const char* errmsg;
  const char* tokens_kept;
};

class TokenizeFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TokenizeFails, WithTheTextAndTheTokensSoFar) {
  const FailureCase& c = GetParam();
  Tokenized t = clean_and_tokenize(c.equation, c.names);
  ASSERT_TRUE(t.cleaned);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.errmsg, c.errmsg);
  // A failure does not clear the list. A number, variable or function with a wrong successor is
  // already stored, as "2:1" for "2a", while an invalid character adds nothing.
  EXPECT_EQ(listing(t.parser.infix()), c.tokens_kept);
}

// The text in a message shows where a token ended. In "1.0E3" the number run stops at E, and in
// "2PI" it takes the P and stops at I. With P among the names, "PI" is read as the variable P
// followed by a stray I. "SQRTX(" has more than four characters before the parenthesis, so only S
// is taken as the function and the missing "(" is reported.
INSTANTIATE_TEST_SUITE_P(
    Examples, TokenizeFails,
    ::testing::Values(
        FailureCase{"Y=1.0E3", "abc", "Missing operator or ')' after number: 1.0", "1.0:1"},
        FailureCase{"Y=2a", "abc", "Missing operator or ')' after number: 2", "2:1"},
        FailureCase{"Y=2PI", "abc", "Missing operator or ')' after number: 2P", "2P:1"},
        FailureCase{"Y=PI(a)", "abc", "Missing operator or ')' after number: PI", "PI:1"},
        FailureCase{"Y=a2", "abc", "Missing operator or ')' after variable: a", "a:2"},
        FailureCase{"Y=a(b)", "abc", "Missing operator or ')' after variable: a", "a:2"},
        FailureCase{"Y=b+2a", "abc", "Missing operator or ')' after number: 2", "b:2 +:3 2:1"},
        FailureCase{"Y=a&b", "abc", "Missing operator or ')' after variable: a", "a:2"},
        FailureCase{"Y=PI", "aP", "Missing operator or ')' after variable: P", "P:2"},
        FailureCase{"Y=SQRTX(a)", "abc", "Missing '(' after function: S", "S:4"},
        FailureCase{"Y=S", "abc", "Missing '(' after function: S", "S:4"},
        FailureCase{"Y=a+S+b", "abc", "Missing '(' after function: S", "a:2 +:3 S:4"},
        FailureCase{"Y=d", "abc", "Invalid token: 'd'", ""},
        FailureCase{"Y=&", "abc", "Invalid token: '&'", ""},
        FailureCase{"Y=a+p", "abc", "Invalid token: 'p'", "a:2 +:3"},
        FailureCase{"Y=(\ta)", "abc", "Invalid token: '\t'", "(:5"}),
    testing::NamedBy<&FailureCase::equation>{});

TEST(Tokenize, MarksUnaryOperatorsOnlyAfterSuccess) {
  // The failure comes before the marking step, so the "-" after "(" keeps kind 3.
  Tokenized t = clean_and_tokenize("Y=(-a2");
  EXPECT_FALSE(t.ok);
  // Compare "(-a)" among the successful cases, where the same "-" ends up with kind 7.
  EXPECT_EQ(listing(t.parser.infix()), "(:5 -:3 a:2");
}

TEST(Tokenize, AcceptsExactly128Tokens) {
  std::string equation = "Y=-a";  // 2 tokens, then 63 times two more
  for (int k = 0; k < 63; ++k) equation += "+a";
  Tokenized t = clean_and_tokenize(equation);
  EXPECT_TRUE(t.ok) << t.errmsg;
  // 2 + 63 * 2 = 128, so the limit itself is still accepted.
  EXPECT_EQ(t.parser.infix().top(), 128);
}

TEST(Tokenize, RefusesA129thToken) {
  // 1 + 64 * 2 = 129. The last "+" is token 128 and the final a is the one refused.
  std::string equation = "Y=a";  // 1 token, then 64 times two more
  for (int k = 0; k < 64; ++k) equation += "+a";
  Tokenized t = clean_and_tokenize(equation);
  EXPECT_FALSE(t.ok);
  EXPECT_EQ(t.errmsg, "Equation has more than 128 tokens");
  // The list stays full after the refusal: the 128 tokens already stored are kept.
  EXPECT_EQ(t.parser.infix().top(), 128);
}

TEST(Tokenize, RefusesANumberOfMoreThan48Characters) {
  const std::string digits48(48, '7');
  Tokenized fits = clean_and_tokenize("Y=" + digits48 + "+a");
  EXPECT_TRUE(fits.ok) << fits.errmsg;
  EXPECT_EQ(listing(fits.parser.infix()), digits48 + ":1 +:3 a:2");

  // The 49th digit is a 9 after 48 sevens, so the expected texts show which digits remain: the
  // first 48, without the 9.
  Tokenized too_long = clean_and_tokenize("Y=a+" + digits48 + "9");
  EXPECT_FALSE(too_long.ok);
  EXPECT_EQ(too_long.errmsg, "Number longer than 48 characters: " + digits48);
  // The shortened number is still stored as a token of kind 1, although tokenizing failed.
  EXPECT_EQ(listing(too_long.parser.infix()), "a:2 +:3 " + digits48 + ":1");
}

}  // namespace
}  // namespace rivo
