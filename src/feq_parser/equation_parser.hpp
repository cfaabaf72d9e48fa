// The parser object: an equation text [name = right-hand side] cleaned, cut into tokens, put in
// postfix order once, and then evaluated for any number of variable value sets. Variables are the
// single characters the owner names; functions are single code letters; numbers are digits and
// points only. A bad equation is never an exception: construction prints one failure line and
// the parser then evaluates to 0.0.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "feq_parser/functions.hpp"
#include "feq_parser/postfix_program.hpp"
#include "feq_parser/token.hpp"

namespace rivo {

inline constexpr std::string_view separators = "+-*/()^";
inline constexpr std::string_view operators = "+-*/^";
inline constexpr std::string_view numbers = "0123456789";

inline constexpr std::size_t equation_length = 1024;
inline constexpr std::size_t formula_length = 1024;
inline constexpr std::size_t lhsname_length = 12;
inline constexpr std::size_t errmsg_length = 256;
// Every stack of the parser holds this many entries, so an equation has at most this many tokens.
inline constexpr std::int32_t token_capacity = 128;

inline constexpr double pi_value = 3.141592653589793;

// Failure texts of our own for equations beyond the parser's room.
inline constexpr std::string_view too_many_tokens_text = "Equation has more than 128 tokens";
inline constexpr std::string_view number_too_long_text = "Number longer than 48 characters: ";

enum class ParserState {
  never_constructed,     // a default record: no name storage
  started,               // a record made from a text, not yet cleaned (construction's step 2)
  built,                 // all steps successful: evaluates the equation
  failed_at_cleaning,    // evaluates to 0.0, silently
  failed_at_tokenizing,  // evaluates to 0.0, silently
  emptied,               // destructed: evaluates to 0.0, silently
};

// Priority of an operator or function by its first character: function letters 4, "^" 3,
// "*" "/" 2, "+" "-" 1, anything else 0.
[[nodiscard]] std::int32_t priority(char c);

class Equationparser {
 public:
  // A record without name storage; destructing it is a programming error.
  Equationparser() = default;
  // A new record: the names copied, `equation` blank-padded or cut to 1024 characters, no token
  // storage, `lhsname` and `formula` blank.
  Equationparser(std::string_view equation, std::string_view varnames);

  // Operations in the order of the object's operation table.

  // Splits off the left-hand side (at most 12 characters) and removes every blank from the right.
  // False with `errmsg` set when there is no "=".
  [[nodiscard]] bool cleanequation(std::string& errmsg);
  // Fills `postfix` (capacity 128) from `infix`; an unmatched ")" warns on `log`.
  void converttopostfix(std::ostream& log);
  // Releases the names and the token storage; blanks `formula` and `equation`. Throws
  // std::logic_error on a record that has no name storage.
  void destruct_equationparser();
  // Cuts `formula` into `infix` (capacity 128). False with `errmsg` set on the first bad token;
  // the tokens taken so far stay.
  [[nodiscard]] bool tokenize(std::string& errmsg);
  // The value of the equation; vals[k - 1] is the value of name k (at least nvars() values).
  // 0.0 without a message when there is no postfix storage. Empty pops warn on `log`; an
  // unreadable number text ends the program (FatalStop, status 2).
  [[nodiscard]] double evaluate_real64(std::span<const double> vals, std::ostream& log) const;

  [[nodiscard]] const std::string& equation() const { return equation_; }
  [[nodiscard]] const std::string& lhsname() const { return lhsname_; }
  [[nodiscard]] const std::string& formula() const { return formula_; }
  [[nodiscard]] std::int32_t nvars() const { return nvars_; }
  [[nodiscard]] const std::optional<std::string>& varnames() const { return varnames_; }
  [[nodiscard]] const Tokenstack& infix() const { return infix_; }
  [[nodiscard]] const Tokenstack& postfix() const { return postfix_; }
  [[nodiscard]] ParserState state() const { return state_; }
  // Whether evaluation takes the unchecked register form (no empty pop can happen and every
  // number text is readable).
  [[nodiscard]] bool has_register_form() const { return program_.has_register_form; }
  // The postfix list resolved for evaluation (the column form is compiled from it).
  [[nodiscard]] const PostfixProgram& program() const { return program_; }

 private:
  friend Equationparser construct_equationparser(std::string_view, std::string_view, std::ostream&);

  std::string equation_ = std::string(equation_length, ' ');
  std::string lhsname_ = std::string(lhsname_length, ' ');
  std::string formula_ = std::string(formula_length, ' ');
  std::int32_t nvars_ = 0;
  std::optional<std::string> varnames_;  // one character per name
  Tokenstack infix_;
  Tokenstack postfix_;
  PostfixProgram program_;  // resolved from postfix_ whenever postfix_ is filled
  ParserState state_ = ParserState::never_constructed;
};

// Cleans, tokenizes and converts `equation` with the names `varnames`. A failed step writes
// " CleanEquation failed: ..." or " Tokenization failed: ..." on `out` and the parser is returned
// as it stands.
[[nodiscard]] Equationparser construct_equationparser(std::string_view equation,
                                                      std::string_view varnames, std::ostream& out);

}  // namespace rivo
