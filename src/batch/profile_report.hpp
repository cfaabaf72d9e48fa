// The batch tool's profile-likelihood block (--profile): the limits of every parameter of a fit
// beside its symmetric limits, each open side with the reason it is open.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/fit_run.hpp"
#include "reports/profile.hpp"

namespace rivo {

// The text of a side that has no limit: its value is bounded by nothing the data say.
inline constexpr std::string_view not_bounded_text = "not bounded by the data";

// The profile limits of a fit run, computed as the fit ran: in its units, with its bounds.
[[nodiscard]] ProfileLimits profile_of(const FitRun& run);

// The machine-readable name of how a side's search ended ("found", "bound", ...).
[[nodiscard]] std::string_view profile_end_name(ProfileEnd end);

// The block: a heading naming the threshold, then one line per parameter with its symmetric
// and profile limits, then one line per open side saying why. `title` opens the heading.
void print_profile(std::ostream& out, std::string_view title, const std::vector<std::string>& names,
                   const FitRun& run, const ProfileLimits& limits);

}  // namespace rivo
