// The profile block's lines. The numbers are written as the final parameter lines write them
// (E12.6), so that the two kinds of limits read side by side.
#include "batch/profile_report.hpp"

#include <algorithm>
#include <cstddef>

#include "util/layout.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The final parameter lines' E12.6.
[[nodiscard]] std::string number_text(double v) { return e_text(v, 12, 6); }

// Shortens one side to fit inside the brackets of the limits line: the limit itself when the side
// is closed, else a phrase. A search that ran to a bound or through all its steps reads as not
// bounded by the data; the other open ends read "not found". print_profile gives the detail later
// through open_reason.
[[nodiscard]] std::string side_text(const ProfileSide& side) {
  if (!side.open()) return number_text(side.value);
  switch (side.end) {
    case ProfileEnd::bound:
    case ProfileEnd::beyond_search:
      return std::string(not_bounded_text);
    default:
      return "not found";
  }
}

// Why one side is open, completing "<name> (P<k>) <lower|upper> limit: ".
[[nodiscard]] std::string open_reason(const ProfileSide& side, std::string_view which,
                                      std::string_view name) {
  // What side.value means depends on the end: the bound reached, the farthest point tried, or the
  // value the parameter was held at in the refit that failed. The last three ends give an empty
  // reason; print_profile returns before asking when there are no degrees of freedom or the fit
  // was not at its optimum.
  switch (side.end) {
    case ProfileEnd::bound:
      return std::string(not_bounded_text) +
             ": the sum of squares stays below the threshold up to the " + std::string(which) +
             " bound " + number_text(side.value);
    case ProfileEnd::beyond_search:
      return std::string(not_bounded_text) + ": the sum of squares is still below the " +
             "threshold at " + number_text(side.value) + ", " + std::to_string(profile_steps) +
             " doubling steps out";
    case ProfileEnd::refit_failed:
      return "not found: the refit with " + std::string(name) + " held at " +
             number_text(side.value) + " gave no sum of squares";
    case ProfileEnd::refit_not_at_optimum:
      return "not found: the refit with " + std::string(name) + " held at " +
             number_text(side.value) + " did not reach its optimum (" +
             std::string(verdict_words(side.refit)) + ")";
    case ProfileEnd::held:
      return "not found: the parameter is held";
    case ProfileEnd::no_degrees_of_freedom:
    case ProfileEnd::fit_not_at_optimum:
    case ProfileEnd::found:
      break;
  }
  return "";
}

}  // namespace

// Only a fit at its optimum goes on to profile_limits, since the threshold is measured from its
// sum of squares. Otherwise unsearched_limits supplies the marked sides that profile_searched
// recognises later.
ProfileLimits profile_of(const FitRun& run, const Judgement& judgement) {
  if (!judgement.verdict.optimum()) return unsearched_limits(run.problem, run.scale);
  const Uncertainty& u = run.uncertainty;
  // After an aborted inversion the standard errors are fill values: the steps start without.
  const std::span<const double> se = u.aborted ? std::span<const double>() : u.se;
  return profile_limits(run.problem, run.scale, se);
}

// One lower side marked fit_not_at_optimum is enough to call the whole profile unsearched; the
// upper sides are not looked at. Limits without parameters count as searched.
bool profile_searched(const ProfileLimits& limits) {
  return std::none_of(
      limits.parameters.begin(), limits.parameters.end(),
      [](const ProfileInterval& p) { return p.lower.end == ProfileEnd::fit_not_at_optimum; });
}

std::string unsearched_reason(const Judgement& judgement) {
  return "the fit did not reach its optimum (" +
         std::string(verdict_words(judgement.verdict.kind)) + ")";
}

// There is no default case, so a compiler can warn when a new ProfileEnd lacks a name here; until
// it has one, the result is empty.
std::string_view profile_end_name(ProfileEnd end) {
  switch (end) {
    case ProfileEnd::found:
      return "found";
    case ProfileEnd::bound:
      return "bound";
    case ProfileEnd::beyond_search:
      return "beyond_search";
    case ProfileEnd::refit_failed:
      return "refit_failed";
    case ProfileEnd::refit_not_at_optimum:
      return "refit_not_at_optimum";
    case ProfileEnd::no_degrees_of_freedom:
      return "no_degrees_of_freedom";
    case ProfileEnd::held:
      return "held";
    case ProfileEnd::fit_not_at_optimum:
      return "fit_not_at_optimum";
  }
  return "";
}

void print_profile(std::ostream& out, std::string_view title, const std::vector<std::string>& names,
                   const FitRun& run, const Judgement& judgement, const ProfileLimits& limits) {
  const FitProblem& p = run.problem;
  const auto np = static_cast<std::size_t>(p.layout.np);
  out << '\n' << ' ' << title << " (the others refitted with each parameter held):\n";
  // Tested first, so a fit that has no degrees of freedom and also missed its optimum gets this
  // line. The heading below, which shows F/dof, then needs no guard against a zero dof.
  if (limits.dof <= 0) {
    out << "   " << withheld_text(Withheld::no_degrees_of_freedom) << ": " << p.ndata << " points, "
        << p.bounds.unmasked << " free parameters\n";
    return;
  }
  if (!profile_searched(limits)) {
    out << "   not computed: " << unsearched_reason(judgement) << '\n';
    return;
  }
  // format_f pads to 12 characters; the leading blanks go because the figure stands inside a
  // sentence.
  std::string f = format_f(limits.f, 12, 6);
  f.erase(0, f.find_first_not_of(' '));
  // The threshold is printed as profile_limits left it, with the figures it comes from. For
  // example, SSR 10, F 4 and dof 20 give 10 x (1 + 4/20) = 12.
  out << "   the " << (p.weighted() ? "weighted " : "")
      << "sum of squares at the limits: " << number_text(limits.threshold)
      << " = SSR x (1 + F/dof); SSR " << number_text(limits.ssr) << ", F(0.95; 1, " << limits.dof
      << ") " << f << ", dof " << limits.dof << '\n';

  // Labels carry the parameter's number as well as its name, as in "Km (P2)"; a parameter without
  // a name becomes "P2 (P2)". All are built before printing so that the widest sets the column.
  std::vector<std::string> labels;
  std::size_t width = 0;
  for (std::size_t j = 0; j < np; ++j) {
    const std::string name = j < names.size() ? printable(names[j]) : "P" + std::to_string(j + 1);
    labels.push_back(name + " (P" + std::to_string(j + 1) + ")");
    width = std::max(width, labels.back().size());
  }
  const Uncertainty& u = run.uncertainty;
  const auto fixed = [&](std::size_t j) { return p.bounds.pmask[j] == 0; };
  for (std::size_t j = 0; j < np && j < limits.parameters.size(); ++j) {
    if (fixed(j)) {
      out << "   " << padded(labels[j], width) << "  fixed at " << number_text(p.vars[j]) << '\n';
      continue;
    }
    const ProfileInterval& interval = limits.parameters[j];
    // u.ci holds half-widths: a value of 2 with 0.5 prints the limits 1.5 and 2.5. After an
    // aborted inversion, or with no entry for this parameter, there is no interval to show.
    const std::string symmetric = u.aborted || j >= u.ci.size()
                                      ? std::string("none")
                                      : "[" + number_text(p.vars[j] - u.ci[j]) + ", " +
                                            number_text(p.vars[j] + u.ci[j]) + "]";
    out << "   " << padded(labels[j], width) << "  symmetric " << symmetric << "  profile ["
        << side_text(interval.lower) << ", " << side_text(interval.upper) << "]\n";
  }
  // A second pass keeps the limit lines together as a table, with the reasons below it. Fixed
  // parameters are skipped again, as their line already says why they have no limits.
  for (std::size_t j = 0; j < np && j < limits.parameters.size(); ++j) {
    if (fixed(j)) continue;
    // The bare name, without the number in brackets, for use inside the sentence open_reason
    // makes; the label already opens the line.
    const std::string name = j < names.size() ? printable(names[j]) : "P" + std::to_string(j + 1);
    for (const auto& [side, which] : {std::pair{limits.parameters[j].lower, "lower"},
                                      std::pair{limits.parameters[j].upper, "upper"}}) {
      if (!side.open()) continue;
      out << "   " << labels[j] << ' ' << which << " limit " << open_reason(side, which, name)
          << '\n';
    }
  }
}

}  // namespace rivo
