// The panels of a plot as a reader finds them: each frame with the tick values along its two
// axes, and the map from data to the screen that they define (the first and last tick are the
// frame's edges; a logarithmic axis maps log10 of the value).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "support/xml_reader.hpp"

namespace rivo::testing {

struct Panel {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  std::vector<std::string> x_labels, y_labels;
  std::vector<double> x_ticks, y_ticks;
  bool log_x = false;

  [[nodiscard]] double screen_x(double x) const {
    const auto g = [&](double v) { return log_x ? std::log10(v) : v; };
    return left +
           (g(x) - g(x_ticks.front())) / (g(x_ticks.back()) - g(x_ticks.front())) * (right - left);
  }
  [[nodiscard]] double screen_y(double y) const {
    return bottom - (y - y_ticks.front()) / (y_ticks.back() - y_ticks.front()) * (bottom - top);
  }
  [[nodiscard]] double data_x(double sx) const {
    const double a = log_x ? std::log10(x_ticks.front()) : x_ticks.front();
    const double b = log_x ? std::log10(x_ticks.back()) : x_ticks.back();
    const double v = a + (sx - left) / (right - left) * (b - a);
    return log_x ? std::pow(10.0, v) : v;
  }
  [[nodiscard]] double data_y(double sy) const {
    return y_ticks.front() + (bottom - sy) / (bottom - top) * (y_ticks.back() - y_ticks.front());
  }
};

// Panel k of the plot (0 the main one, 1 the residuals, 2 the double-reciprocal one): its frame
// and the tick labels that sit beside it.
[[nodiscard]] inline Panel panel(const Element& root, std::size_t k, bool log_x = false) {
  const auto frames = by_class(root, "frame");
  Panel p;
  if (k >= frames.size()) {
    ADD_FAILURE() << "no panel " << k;
    return p;
  }
  const Element& f = *frames[k];
  p.left = attr(f, "x");
  p.top = attr(f, "y");
  p.right = p.left + attr(f, "width");
  p.bottom = p.top + attr(f, "height");
  p.log_x = log_x;
  for (const Element* e : by_class(root, "tick-label x")) {
    if (std::abs(attr(*e, "y") - (p.bottom + 19.0)) < 0.01) {
      p.x_labels.push_back(e->text);
      p.x_ticks.push_back(std::stod(e->text));
    }
  }
  for (const Element* e : by_class(root, "tick-label y")) {
    const double y = attr(*e, "y") - 4.0;
    if (y >= p.top - 0.01 && y <= p.bottom + 0.01) {
      p.y_labels.push_back(e->text);
      p.y_ticks.push_back(std::stod(e->text));
    }
  }
  EXPECT_GE(p.x_ticks.size(), 2u);
  EXPECT_GE(p.y_ticks.size(), 2u);
  return p;
}

}  // namespace rivo::testing
