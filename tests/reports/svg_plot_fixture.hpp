// The data the plot tests draw: points of one inhibition model with their fitted values, and the
// plot input over them.
#pragma once

#include <vector>

#include "reports/svg_plot.hpp"

namespace rivo::testing {

struct PlotData {
  std::vector<double> x1, x2, y, ycalc, res, sd;
};

// v = 10 x / (0.5 + x) / (1 + I/10).
[[nodiscard]] inline double plot_model(double x, double i) {
  return 10.0 * x / (0.5 + x) / (1.0 + i / 10.0);
}

// The plot of the data (spans into them), the model's curve, a title that needs escaping.
[[nodiscard]] inline SvgPlotInput plot_input(const PlotData& d, int nx) {
  SvgPlotInput in;
  in.title = "MIXED & <ODD> \"MODEL\"";
  in.subtitle = "data/run 1.dat";
  in.nx = nx;
  in.x1 = d.x1;
  in.x2 = d.x2;
  in.y = d.y;
  in.ycalc = d.ycalc;
  in.residual = d.res;
  in.model = plot_model;
  return in;
}

}  // namespace rivo::testing
