// A self-contained SVG picture of one fit: the observed points and the fitted model as a smooth
// curve (one curve and one colour per inhibitor level X2 for the two-X models), axis titles,
// tick labels, a legend, and a residual panel below. On request: a logarithmic X axis, error
// bars, replicates drawn as their means, a confidence band around each curve and a
// double-reciprocal panel. Plain SVG 1.1, no scripts, no external fonts or style sheets, so any
// browser shows it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace rivo {

// What the axes, the tooltips and the legend call the data's quantities.
struct PlotNames {
  std::string x = "[S]";                 // X1, the X axis
  std::string x2 = "[I]";                // X2, whose levels the legend lists
  std::string levels = "Inhibitor [I]";  // the title of the legend's levels
  std::string y = "v";                   // Y
};

struct SvgPlotInput {
  std::string title;     // the model name
  std::string subtitle;  // e.g. the data file name
  int nx = 1;            // X columns of the model: 2 draws one curve per X2 level
  std::span<const double> x1, x2, y, ycalc, residual;  // one entry per data row
  std::function<double(double x1, double x2)> model;   // the fitted model, for the curves
  std::string fit_note;  // a line under the legend about the fit (its weights); empty: none

  PlotNames names;
  bool log_x = false;  // the X axis in decades; X1 values not above 0 are not drawn
  // Each point's standard deviation, drawn as an error bar of ± that much; empty: no bars.
  std::span<const double> sd;
  // Each distinct X (X1, and X2 for the two-X models) drawn once, as the mean of its points
  // with an error bar of ± their standard deviation; the residual panel keeps every point.
  bool replicate_means = false;
  // The half-width of the confidence band of the fitted curve at (x1, x2); empty: no band.
  std::function<double(double x1, double x2)> band;
  std::string band_note;  // the legend's line for the band, or without one why there is none
  // A panel below the residuals: 1/Y against 1/X1 for the points and the fitted model.
  bool lineweaver_burk = false;
};

// Tick positions of an axis covering lo...hi: a step of 1, 2 or 5 times a power of ten giving
// about `target` intervals, from a multiple of the step at or below lo to one at or above hi.
// A logarithmic axis (log_ticks) has its labelled decades in `values` and the unlabelled
// 2, 3, ... 9 times each decade in `minor`.
struct AxisTicks {
  double lo = 0.0;
  double hi = 1.0;
  double step = 0.2;
  std::vector<double> values;
  bool log = false;
  std::vector<double> minor;
};
[[nodiscard]] AxisTicks nice_ticks(double lo, double hi, int target = 5);

// A logarithmic axis covering lo...hi (both above 0): from the power of ten at or below lo to
// the one at or above hi, at least one decade; each decade labelled (every second, third, ...
// when there are more than ten), minor ticks when there are at most four decades.
[[nodiscard]] AxisTicks log_ticks(double lo, double hi);

// A tick label: the value with as many decimals as the step needs.
[[nodiscard]] std::string tick_label(double value, double step);

// The distinct X2 values in ascending order, NaN left out (a single 0 for the one-X models or
// when no X2 value is a number).
[[nodiscard]] std::vector<double> inhibitor_levels(std::span<const double> x2, int nx);

// A point as the main panel draws it: a data row, or the mean of the rows of one X.
struct PlotPoint {
  double x1 = 0.0;
  double x2 = 0.0;
  double y = 0.0;
  double ycalc = 0.0;
  double sd = 0.0;  // the error bar's half-length; NaN: no bar
  int count = 1;    // the rows it stands for
};

// The main panel's points: every row (with its SD when the input has them), or with
// replicate_means one per distinct X in the order of their first rows, the mean summed in row
// order and the sample standard deviation (n - 1), none for a single row.
[[nodiscard]] std::vector<PlotPoint> plotted_points(const SvgPlotInput& input);

// The whole SVG document.
[[nodiscard]] std::string svg_plot(const SvgPlotInput& input);

}  // namespace rivo
