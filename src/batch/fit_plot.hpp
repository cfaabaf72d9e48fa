// The SVG plot of a fitted input: its points, the fitted curve (one per inhibitor level) and
// the residuals.
#pragma once

#include <string>

#include "batch/outcome.hpp"

namespace rivo {

// The SVG plot of a fitted file.
[[nodiscard]] std::string svg_for(const FileOutcome& outcome);

}  // namespace rivo
