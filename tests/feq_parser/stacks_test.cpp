// Tokens and the two bounded stacks: empty pops and peeks, the blank top token, value semantics
// and the storage rules.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "feq_parser/test_only_interface.hpp"
#include "feq_parser/token.hpp"

namespace rivo {
namespace {

// Drives Token, Numberstack and Tokenstack directly, with no parser in between. Tests that watch
// for warnings hand pop and peek a local string stream and compare its whole text, so a missing,
// repeated or extra line shows up. An empty pop or peek is expected as a warning line, while
// misuse of the storage or a push without room is expected as an exception. The warning texts
// below are matched in full, with their leading blank and closing newline.
const std::string pop_number_warning = " WARNING: attempt to pop from empty NumberStack\n";
const std::string peek_number_warning = " WARNING: attempt to peek from empty NumberStack\n";
const std::string pop_token_warning = " WARNING: attempt to pop from empty TokenStack\n";
const std::string peek_token_warning = " WARNING: attempt to peek from empty TokenStack\n";

TEST(Token, MadeTokensAreBlankPaddedTo48) {
  const Token token = Token::make("SQRT", TokenKind::function);
  // "SQRT" has 4 characters, so 44 blanks fill the text to 48. Padding matters to comparisons,
  // since the text is checked at its full width.
  EXPECT_EQ(token.text, "SQRT" + std::string(44, ' '));
  EXPECT_EQ(token.kind, TokenKind::function);
  EXPECT_EQ(Token{}.text, std::string(48, ' '));
  EXPECT_EQ(Token{}.kind, TokenKind::none);
}

TEST(Token, EqualsTokenCopies) {
  Token target = Token::make("a", TokenKind::variable);
  const Token source = Token::make("2.5", TokenKind::number);
  equals_token(target, source);
  EXPECT_EQ(target, source);
}

TEST(Numberstack, PopOnFreshStackWarnsAndYieldsZero) {
  std::ostringstream log;
  Numberstack stack;
  stack.construct_numberstack(128);
  // Starts away from zero, so the check below proves that the empty pop writes 0.0 instead of
  // leaving the variable alone.
  double value = 7.0;
  stack.pop_numberstack(value, log);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(log.str(), pop_number_warning);
  EXPECT_EQ(stack.top(), 0);
  // A failed pop must not move the top below zero. If it did, this push would not bring the count
  // to 1.
  stack.push_numberstack(4.0);
  EXPECT_EQ(stack.top(), 1);
}

TEST(Numberstack, PopsInReverseOrderThenWarns) {
  std::ostringstream log;
  Numberstack stack;
  stack.construct_numberstack(128);
  for (const double v : {1.0, 2.0, 3.0}) stack.push_numberstack(v);
  double value = 0.0;
  for (const double expected : {3.0, 2.0, 1.0}) {
    stack.pop_numberstack(value, log);
    EXPECT_EQ(value, expected);
  }
  // The log is checked before the stack is popped once more, which shows that the three valid pops
  // were silent and that the later warning comes from the fourth alone.
  EXPECT_TRUE(log.str().empty());
  EXPECT_TRUE(stack.isempty_numberstack());
  value = 9.0;
  stack.pop_numberstack(value, log);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(log.str(), pop_number_warning);
}

TEST(Numberstack, PeekLeavesTopAndWarnsWhenEmpty) {
  std::ostringstream log;
  Numberstack stack;
  stack.construct_numberstack(4);
  double value = 5.0;
  stack.peek_numberstack(value, log);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(log.str(), peek_number_warning);
  stack.push_numberstack(8.0);
  stack.peek_numberstack(value, log);
  EXPECT_EQ(value, 8.0);
  EXPECT_EQ(stack.top(), 1);
  // Still the one warning from the first peek: a peek that finds a value adds nothing to the log.
  EXPECT_EQ(log.str(), peek_number_warning);
}

TEST(Tokenstack, EmptyPopAndPeekWarnAndLeaveTheCallersToken) {
  std::ostringstream log;
  Tokenstack stack;
  stack.construct_tokenstack(128);
  // Unlike the number stack, which writes 0.0, an empty token stack leaves the output argument
  // untouched. A non-blank token is used so that overwriting it with a blank one would be noticed.
  const Token mine = Token::make("x", TokenKind::variable);
  Token out = mine;
  stack.pop_tokenstack(out, log);
  EXPECT_EQ(out, mine);
  EXPECT_EQ(log.str(), pop_token_warning);
  stack.peek_tokenstack(out, log);
  EXPECT_EQ(out, mine);
  // The stream keeps the earlier text, so the expected log is both warnings in call order.
  EXPECT_EQ(log.str(), pop_token_warning + peek_token_warning);
  EXPECT_EQ(stack.top(), 0);
}

TEST(Tokenstack, ToptokenOfEmptyStackIsBlankKindZeroAndSilent) {
  Tokenstack stack;
  stack.construct_tokenstack(128);
  // toptoken takes no stream, so a caller learns of an empty stack only from the blank text and
  // the kind none.
  const Token top = stack.toptoken();
  EXPECT_EQ(top.text, std::string(48, ' '));
  EXPECT_EQ(top.kind, TokenKind::none);
  stack.push_tokenstack(Token::make("+", TokenKind::binary_operator));
  EXPECT_EQ(stack.toptoken(), Token::make("+", TokenKind::binary_operator));
}

TEST(Tokenstack, PushPopPeekOrder) {
  std::ostringstream log;
  Tokenstack stack;
  stack.construct_tokenstack(3);
  stack.push_tokenstack(Token::make("a", TokenKind::variable));
  stack.push_tokenstack(Token::make("(", TokenKind::open_paren));
  Token out;
  stack.peek_tokenstack(out, log);
  EXPECT_EQ(out, Token::make("(", TokenKind::open_paren));
  // The count is still 2 after the peek, so the pop that follows must give the same "(" again.
  EXPECT_EQ(stack.top(), 2);
  stack.pop_tokenstack(out, log);
  EXPECT_EQ(out, Token::make("(", TokenKind::open_paren));
  stack.pop_tokenstack(out, log);
  EXPECT_EQ(out, Token::make("a", TokenKind::variable));
  EXPECT_TRUE(stack.isempty_tokenstack());
  EXPECT_TRUE(log.str().empty());
}

TEST(Tokenstack, CopyIsIndependent) {
  std::ostringstream log;
  Tokenstack first;
  first.construct_tokenstack(128);
  first.push_tokenstack(Token::make("a", TokenKind::variable));
  Tokenstack copy = first;
  copy.push_tokenstack(Token::make("b", TokenKind::variable));
  // The push went to the copy alone: shared storage or a shared counter would make this 2. The
  // assertion stops the test here because the next line reads the top token.
  ASSERT_EQ(first.top(), 1);
  EXPECT_EQ(first.toptoken(), Token::make("a", TokenKind::variable));
  EXPECT_EQ(copy.top(), 2);

  // Changing the original leaves the copy alone too, also after the original is released.
  Token out;
  first.pop_tokenstack(out, log);
  first.destruct_tokenstack();
  EXPECT_EQ(copy.top(), 2);
  EXPECT_EQ(copy.toptoken(), Token::make("b", TokenKind::variable));
  EXPECT_TRUE(copy.has_storage());
}

TEST(Numberstack, CopyIsIndependent) {
  Numberstack first;
  first.construct_numberstack(8);
  first.push_numberstack(1.0);
  Numberstack copy = first;
  copy.push_numberstack(2.0);
  EXPECT_EQ(first.top(), 1);
  EXPECT_EQ(copy.top(), 2);
  // Releasing the original before reading the copy shows that the copy owns its values. The pop
  // below must still find 2.0 and log nothing.
  first.destruct_numberstack();
  std::ostringstream log;
  double value = 0.0;
  copy.pop_numberstack(value, log);
  EXPECT_EQ(value, 2.0);
  EXPECT_TRUE(log.str().empty());
}

TEST(Stacks, DestructingTwiceIsHarmless) {
  Tokenstack tokens;
  tokens.construct_tokenstack(128);
  tokens.push_tokenstack(Token::make("a", TokenKind::variable));
  tokens.destruct_tokenstack();
  tokens.destruct_tokenstack();
  // One token was pushed and never popped, so the zero shows that releasing the storage also
  // resets the count.
  EXPECT_EQ(tokens.top(), 0);
  EXPECT_FALSE(tokens.has_storage());

  Numberstack values;
  values.construct_numberstack(128);
  values.push_numberstack(1.0);
  values.destruct_numberstack();
  values.destruct_numberstack();
  EXPECT_EQ(values.top(), 0);
  EXPECT_FALSE(values.has_storage());
}

TEST(Stacks, ConstructingOverExistingStorageIsAProgrammingError) {
  Tokenstack tokens;
  tokens.construct_tokenstack(4);
  // The same capacity is refused as well: what counts is that storage exists, not its size. After
  // a destruct the identical call succeeds.
  EXPECT_THROW(tokens.construct_tokenstack(4), std::logic_error);
  tokens.destruct_tokenstack();
  EXPECT_NO_THROW(tokens.construct_tokenstack(4));

  Numberstack values;
  values.construct_numberstack(0);  // storage with no room is storage all the same
  EXPECT_TRUE(values.has_storage());
  EXPECT_THROW(values.construct_numberstack(4), std::logic_error);
}

TEST(Stacks, PushWithoutRoomIsRefused) {
  Tokenstack tokens;
  // std::length_error derives from std::logic_error, so this check accepts either type. The checks
  // for length_error on constructed stacks are the narrower ones.
  EXPECT_THROW(tokens.push_tokenstack(Token{}), std::logic_error);  // never constructed
  tokens.construct_tokenstack(2);
  tokens.push_tokenstack(Token{});
  tokens.push_tokenstack(Token{});
  EXPECT_THROW(tokens.push_tokenstack(Token{}), std::length_error);
  // The refused push leaves the count at the capacity.
  EXPECT_EQ(tokens.top(), 2);

  Numberstack values;
  // A negative capacity is taken as 0. The stack then counts as constructed but full, hence
  // length_error on the first push.
  values.construct_numberstack(-3);
  EXPECT_EQ(values.capacity(), 0);
  EXPECT_THROW(values.push_numberstack(1.0), std::length_error);
  EXPECT_EQ(values.top(), 0);
}

// Room made for fewer tokens than the capacity bounds nothing: the capacity alone does.
TEST(Stacks, ExpectedRoomGrowsUpToTheCapacity) {
  // Covers a negative, a zero, a smaller, an equal and a larger expected room against the capacity
  // of 3.
  for (const std::int32_t expected : {-1, 0, 1, 3, 9}) {
    Tokenstack tokens;
    tokens.construct_tokenstack(3, expected);
    EXPECT_EQ(tokens.capacity(), 3) << expected;
    for (const char* text : {"A", "B", "C"}) {
      tokens.push_tokenstack(Token::make(text, TokenKind::variable));
    }
    EXPECT_THROW(tokens.push_tokenstack(Token{}), std::length_error) << expected;
    ASSERT_EQ(tokens.top(), 3) << expected;
    // Positions count from 1 at the bottom: after A, B and C, at(1) is A and at(3) is C. Reading
    // both ends shows that growing the storage kept the earlier tokens.
    EXPECT_EQ(tokens.at(1), Token::make("A", TokenKind::variable)) << expected;
    EXPECT_EQ(tokens.at(3), Token::make("C", TokenKind::variable)) << expected;
  }
}

}  // namespace
}  // namespace rivo
