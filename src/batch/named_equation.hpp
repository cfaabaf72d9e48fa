// An equation written as a biochemist writes it, "v = Vmax*S/(Km + S)", rewritten into the P/X
// form the parser reads ("Y = P1*X1/(P2 + X1)"), so that its evaluation is the catalogue's. The
// left side names Y; the names given to --x1 ... --x3 are the X columns; every other name that is
// not a function or PI is a parameter, numbered in the order of first appearance. Numbers may
// have an exponent ("5e-9", "1.2E+3"): they are written out in digits, which read as exactly the
// same double.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivo {

struct NamedEquation {
  bool ok = false;
  bool rewritten = false;               // the text used names or exponents
  std::string text;                     // in the P/X form (the text itself when not rewritten)
  std::vector<std::string> parameters;  // the names of P1, P2, ... (with names only)
  std::string y_name;                   // the left side's name
  std::string error;                    // why the text cannot be rewritten
};

// `x_names` are the names of X1, X2, X3 (an empty one names none).
[[nodiscard]] NamedEquation rewrite_named_equation(std::string_view text,
                                                   const std::vector<std::string>& x_names);

// The columns a named equation takes from tables when --x1 ... --x3 name none: the names of the
// equation (as rewrite_named_equation would take them for parameters) that head a column of
// every one of `headers` (one list of names per table), in order of first appearance, as X1, X2,
// X3; and the left side's name as Y when it heads a column of each. Nothing for an equation
// without names, or when more than three names qualify.
// A name that heads a column of some tables but not of all would be a column in one and a
// parameter in another: refused (`error`).
struct EquationColumns {
  std::vector<std::string> x;
  std::string y;      // empty: not a column
  std::string error;  // why the names cannot be taken so
};
[[nodiscard]] EquationColumns equation_columns(
    std::string_view equation, const std::vector<std::vector<std::string>>& headers);

// A number with an exponent written out in digits ("5e-9" "0.000000005", "1.2E+3" "1200");
// other numbers as they are. Nothing for a text that is no number.
[[nodiscard]] std::string digits_of_number(std::string_view number);

}  // namespace rivo
