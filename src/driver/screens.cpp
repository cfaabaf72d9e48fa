// Start-up screens. The compatibility line's dash is the single byte 0x97 (the em dash of the
// Windows-1252 code page), written as that byte whatever the terminal's encoding.
#include "driver/screens.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include "data_input/help_screens.hpp"
#include "util/layout.hpp"
#include "util/platform.hpp"

namespace rivo {
namespace {

// The text goes out in two calls because the disclaimer, which has its own writer, belongs between
// the ownership line and the web line.
void banner(std::ostream& out) {
  write_program_title(out);
  write_free_lines(out, {"", "Curve-fits enzyme kinetic models to (X,Y) data by minimising the",
                         "residual sum-of-squares using Marquardt-Levenberg optimization.", "",
                         ownership_line, ""});
  write_disclaimer(out);
  write_free_lines(out, {"", web_line, ""});
}

void model_list(std::ostream& out) {
  write_free(out, {"Model number is added to first line of data file."});
  write_model_forms(out);
}

void parser_summary(std::ostream& out) {
  // This key is plain text, not derived from the parser, so a change to the parser's one-letter
  // codes has to be repeated here by hand.
  write_free_lines(
      out,
      {"Mathematical Function Expression Parser", std::string(40, '='), "Supports: +, -, *, /, ^",
       "Supports: \"V\"=ln(), \"W\"=log(), \"U\"=exp(), \"Q\"=tan(), \"P\"=sin(), \"O\"=cos()",
       "Supports: \"R\"=tanh(), \"Y\"=asin(), \"X\"=acos(), \"Z\"=atan(), \"S\"=sqrt()",
       "Supports: P1, P2,..., P8 --> Model parameter variables",
       "Supports: X1, X2, X3     --> Independent X variables",
       "Supports: C1, C2, C3     --> Constant values: 1, 2, 3", ""});
}

}  // namespace

int check_system_bitwidth(std::ostream& out) {
  // The layouts are static, so they are built on the first call and then reused. A slash ends a
  // line: the first rule has a blank line above it, the last one below.
  static const Layout first_rule("/,A");
  static const Layout text_line("A");
  static const Layout width_line("A,I0,A");
  static const Layout last_rule("A,/");
  // The parentheses matter: braces would make the two-character string "<=" from code 60 and '='.
  const std::string rule(60, '=');
  write_layout(out, first_rule, {rule});
  write_layout(out, text_line, {"  SYSTEM COMPATIBILITY CHECK \x97 PASSED"});
  write_layout(out, text_line, {rule});
  // I0 prints the number without padding, so a width of 64 reads "64 bits".
  write_layout(out, width_line,
               {"  Detected bit width : ", std::int32_t{platform::bit_width}, " bits"});
  write_layout(out, text_line, {"  Your system meets the minimum 64-bit Windows requirement."});
  write_layout(out, last_rule, {rule});
  return 1;
}

void startup_screens(Console& con) {
  banner(con.out);
  // Pausing here leaves the banner on view before the two lists follow without a break.
  pause_after_flush(con, 5);
  model_list(con.out);
  parser_summary(con.out);
}

}  // namespace rivo
