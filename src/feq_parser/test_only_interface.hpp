// Parser functions the program itself never calls: kept for the tests, which check each one.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "feq_parser/equation_parser.hpp"
#include "feq_parser/token.hpp"

namespace rivo {

// `target` becomes a copy of `source` (token assignment).
void equals_token(Token& target, const Token& source);

// The function of a token text's code applied to x (0.0 for a text that is no code).
[[nodiscard]] double f_of_x(std::string_view text, double x);

// One free-layout line "f=" followed by the parser's infix (postfix) token texts.
void print_infixtokens(const Equationparser& parser, std::ostream& out);
void print_postfixtokens(const Equationparser& parser, std::ostream& out);

// evaluate_real64 under its second name.
[[nodiscard]] double evaluate_real32(const Equationparser& parser, std::span<const double> vals,
                                     std::ostream& log);

// A bounded stack of doubles, with the same rules as Tokenstack; an empty pop or peek yields 0.0.
class Numberstack {
 public:
  // Operations in the order of the type's operation table.
  void destruct_numberstack();
  void peek_numberstack(double& out, std::ostream& log) const;
  void push_numberstack(double value);
  void pop_numberstack(double& out, std::ostream& log);
  [[nodiscard]] bool isempty_numberstack() const;
  void construct_numberstack(std::int32_t capacity);

  [[nodiscard]] std::int32_t top() const { return static_cast<std::int32_t>(items_.size()); }
  [[nodiscard]] bool has_storage() const { return has_storage_; }
  [[nodiscard]] std::int32_t capacity() const { return capacity_; }
  [[nodiscard]] std::span<const double> values() const { return items_; }

 private:
  std::vector<double> items_;
  std::int32_t capacity_ = 0;
  bool has_storage_ = false;
};

}  // namespace rivo
