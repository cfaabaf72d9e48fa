// The expression parser's small value types: the Token and the bounded token stack that holds
// token lists and the conversion's operator stack. Stacks own their storage and
// copy it on copy; popping an empty stack warns and goes on, it is never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rivo {

inline constexpr std::size_t token_text_length = 48;

// Codes of Token::kind. Other values can be stored; every consumer ignores them.
enum class TokenKind : std::int32_t {
  none = 0,             // the blank token of an empty stack
  number = 1,           // digits and points, or the pi constant
  variable = 2,         // one of the parser's variable names
  binary_operator = 3,  // + - * / ^
  function = 4,         // a function code letter (or the letters before its "(")
  open_paren = 5,
  close_paren = 6,
  unary_operator = 7,  // an operator at the start or right after "("
};

// The warning lines of an empty pop or peek (written in the free layout).
inline constexpr std::string_view warn_pop_numberstack =
    "WARNING: attempt to pop from empty NumberStack";
inline constexpr std::string_view warn_peek_numberstack =
    "WARNING: attempt to peek from empty NumberStack";
inline constexpr std::string_view warn_pop_tokenstack =
    "WARNING: attempt to pop from empty TokenStack";
inline constexpr std::string_view warn_peek_tokenstack =
    "WARNING: attempt to peek from empty TokenStack";

// One lexical element: its characters blank-padded to 48, and its kind.
struct Token {
  std::string text = std::string(token_text_length, ' ');
  TokenKind kind = TokenKind::none;

  // A token with `text` blank-padded (or cut) to 48 characters.
  [[nodiscard]] static Token make(std::string_view text, TokenKind kind);
  bool operator==(const Token&) const = default;
};

// A bounded stack of tokens. Storage exists only between construct_tokenstack and
// destruct_tokenstack; entries 1 ... top() are valid and top() is the top.
//
// Programming errors throw std::logic_error: constructing over existing storage, and pushing onto
// a stack without storage or beyond its capacity (the parser refuses such equations before).
class Tokenstack {
 public:
  // Operations in the order of the type's operation table.
  void destruct_tokenstack();
  [[nodiscard]] bool isempty_tokenstack() const;
  // On an empty stack: the warning line on `log`, `out` and top() unchanged.
  void pop_tokenstack(Token& out, std::ostream& log);
  void peek_tokenstack(Token& out, std::ostream& log) const;
  // A copy of the top token; the blank token of kind 0, silently, on an empty stack.
  [[nodiscard]] Token toptoken() const;
  void push_tokenstack(const Token& token);
  // Storage for `capacity` tokens (none when capacity <= 0, but the storage exists); top() = 0.
  void construct_tokenstack(std::int32_t capacity);
  // The same with room made at once for only `expected` of them (the tokens an equation can
  // have), the rest as they are pushed: a short equation's stacks take a few hundred bytes.
  void construct_tokenstack(std::int32_t capacity, std::int32_t expected);

  [[nodiscard]] std::int32_t top() const { return static_cast<std::int32_t>(items_.size()); }
  [[nodiscard]] bool has_storage() const { return has_storage_; }
  [[nodiscard]] std::int32_t capacity() const { return capacity_; }
  // Entries 1 ... top(), bottom first.
  [[nodiscard]] std::span<const Token> tokens() const { return items_; }
  // Entry k, 1 <= k <= top().
  [[nodiscard]] const Token& at(std::int32_t k) const;
  [[nodiscard]] Token& at(std::int32_t k);

 private:
  std::vector<Token> items_;  // size() is top
  std::int32_t capacity_ = 0;
  bool has_storage_ = false;
};

}  // namespace rivo
