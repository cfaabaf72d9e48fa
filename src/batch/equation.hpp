// A model equation of the user's own (`--equation`): its counts read from the names it uses, and
// a trial build through the fit's own model function, so that a text the parser cannot take is
// refused with the parser's message before any data are read or fitted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivo {

// The name fit reports and documents give an equation of the user's own.
inline constexpr std::string_view user_equation_name = "USER-DEFINED EQUATION";

struct EquationModel {
  std::string text;  // as given
  int np = 0;        // the highest parameter number used, P1 ... P10
  int nx = 0;        // the highest X column used, at least 1
  int nc = 0;        // the highest constant used, C1 ... C3 (0 when none)
};

struct EquationCheck {
  bool ok = false;
  EquationModel model;
  std::string error;  // why the equation is refused
};

// Names are P1 ... P10, X1 ... X3 and C1 ... C3 (case does not matter; blanks and control
// characters are dropped first, and the model's text is the equation without them). Refused: a
// name beyond those, a parameter number that is skipped (it would not change the fit), a text of
// more than 512 characters without its blanks (never cut to fit), and any text on which
// building or evaluating the parser prints a line: the parser's failure is the message, its
// stacks' warnings (an operand missing, a ')' never opened) and a number it cannot read are
// told in the equation's terms.
[[nodiscard]] EquationCheck check_equation(std::string_view text);

// A short guide to writing an equation, for the refusal and the help text.
[[nodiscard]] std::string equation_syntax();

// "Km,Vmax,Ki" split at commas, each name trimmed; nothing for an empty text.
[[nodiscard]] std::vector<std::string> split_list(std::string_view text);

}  // namespace rivo
