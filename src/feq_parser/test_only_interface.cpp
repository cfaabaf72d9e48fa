// The parser functions that only the tests call.
#include "feq_parser/test_only_interface.hpp"

#include <string>

#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {

void equals_token(Token& target, const Token& source) { target = source; }

double f_of_x(std::string_view text, double x) {
  return apply_function(function_code(trimmed(text)), x);
}

namespace {

// "f=" and the token texts without separators, as one free-layout line of at most 1024 + 1.
void print_tokens(const Tokenstack& list, std::ostream& out) {
  constexpr std::size_t line_length = 1024;
  std::string line = "f=";
  for (const Token& token : list.tokens()) {
    line.resize(static_cast<std::size_t>(s_len_trim(line)));
    line += token.text;
    if (line.size() > line_length) line.resize(line_length);
  }
  write_free(out, {trimmed(line)});
}

}  // namespace

void print_infixtokens(const Equationparser& parser, std::ostream& out) {
  print_tokens(parser.infix(), out);
}

void print_postfixtokens(const Equationparser& parser, std::ostream& out) {
  print_tokens(parser.postfix(), out);
}

double evaluate_real32(const Equationparser& parser, std::span<const double> vals,
                       std::ostream& log) {
  return parser.evaluate_real64(vals, log);
}

}  // namespace rivo
