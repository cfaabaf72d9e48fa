// The batch tool's profile-likelihood block (--profile): the limits of every parameter of a fit
// beside its symmetric limits, each open side with the reason it is open.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/fit_verdict.hpp"
#include "driver/fit_run.hpp"
#include "reports/profile.hpp"

namespace rivo {

// The text of a side that has no limit: its value is bounded by nothing the data say.
inline constexpr std::string_view not_bounded_text = "not bounded by the data";

// The profile limits of a fit run, computed as the fit ran: in its units, with its bounds. A fit
// whose verdict is not at_optimum has a sum of squares the limits cannot be measured from: its
// sides are fit_not_at_optimum, unsearched.
[[nodiscard]] ProfileLimits profile_of(const FitRun& run, const Judgement& judgement);

// Whether a profile was searched: false when the fit was not at its optimum.
[[nodiscard]] bool profile_searched(const ProfileLimits& limits);

// Why a profile was not searched, as the text and the JSON give it ("the fit did not reach its
// optimum (undetermined)").
[[nodiscard]] std::string unsearched_reason(const Judgement& judgement);

// The machine-readable name of how a side's search ended ("found", "bound", ...).
[[nodiscard]] std::string_view profile_end_name(ProfileEnd end);

// The block: a heading naming the threshold, then one line per parameter with its symmetric
// and profile limits, then one line per open side saying why. `title` opens the heading.
// A profile that was not searched gets one line with the reason instead.
void print_profile(std::ostream& out, std::string_view title, const std::vector<std::string>& names,
                   const FitRun& run, const Judgement& judgement, const ProfileLimits& limits);

}  // namespace rivo
