// Cleaning, tokenizing and postfix conversion of an equation, and the parser object's life:
// construction in one call, destruction, and the two token listings.
#include "feq_parser/equation_parser.hpp"

#include <algorithm>
#include <stdexcept>

#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {

namespace {

constexpr auto npos = std::string_view::npos;

[[nodiscard]] bool is_one_of(char c, std::string_view set) { return set.find(c) != npos; }

// What may follow a variable or a number: an operator, ")" or the blank that ends the formula.
[[nodiscard]] bool may_follow_operand(char c) {
  return c == ' ' || c == ')' || is_one_of(c, operators);
}

[[nodiscard]] bool is_number_char(char c) {
  return c == '.' || c == 'p' || c == 'P' || is_one_of(c, numbers);
}

[[nodiscard]] bool text_is(const Token& token, std::string_view text) {
  return trimmed(token.text) == text;
}

}  // namespace

std::int32_t priority(char c) {
  if (is_one_of(c, functions)) return 4;
  if (c == '^') return 3;
  if (c == '*' || c == '/') return 2;
  if (c == '+' || c == '-') return 1;
  return 0;
}

Equationparser::Equationparser(std::string_view equation, std::string_view varnames)
    : equation_(padded(equation, equation_length)),
      nvars_(static_cast<std::int32_t>(varnames.size())),
      varnames_(std::string(varnames)),
      state_(ParserState::started) {}

// <equation> = <lhsname> "=" <right-hand side>; the right-hand side loses every blank.
bool Equationparser::cleanequation(std::string& errmsg) {
  lhsname_ = padded("#noname", lhsname_length);
  const std::size_t equal = equation_.find('=');
  if (equal == std::string::npos) {
    errmsg = padded("No equal sign found in equation string", errmsg_length);
    return false;
  }
  lhsname_ = padded(std::string_view(equation_).substr(0, equal), lhsname_length);
  // Only the blank (code 32) goes; tabs and every other character stay, and the tokenizer refuses
  // them. Closing up the blanks also left-adjusts the text.
  std::string rhs;
  rhs.reserve(formula_length);
  for (const char c : std::string_view(equation_).substr(equal + 1)) {
    if (c != ' ') rhs.push_back(c);
  }
  formula_ = padded(rhs, formula_length);
  return true;
}

// <formula>  = { <token> } ending at the first blank
// <token>    = <variable> | "PI" | "pi" | <number> | <separator> | <function>, tried in this order
// <number>   = ("." | digit) { digit | "." | "p" | "P" }
// <function> = letter of `functions` [ up to three more characters ] "("
// A variable or a number must be followed by an operator, ")" or the end.
bool Equationparser::tokenize(std::string& errmsg) {
  const std::string_view formula = formula_;
  // Every token takes at least one character of the formula, which ends at its first blank.
  const auto length = std::min(formula.find(' '), formula.size());
  infix_.construct_tokenstack(
      token_capacity, static_cast<std::int32_t>(std::min<std::size_t>(length, token_capacity)));
  const std::string_view names = varnames_ ? std::string_view(*varnames_) : std::string_view{};
  const auto at = [formula](std::size_t k) { return k < formula.size() ? formula[k] : ' '; };
  const auto fail = [&errmsg](std::string_view first, std::string_view second = {}) {
    errmsg = padded(std::string(first) + std::string(second), errmsg_length);
    return false;
  };

  std::size_t i = 0;
  while (at(i) != ' ') {
    // The stacks have room for 128 tokens; a longer equation is refused, never overrun.
    if (infix_.top() >= token_capacity) return fail(too_many_tokens_text);
    const char c = at(i);

    if (is_one_of(c, names)) {
      const Token token = Token::make(std::string_view(&c, 1), TokenKind::variable);
      infix_.push_tokenstack(token);
      i += 1;
      if (!may_follow_operand(at(i))) {
        return fail("Missing operator or ')' after variable: ", token.text);
      }
    } else if ((c == 'P' && at(i + 1) == 'I') || (c == 'p' && at(i + 1) == 'i')) {
      const Token token = Token::make(formula.substr(i, 2), TokenKind::number);
      infix_.push_tokenstack(token);
      i += 2;
      if (!may_follow_operand(at(i))) {
        return fail("Missing operator or ')' after number: ", token.text);
      }
    } else if (c == '.' || is_one_of(c, numbers)) {
      std::size_t end = i;
      while (is_number_char(at(end))) ++end;
      const Token token = Token::make(formula.substr(i, end - i), TokenKind::number);
      infix_.push_tokenstack(token);
      // A token holds 48 characters; a longer number would lose digits silently.
      if (end - i > token_text_length) return fail(number_too_long_text, token.text);
      i = end;
      if (!may_follow_operand(at(i))) {
        return fail("Missing operator or ')' after number: ", token.text);
      }
    } else if (is_one_of(c, separators)) {
      const TokenKind kind = c == '('   ? TokenKind::open_paren
                             : c == ')' ? TokenKind::close_paren
                                        : TokenKind::binary_operator;
      infix_.push_tokenstack(Token::make(std::string_view(&c, 1), kind));
      i += 1;
    } else if (is_one_of(c, functions)) {
      std::size_t name_length = 1;
      for (std::size_t k = 1; k <= 4; ++k) {
        if (at(i + k) == '(') {
          name_length = k;
          break;
        }
      }
      const Token token = Token::make(formula.substr(i, name_length), TokenKind::function);
      infix_.push_tokenstack(token);
      i += name_length;
      if (at(i) != '(') return fail("Missing '(' after function: ", token.text);
    } else {
      return fail("Invalid token: '" + std::string(1, c) + "'");
    }
  }

  // A "+" or "-" that opens the equation, and any operator right after "(", has one operand.
  if (infix_.top() >= 1) {
    Token& first = infix_.at(1);
    if (first.kind == TokenKind::binary_operator && (text_is(first, "+") || text_is(first, "-"))) {
      first.kind = TokenKind::unary_operator;
    }
  }
  for (std::int32_t j = 1; j <= infix_.top() - 1; ++j) {
    if (infix_.at(j).kind == TokenKind::open_paren &&
        infix_.at(j + 1).kind == TokenKind::binary_operator) {
      infix_.at(j + 1).kind = TokenKind::unary_operator;
    }
  }
  return true;
}

// Operators leave the stack for an arriving operator of lower priority, or of equal priority
// unless the arriving one is "^": + - * / group from the left, ^ from the right. A function
// stays below its "(" and leaves like an operator of priority 4.
void Equationparser::converttopostfix(std::ostream& log) {
  // Neither list can hold more tokens than the infix list.
  postfix_.construct_tokenstack(token_capacity, infix_.top());
  Tokenstack pending;
  pending.construct_tokenstack(token_capacity, infix_.top());
  Token popped;

  for (const Token& token : infix_.tokens()) {
    switch (token.kind) {
      case TokenKind::number:
      case TokenKind::variable:
        postfix_.push_tokenstack(token);
        break;
      case TokenKind::binary_operator:
      case TokenKind::unary_operator: {
        const std::int32_t mine = priority(token.text[0]);
        const bool right_grouping = text_is(token, "^");
        while (!pending.isempty_tokenstack()) {
          const Token top = pending.toptoken();
          if (text_is(top, "(")) break;
          const std::int32_t theirs = priority(top.text[0]);
          if (!(theirs > mine || (theirs == mine && !right_grouping))) break;
          pending.pop_tokenstack(popped, log);
          postfix_.push_tokenstack(popped);
        }
        pending.push_tokenstack(token);
        break;
      }
      case TokenKind::function:
      case TokenKind::open_paren:
        pending.push_tokenstack(token);
        break;
      case TokenKind::close_paren:
        while (!pending.isempty_tokenstack() && !text_is(pending.toptoken(), "(")) {
          pending.pop_tokenstack(popped, log);
          postfix_.push_tokenstack(popped);
        }
        // Discards the "("; an unmatched ")" only warns.
        pending.pop_tokenstack(popped, log);
        break;
      default:
        break;
    }
  }
  // An unmatched "(" goes out too; evaluation passes over it.
  while (!pending.isempty_tokenstack()) {
    pending.pop_tokenstack(popped, log);
    postfix_.push_tokenstack(popped);
  }
  pending.destruct_tokenstack();

  program_ = compile_postfix(postfix_, varnames_ ? std::string_view(*varnames_) : "");
}

void Equationparser::destruct_equationparser() {
  if (!varnames_) throw std::logic_error("destruct_equationparser on a parser never constructed");
  varnames_.reset();
  formula_.assign(formula_length, ' ');
  equation_.assign(equation_length, ' ');
  infix_.destruct_tokenstack();
  postfix_.destruct_tokenstack();
  program_ = PostfixProgram{};
  state_ = ParserState::emptied;
}

Equationparser construct_equationparser(std::string_view equation, std::string_view varnames,
                                        std::ostream& out) {
  Equationparser parser(equation, varnames);
  std::string errmsg(errmsg_length, ' ');
  if (!parser.cleanequation(errmsg)) {
    write_free(out, {"CleanEquation failed: ", trimmed(errmsg)});
    parser.state_ = ParserState::failed_at_cleaning;
    return parser;
  }
  if (!parser.tokenize(errmsg)) {
    write_free(out, {"Tokenization failed: ", trimmed(errmsg)});
    parser.state_ = ParserState::failed_at_tokenizing;
    return parser;
  }
  parser.converttopostfix(out);
  parser.state_ = ParserState::built;
  return parser;
}

}  // namespace rivo
