// The units of the parameters of an equation of the user's own, inferred from its postfix
// program: each parameter's unit as rational exponents over the units of X1, X2, X3 and Y. Sums,
// differences and both sides of the equation equate units; products and quotients add and
// subtract them; a power with a constant exponent scales its base's unit, one with any other
// exponent (P3 in X1^P3) carries its base's unit times that unknown exponent, so that X1^P3 and
// P1^P3 may be added only when P1 has the unit of X1; SQRT is the power 1/2 and ABS keeps its
// argument's unit, the arguments of the other functions and all exponents have no unit; numbers and
// the constants C1, C2, C3 are pure numbers. The units a user gives
// (`--units P1=X1,P2=Y`) join the equations. Nothing here rescales or prints.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feq_parser/postfix_program.hpp"
#include "fitting/fit_problem.hpp"

namespace rivo {

inline constexpr std::array<std::string_view, 4> base_unit_names{"X1", "X2", "X3", "Y"};

enum class UnitsOutcome { decided, undecided, inconsistent };

struct EquationUnits {
  UnitsOutcome outcome = UnitsOutcome::undecided;
  std::vector<UnitPowers> parameters;  // np units when decided
  std::string reason;                  // why not, when not decided
};

// The units of the program's parameters: `np` parameters, `nx` X columns, then constants, as the
// parser's values are laid out; `given` holds a unit for the parameters the user named (nullopt
// for the others, or empty).
[[nodiscard]] EquationUnits infer_units(const PostfixProgram& program, int np, int nx,
                                        const std::vector<std::optional<UnitPowers>>& given);

// The same for the equation of a problem (its `equation`), built through the parser as the
// fit's model function builds it, with the problem's given units.
[[nodiscard]] EquationUnits infer_units(const FitProblem& problem);

// "P1=X1,P2=Y/X1,P3=1": a unit per parameter named, a product of X1, X2, X3, Y, each with an
// optional integer power ("X1^2", "X1^-1"), "/" dividing, "1" for none. Nothing, with `error`
// set, when the text is not such a list or names a parameter beyond np.
[[nodiscard]] std::optional<std::vector<std::optional<UnitPowers>>> parse_units(
    std::string_view text, int np, std::string& error);

// "X1", "Y/X1", "X1^2*Y", "1": a unit as the JSON and the messages write it.
[[nodiscard]] std::string unit_text(const UnitPowers& unit);

}  // namespace rivo
