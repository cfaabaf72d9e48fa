// Each kind is one row of the table; nothing else switches over the kinds.
#include "batch/trust_flag.hpp"

#include <array>
#include <cstddef>

#include "batch/outcome.hpp"

namespace rivo {
namespace {

using Kind = TrustFlag::Kind;

// In the order of the enumeration.
constexpr std::array<TrustKindFacts, 9> trust_kinds{{
    {Kind::at_bound, "at_bound", "at bound: standard error not meaningful", "at {bound} bound",
     "value", false},
    {Kind::bound_in_interval, "bound_in_interval", "a bound lies inside the 95% interval",
     "{bound} bound in 95% interval", "bound_value", false},
    {Kind::ill_determined, "ill_determined", "ill-determined", "ill-determined", "correlation",
     false},
    {Kind::inverted_bounds, "inverted_bounds", "lower bound above upper bound", "bounds swapped",
     "", false},
    {Kind::start_outside_bounds, "start_outside_bounds", "start value outside its bounds",
     "start outside bounds", "start", false},
    {Kind::not_at_optimum, "not_at_optimum", "not at the optimum: the first-order test fails",
     "not at optimum", "optimality", false},
    {Kind::inversion_abort, "matrix_inversion_abort",
     "matrix inversion aborted: standard errors and limits are not available",
     "matrix inversion aborted", "", false},
    {Kind::no_degrees_of_freedom, "no_degrees_of_freedom",
     "no degrees of freedom: no more points than free parameters, so the standard errors and "
     "limits are not meaningful",
     "no degrees of freedom", "dof", true},
    {Kind::se_floor, "se_floor", "standard errors inflated by the method's floor",
     "standard errors inflated by the floor", "change", false},
}};

// Row i must describe the kind whose number is i, because trust_kind_facts finds a row by that
// number alone. A row put in the wrong place stops the build here instead of giving one kind
// another kind's texts.
static_assert([] {
  for (std::size_t i = 0; i < trust_kinds.size(); ++i) {
    if (static_cast<std::size_t>(trust_kinds[i].kind) != i) return false;
  }
  return true;
}());

// Must match the mark in the table's summary texts letter for letter, or trust_flag_summary would
// print the mark itself.
constexpr std::string_view bound_mark = "{bound}";

}  // namespace

const TrustKindFacts& trust_kind_facts(TrustFlag::Kind kind) {
  // The enumerator's number is the row's index, which the assertion above checks for the rows of
  // the table.
  return trust_kinds.at(static_cast<std::size_t>(kind));
}

std::string_view trust_kind_name(TrustFlag::Kind kind) { return trust_kind_facts(kind).name; }

std::string TrustFlag::message() const { return std::string(trust_kind_facts(kind).message); }

// Builds the text from left to right: the names joined with ", ", a space, then the kind's summary
// with the bound's side put in.
std::string trust_flag_summary(const TrustFlag& flag, const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t k = 0; k < flag.parameters.size(); ++k) {
    text += (k == 0 ? "" : ", ") + parameter_name(names, flag.parameters[k]);
  }
  // The space only separates names from the summary; a flag without parameters starts directly
  // with it, as in "not at optimum".
  if (!text.empty()) text += ' ';
  const std::string_view summary = trust_kind_facts(flag.kind).summary;
  const std::size_t mark = summary.find(bound_mark);
  // A summary without the mark is added as it stands, and flag.bound is not used.
  if (mark == std::string_view::npos) return text += summary;
  // For "at {bound} bound" the mark is at 3 and 7 characters long: "at " is added, then the side,
  // then the rest from 10, " bound". With Km and "lower" this makes "Km at lower bound".
  text += summary.substr(0, mark);
  text += flag.bound;
  text += summary.substr(mark + bound_mark.size());
  return text;
}

}  // namespace rivo
