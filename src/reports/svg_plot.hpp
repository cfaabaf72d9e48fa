// A self-contained SVG picture of one fit: the observed points and the fitted model as a smooth
// curve (one curve and one colour per inhibitor level X2 for the two-X models), axis titles,
// tick labels, a legend, and a residual panel below. Plain SVG 1.1, no scripts, no external
// fonts or style sheets, so any browser shows it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace rivo {

struct SvgPlotInput {
  std::string title;     // the model name
  std::string subtitle;  // e.g. the data file name
  int nx = 1;            // X columns of the model: 2 draws one curve per X2 level
  std::span<const double> x1, x2, y, ycalc, residual;  // one entry per data row
  std::function<double(double x1, double x2)> model;   // the fitted model, for the curves
  std::string fit_note;  // a line under the legend about the fit (its weights); empty: none
};

// Tick positions of an axis covering lo...hi: a step of 1, 2 or 5 times a power of ten giving
// about `target` intervals, from a multiple of the step at or below lo to one at or above hi.
struct AxisTicks {
  double lo = 0.0;
  double hi = 1.0;
  double step = 0.2;
  std::vector<double> values;
};
[[nodiscard]] AxisTicks nice_ticks(double lo, double hi, int target = 5);

// A tick label: the value with as many decimals as the step needs.
[[nodiscard]] std::string tick_label(double value, double step);

// The distinct X2 values in ascending order, NaN left out (a single 0 for the one-X models or
// when no X2 value is a number).
[[nodiscard]] std::vector<double> inhibitor_levels(std::span<const double> x2, int nx);

// The whole SVG document.
[[nodiscard]] std::string svg_plot(const SvgPlotInput& input);

}  // namespace rivo
