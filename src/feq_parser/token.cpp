// Tokens and the two bounded stacks of the expression parser.
#include "feq_parser/token.hpp"

#include <algorithm>
#include <stdexcept>

#include "feq_parser/test_only_interface.hpp"
#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {

// Makes fixed-width tokens and implements two stacks on vectors, where the vector's size is the
// top, so no separate counter can drift from the entries. Construct must come before the first
// push, and destruct before the next construct; two shared helpers check this and throw before the
// stack is changed. Empty pops and peeks only write a line to the log, after which the token stack
// leaves the caller's variable alone and the number stack sets it to 0.0.
Token Token::make(std::string_view text, TokenKind kind) {
  return Token{padded(text, token_text_length), kind};
}

namespace {

// Storage rules shared by both stacks.
void require_no_storage(bool has_storage, const char* what) {
  if (has_storage) {
    throw std::logic_error(std::string(what) + " constructed over existing storage");
  }
}

void require_room(bool has_storage, std::size_t size, std::int32_t capacity, const char* what) {
  // Tested before the size: a stack without storage has capacity 0, so the next test would report
  // it as full instead.
  if (!has_storage) throw std::logic_error(std::string("push onto a ") + what + " without storage");
  // The cast relies on the construct functions never storing a negative capacity. With capacity 2,
  // pushes at sizes 0 and 1 pass and the one at size 2 throws.
  if (size >= static_cast<std::size_t>(capacity)) {
    throw std::length_error(std::string("push onto a full ") + what);
  }
}

}  // namespace

// --- Tokenstack ---

void Tokenstack::destruct_tokenstack() {
  items_ = {};  // releases the reserved room too
  capacity_ = 0;
  has_storage_ = false;
}

bool Tokenstack::isempty_tokenstack() const { return items_.empty(); }

void Tokenstack::pop_tokenstack(Token& out, std::ostream& log) {
  if (items_.empty()) {
    write_free(log, {warn_pop_tokenstack});
    return;
  }
  out = std::move(items_.back());
  items_.pop_back();
}

void Tokenstack::peek_tokenstack(Token& out, std::ostream& log) const {
  if (items_.empty()) {
    write_free(log, {warn_peek_tokenstack});
    return;
  }
  out = items_.back();
}

Token Tokenstack::toptoken() const { return items_.empty() ? Token{} : items_.back(); }

void Tokenstack::push_tokenstack(const Token& token) {
  require_room(has_storage_, items_.size(), capacity_, "TokenStack");
  items_.push_back(token);
}

void Tokenstack::construct_tokenstack(std::int32_t capacity) {
  construct_tokenstack(capacity, capacity);
}

void Tokenstack::construct_tokenstack(std::int32_t capacity, std::int32_t expected) {
  require_no_storage(has_storage_, "TokenStack");
  capacity_ = capacity > 0 ? capacity : 0;
  items_.clear();
  // The clamp needs 0 <= capacity_, which the line above ensures. With capacity 128, an expected 5
  // reserves 5 and an expected 200 reserves 128. Pushes beyond the reserve may move the entries,
  // so references from at() and tokens() do not survive them.
  items_.reserve(static_cast<std::size_t>(std::clamp(expected, 0, capacity_)));
  has_storage_ = true;
}

const Token& Tokenstack::at(std::int32_t k) const {
  // Entry 1 is items_[0]. For k = 0 the cast turns -1 into a huge index, so the vector's own check
  // throws std::out_of_range.
  return items_.at(static_cast<std::size_t>(k - 1));
}

Token& Tokenstack::at(std::int32_t k) { return items_.at(static_cast<std::size_t>(k - 1)); }

// --- Numberstack (test_only_interface.hpp) ---

void Numberstack::destruct_numberstack() {
  items_ = {};
  capacity_ = 0;
  has_storage_ = false;
}

void Numberstack::peek_numberstack(double& out, std::ostream& log) const {
  if (items_.empty()) {
    write_free(log, {warn_peek_numberstack});
    out = 0.0;
    return;
  }
  out = items_.back();
}

void Numberstack::push_numberstack(double value) {
  require_room(has_storage_, items_.size(), capacity_, "NumberStack");
  items_.push_back(value);
}

void Numberstack::pop_numberstack(double& out, std::ostream& log) {
  if (items_.empty()) {
    write_free(log, {warn_pop_numberstack});
    out = 0.0;
    return;
  }
  out = items_.back();
  items_.pop_back();
}

bool Numberstack::isempty_numberstack() const { return items_.empty(); }

void Numberstack::construct_numberstack(std::int32_t capacity) {
  require_no_storage(has_storage_, "NumberStack");
  capacity_ = capacity > 0 ? capacity : 0;
  items_.clear();
  items_.reserve(static_cast<std::size_t>(capacity_));
  has_storage_ = true;
}

}  // namespace rivo
