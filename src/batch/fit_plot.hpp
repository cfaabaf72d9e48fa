// The SVG plot of a fitted input: its points, the fitted curve (one per inhibitor level) and
// the residuals, drawn as the plot options ask: axis titles, a logarithmic X axis, error bars,
// the confidence band, the double-reciprocal panel.
#pragma once

#include <string>

#include "batch/options.hpp"
#include "batch/outcome.hpp"

namespace rivo {

// A plot, or why it cannot be drawn as asked (it is then not written); `notice`, when not
// empty, says what of the plot was left out and why (it is drawn without it).
struct PlotOutcome {
  std::string svg;
  std::string refusal;
  std::string notice;
};

// The SVG plot of a fitted file.
[[nodiscard]] PlotOutcome svg_for(const FileOutcome& outcome, const PlotOptions& options);

}  // namespace rivo
