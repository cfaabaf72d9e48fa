// The SVG plot of a fit. Everything is drawn in user units of a fixed 900 x 720 canvas (taller
// with the double-reciprocal panel); the curves are sampled from the model at 240 points across
// the X axis, evenly in X or, on a logarithmic axis, in log X, and clipped to their panel.
#include "reports/svg_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "util/math_functions.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

constexpr double canvas_width = 900.0;
constexpr double canvas_height = 720.0;
constexpr double left = 90.0;  // plot area, shared by all panels
constexpr double right = 640.0;
constexpr double main_top = 70.0;
constexpr double main_bottom = 450.0;
constexpr double resid_top = 510.0;
constexpr double resid_bottom = 640.0;
constexpr double lb_top = 760.0;  // the double-reciprocal panel, below the residuals
constexpr double lb_bottom = 1060.0;
constexpr double lb_canvas_height = 1140.0;
constexpr double legend_x = 665.0;
constexpr int curve_samples = 240;
constexpr double marker_radius = 4.5;
constexpr double error_cap = 4.0;     // half the width of an error bar's cap
constexpr double band_opacity = 0.2;  // of the band's fill in its curve's colour
constexpr double most_y_title = 3.0;  // code points of a Y title written across; longer: upright

// Colour-blind-safe colours, one per inhibitor level (repeated beyond eight levels).
constexpr std::array<const char*, 8> palette{"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                             "#E69F00", "#56B4E9", "#000000", "#8C564B"};

[[nodiscard]] const char* colour(std::size_t level) { return palette[level % palette.size()]; }

[[nodiscard]] std::string num(double v) {
  std::array<char, 32> buf{};
  std::snprintf(buf.data(), buf.size(), "%.2f", v);
  return buf.data();
}

// A value for a reader: six significant digits.
[[nodiscard]] std::string short_value(double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  std::array<char, 32> buf{};
  std::snprintf(buf.data(), buf.size(), "%.6g", v);
  return buf.data();
}

// Any text made fit for XML: valid UTF-8 without non-characters, markup characters escaped.
[[nodiscard]] std::string escaped(const std::string& raw) {
  const std::string text = valid_utf8(raw);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

// The characters a reader sees: the code points of the text as valid UTF-8.
[[nodiscard]] double code_points(const std::string& raw) {
  const std::string text = valid_utf8(raw);
  return static_cast<double>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

// Linear map of an axis range onto screen coordinates, kept finite and within a sane distance
// of the canvas so that a curve shooting off the panel still gives a valid path. A logarithmic
// axis maps log10 of the value.
class Scale {
 public:
  Scale(double lo, double hi, double screen_lo, double screen_hi)
      : lo_(lo), hi_(hi), s_lo_(screen_lo), s_hi_(screen_hi) {}
  Scale(const AxisTicks& t, double screen_lo, double screen_hi)
      : Scale(t.log ? math::log10(t.lo) : t.lo, t.log ? math::log10(t.hi) : t.hi, screen_lo,
              screen_hi) {
    log_ = t.log;
  }
  // Differences are taken of halves, which is exact, so that an axis spanning nearly the whole
  // double range gives no infinity; a range of no width puts everything in the middle.
  [[nodiscard]] double operator()(double value) const {
    const double v = log_ ? math::log10(value) : value;
    const double s = s_lo_ + (v * 0.5 - lo_ * 0.5) / (hi_ * 0.5 - lo_ * 0.5) * (s_hi_ - s_lo_);
    if (std::isnan(s)) return (s_lo_ + s_hi_) / 2.0;
    return std::clamp(s, -1e5, 1e5);
  }

 private:
  double lo_, hi_, s_lo_, s_hi_;
  bool log_ = false;
};

struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  [[nodiscard]] bool empty() const { return lo > hi; }
};

[[nodiscard]] bool finite_point(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

[[nodiscard]] std::size_t level_index(const std::vector<double>& levels, double x2, int nx) {
  if (nx < 2) return 0;
  const auto it = std::lower_bound(levels.begin(), levels.end(), x2);
  return static_cast<std::size_t>(it - levels.begin());
}

void text(std::ostringstream& s, double x, double y, const std::string& cls,
          const std::string& anchor, const std::string& content, const std::string& extra = "") {
  s << "<text class=\"" << cls << "\" x=\"" << num(x) << "\" y=\"" << num(y) << "\" text-anchor=\""
    << anchor << '"' << extra << '>' << escaped(content) << "</text>\n";
}

void line(std::ostringstream& s, double x1, double y1, double x2, double y2, const std::string& cls,
          const std::string& style) {
  s << "<line class=\"" << cls << "\" x1=\"" << num(x1) << "\" y1=\"" << num(y1) << "\" x2=\""
    << num(x2) << "\" y2=\"" << num(y2) << "\" " << style << "/>\n";
}

// A decade's label: 0.01, 0.1, 1, 10, ..., 1e-05, 1e+06 beyond.
[[nodiscard]] std::string axis_label(const AxisTicks& t, double v) {
  if (!t.log) return tick_label(v, t.step);
  std::array<char, 32> buf{};
  std::snprintf(buf.data(), buf.size(), "%g", v);
  return buf.data();
}

// Grid lines, frame and tick labels of one panel.
void panel_axes(std::ostringstream& s, const AxisTicks& xt, const AxisTicks& yt, const Scale& sx,
                const Scale& sy, double top, double bottom) {
  for (const double v : yt.values) {
    const double y = sy(v);
    line(s, left, y, right, y, "grid", "stroke=\"#e0e0e0\" stroke-width=\"1\"");
    text(s, left - 8.0, y + 4.0, "tick-label y", "end", tick_label(v, yt.step));
  }
  for (const double v : xt.values) {
    const double x = sx(v);
    line(s, x, top, x, bottom, "grid", "stroke=\"#e0e0e0\" stroke-width=\"1\"");
    line(s, x, bottom, x, bottom + 5.0, "tick", "stroke=\"#333333\" stroke-width=\"1\"");
    text(s, x, bottom + 19.0, "tick-label x", "middle", axis_label(xt, v));
  }
  for (const double v : xt.minor) {
    line(s, sx(v), bottom, sx(v), bottom + 3.0, "minor-tick",
         "stroke=\"#333333\" stroke-width=\"1\"");
  }
  s << "<rect class=\"frame\" x=\"" << num(left) << "\" y=\"" << num(top) << "\" width=\""
    << num(right - left) << "\" height=\"" << num(bottom - top)
    << "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1\"/>\n";
}

void marker(std::ostringstream& s, const std::string& cls, double cx, double cy, const char* fill,
            const std::string& tooltip) {
  s << "<circle class=\"" << cls << "\" cx=\"" << num(cx) << "\" cy=\"" << num(cy) << "\" r=\""
    << num(marker_radius) << "\" fill=\"" << fill << "\" stroke=\"#ffffff\" stroke-width=\"0.8\">";
  if (!tooltip.empty()) s << "<title>" << escaped(tooltip) << "</title>";
  s << "</circle>\n";
}

// A vertical bar from y - sd to y + sd with a cap at each end.
void error_bar(std::ostringstream& s, double cx, double y_low, double y_high, const char* stroke,
               const std::string& clip) {
  s << "<path class=\"error-bar\" d=\"M" << num(cx) << ',' << num(y_low) << " L" << num(cx) << ','
    << num(y_high) << " M" << num(cx - error_cap) << ',' << num(y_low) << " L"
    << num(cx + error_cap) << ',' << num(y_low) << " M" << num(cx - error_cap) << ',' << num(y_high)
    << " L" << num(cx + error_cap) << ',' << num(y_high) << "\" fill=\"none\" stroke=\"" << stroke
    << "\" stroke-width=\"1.2\" clip-path=\"url(#" << clip << ")\"/>\n";
}

// The k-th of the curve's sample points across an axis: evenly in X, or in log X.
[[nodiscard]] double sample_x(const AxisTicks& t, int k) {
  if (t.log) {
    const double a = math::log10(t.lo);
    const double b = math::log10(t.hi);
    return math::pow(10.0, a + (b - a) * k / curve_samples);
  }
  return t.lo + (t.hi * 0.5 - t.lo * 0.5) * k / curve_samples * 2.0;
}

// The model, and the band's half-width, at the sample points of one inhibitor level.
struct CurveSamples {
  std::vector<double> x, v, half_width;
};

[[nodiscard]] CurveSamples curve_samples_at(const SvgPlotInput& in, double level,
                                            const AxisTicks& xt) {
  CurveSamples c;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  for (int k = 0; k <= curve_samples; ++k) {
    const double x = sample_x(xt, k);
    c.x.push_back(x);
    c.v.push_back(in.model ? in.model(x, level) : nan);
  }
  if (in.band) {
    for (const double x : c.x) c.half_width.push_back(in.band(x, level));
  }
  return c;
}

// A curve through (x, v) as path data; a value that is not finite breaks the curve.
[[nodiscard]] std::string curve_path(std::span<const double> xs, std::span<const double> vs,
                                     const Scale& sx, const Scale& sy) {
  std::string d;
  bool pen_down = false;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    if (!std::isfinite(vs[k])) {
      pen_down = false;
      continue;
    }
    d += pen_down ? " L" : (d.empty() ? "M" : " M");
    d += num(sx(xs[k])) + "," + num(sy(vs[k]));
    pen_down = true;
  }
  return d;
}

// The band v ± half-width as closed outlines, one for each run of samples where both are
// finite: along the upper edge, back along the lower one.
[[nodiscard]] std::string band_path(const CurveSamples& c, const Scale& sx, const Scale& sy) {
  std::string d;
  std::size_t k = 0;
  const std::size_t n = c.x.size();
  const auto usable = [&](std::size_t i) {
    return std::isfinite(c.v[i]) && std::isfinite(c.half_width[i]);
  };
  while (k < n) {
    if (!usable(k)) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < n && usable(end)) ++end;
    std::string upper, lower;
    for (std::size_t i = k; i < end; ++i) {
      upper += (i == k ? "M" : " L") + num(sx(c.x[i])) + "," + num(sy(c.v[i] + c.half_width[i]));
    }
    for (std::size_t i = end; i-- > k;) {
      lower += " L" + num(sx(c.x[i])) + "," + num(sy(c.v[i] - c.half_width[i]));
    }
    d += (d.empty() ? "" : " ") + upper + lower + " Z";
    k = end;
  }
  return d;
}

// "1/[S]", or "1/(S (mM))" for a name of more than one word.
[[nodiscard]] std::string reciprocal_name(const std::string& name) {
  return name.find(' ') == std::string::npos ? "1/" + name : "1/(" + name + ")";
}

// A Y axis title: a short symbol across, in italics (v); a longer name upright along the axis.
void y_title(std::ostringstream& s, const std::string& name, double top, double bottom) {
  const double mid = (top + bottom) / 2.0;
  if (code_points(name) <= most_y_title) {
    text(s, 30.0, mid, "axis-title y", "middle", name, " font-size=\"16\" font-style=\"italic\"");
  } else {
    text(s, 28.0, mid, "axis-title y", "middle", name,
         " font-size=\"15\" transform=\"rotate(-90 28 " + num(mid) + ")\"");
  }
}

// The tooltip's part of a point's Y: "v = 47", "v = 47 ± 5 (SD)", "v = 61.5 ± 20.5 (mean ± SD
// of 2)".
[[nodiscard]] std::string y_tip(const std::string& name, const PlotPoint& p) {
  std::string tip = name + " = " + short_value(p.y);
  const bool bar = std::isfinite(p.sd);
  if (bar) tip += " \u00b1 " + short_value(p.sd);
  if (p.count > 1) {
    tip += bar ? " (mean \u00b1 SD of " : " (mean of ";
    tip += std::to_string(p.count) + ")";
  } else if (bar) {
    tip += " (SD)";
  }
  return tip;
}

// The double-reciprocal panel: 1/Y against 1/X1 for the points with both above 0, and the
// model transformed, 1/f(1/u) along u = 1/X1, from half the largest 1/X1 on the negative side
// (where the lines of a noncompetitive or mixed inhibitor meet) to the largest.
void lineweaver_burk_panel(std::ostringstream& s, const SvgPlotInput& in,
                           const std::vector<PlotPoint>& points,
                           const std::vector<double>& levels) {
  const bool two_x = in.nx >= 2;
  Range ur, wr;
  ur.add(0.0);
  wr.add(0.0);
  int left_out = 0;
  std::vector<const PlotPoint*> kept;
  for (const PlotPoint& p : points) {
    if (!finite_point(p.x1, p.y)) continue;
    if (!(p.x1 > 0.0) || !(p.y > 0.0)) {
      ++left_out;
      continue;
    }
    kept.push_back(&p);
    ur.add(1.0 / p.x1);
    wr.add(1.0 / p.y);
    if (p.ycalc > 0.0) wr.add(1.0 / p.ycalc);
  }
  ur.add(-ur.hi / 2.0);
  const AxisTicks ut = nice_ticks(ur.lo, ur.hi);
  // The lines' left ends, where they cross below the axis, as far as the data's own range.
  const double w_data = wr.hi;
  const double u_step = (ut.hi * 0.5 - ut.lo * 0.5) / curve_samples * 2.0;
  const auto transformed = [&](double u, double level) {
    // 1/[S] = 0 is [S] infinite: a thousandth of a step beside it stands in.
    const double x = 1.0 / (u == 0.0 ? u_step * 1e-3 : u);
    return in.model ? 1.0 / in.model(x, level) : std::numeric_limits<double>::quiet_NaN();
  };
  for (const double level : levels) {
    const double w = transformed(ut.lo, level);
    if (std::abs(w) <= w_data) wr.add(w);
  }
  const AxisTicks wt = nice_ticks(wr.lo, wr.hi);
  const Scale su(ut, left, right);
  const Scale sw(wt, lb_bottom, lb_top);

  const std::string x_name = reciprocal_name(in.names.x);
  const std::string y_name = reciprocal_name(in.names.y);
  text(s, (left + right) / 2.0, lb_top - 22.0, "panel-title", "middle",
       "Double-reciprocal plot: " + y_name + " against " + x_name, " font-weight=\"bold\"");
  panel_axes(s, ut, wt, su, sw, lb_top, lb_bottom);
  line(s, su(0.0), lb_top, su(0.0), lb_bottom, "zero-line",
       "stroke=\"#333333\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  for (std::size_t l = 0; l < levels.size(); ++l) {
    std::vector<double> us, ws;
    for (int k = 0; k <= curve_samples; ++k) {
      us.push_back(ut.lo + u_step * k);
      ws.push_back(transformed(us.back(), levels[l]));
    }
    const std::string d = curve_path(us, ws, su, sw);
    if (d.empty()) continue;
    s << "<path class=\"lb-curve\" d=\"" << d << "\" fill=\"none\" stroke=\"" << colour(l)
      << "\" stroke-width=\"2\" clip-path=\"url(#lb-area)\"/>\n";
  }
  for (const PlotPoint* p : kept) {
    const std::size_t l = level_index(levels, p->x2, in.nx);
    std::string tip = x_name + " = " + short_value(1.0 / p->x1);
    if (two_x) tip += ", " + in.names.x2 + " = " + short_value(p->x2);
    tip += ", " + y_name + " = " + short_value(1.0 / p->y);
    marker(s, "lb-point", su(1.0 / p->x1), sw(1.0 / p->y), colour(l), tip);
  }
  y_title(s, y_name, lb_top, lb_bottom);
  text(s, (left + right) / 2.0, lb_bottom + 45.0, "axis-title lb-x", "middle", x_name,
       " font-size=\"15\"");

  double ly = lb_top + 10.0;
  text(s, legend_x, ly, "legend-title", "start", "Double reciprocal", " font-weight=\"bold\"");
  ly += 22.0;
  text(s, legend_x, ly, "legend-note", "start", "points: " + y_name + " observed",
       " fill=\"#555555\"");
  text(s, legend_x, ly + 16.0, "legend-note", "start", "lines: the fitted model,",
       " fill=\"#555555\"");
  text(s, legend_x, ly + 32.0, "legend-note", "start", "transformed", " fill=\"#555555\"");
  if (left_out > 0) {
    text(s, legend_x, ly + 54.0, "legend-note lb-left-out", "start",
         std::to_string(left_out) + (left_out == 1 ? " point" : " points") + " left out:",
         " fill=\"#555555\"");
    text(s, legend_x, ly + 70.0, "legend-note", "start",
         in.names.y + " \u2264 0 or " + in.names.x + " \u2264 0", " fill=\"#555555\"");
  }
}

}  // namespace

// An axis of the data's own ends with ticks at both, for ranges no nice step can serve.
[[nodiscard]] AxisTicks plain_axis(double lo, double hi) {
  AxisTicks t;
  t.lo = lo;
  t.hi = hi;
  t.step = hi * 0.5 - lo * 0.5;
  t.values = {lo, hi};
  return t;
}

AxisTicks nice_ticks(double lo, double hi, int target) {
  AxisTicks t;
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0.0;
    hi = 1.0;
  }
  if (hi < lo) std::swap(lo, hi);
  if (hi == lo) {
    const double pad = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
    lo -= lo == 0.0 ? 0.0 : pad;
    hi += pad;
    // Padding the largest doubles would overflow; a tenth of a subnormal value is nothing.
    lo = std::max(lo, -std::numeric_limits<double>::max());
    hi = std::min(hi, std::numeric_limits<double>::max());
    if (hi == lo) {
      lo = std::min(lo, 0.0);
      hi = lo + 1.0;
    }
  }
  // Halves, exactly, so that the width of a range spanning nearly all doubles stays finite.
  const double raw = (hi * 0.5 - lo * 0.5) / std::max(target, 1) * 2.0;
  const double mag = math::pow(10.0, std::floor(math::log10(raw)));
  const double frac = raw / mag;
  // Rounded to the nearest nice step, so an axis gets between about target/2 and 2*target
  // intervals and little empty room past the data.
  const double unit = frac < 1.5 ? 1.0 : frac < 3.0 ? 2.0 : frac < 7.0 ? 5.0 : 10.0;
  t.step = unit * mag;
  // Integer tick indices keep the labels free of accumulated rounding (0.6, not 0.60000001).
  const double first = std::floor(lo / t.step + 1e-9);
  const double last = std::ceil(hi / t.step - 1e-9);
  t.lo = first * t.step;
  t.hi = last * t.step;
  // A step that overflows, ends past the largest double, or indices too large to count in
  // steps of one (a narrow range far from zero) leave the nice ticks for a plain axis.
  constexpr double most_ticks = 1000.0;
  if (!std::isfinite(t.step) || !(t.step > 0.0) || !std::isfinite(t.lo) || !std::isfinite(t.hi) ||
      !(last - first <= most_ticks) || first + 1.0 == first || last - 1.0 == last) {
    return plain_axis(lo, hi);
  }
  for (double k = first; k <= last; k += 1.0) t.values.push_back(k * t.step);
  return t;
}

AxisTicks log_ticks(double lo, double hi) {
  // Powers of ten that are normal doubles, so that every tick and its logarithm are finite.
  constexpr double lowest_decade = -307.0;
  constexpr double highest_decade = 308.0;
  constexpr double most_labels = 10.0;
  constexpr double most_minor_decades = 4.0;
  AxisTicks t;
  t.log = true;
  if (!(lo > 0.0) || !std::isfinite(lo)) lo = 1.0;
  if (!(hi > 0.0) || !std::isfinite(hi)) hi = lo;
  if (hi < lo) std::swap(lo, hi);
  // The allowance keeps an exact power of ten whose logarithm rounds off its whole number.
  double first = std::clamp(std::floor(math::log10(lo) + 1e-9), lowest_decade, highest_decade);
  double last = std::clamp(std::ceil(math::log10(hi) - 1e-9), lowest_decade, highest_decade);
  if (last <= first) {
    if (first < highest_decade) {
      last = first + 1.0;
    } else {
      first = last - 1.0;
    }
  }
  const double every = std::ceil((last - first) / most_labels);
  t.lo = math::pow(10.0, first);
  t.hi = math::pow(10.0, last);
  t.step = every;
  for (double k = first; k <= last; k += every) t.values.push_back(math::pow(10.0, k));
  if (last - first <= most_minor_decades) {
    for (double k = first; k < last; k += 1.0) {
      for (int m = 2; m <= 9; ++m) t.minor.push_back(m * math::pow(10.0, k));
    }
  }
  return t;
}

std::string tick_label(double value, double step) {
  if (std::abs(value) < std::abs(step) * 1e-9) return "0";
  std::array<char, 40> buf{};
  if (std::abs(value) >= 1e7 || !(std::abs(step) >= 1e-6) || !std::isfinite(step)) {
    std::snprintf(buf.data(), buf.size(), "%g", value);
  } else {
    const int decimals = std::max(0, static_cast<int>(-std::floor(math::log10(step) + 1e-9)));
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
  }
  return buf.data();
}

std::vector<double> inhibitor_levels(std::span<const double> x2, int nx) {
  if (nx < 2) return {0.0};
  std::vector<double> levels(x2.begin(), x2.end());
  // A NaN has no place in the order: sorted with the others it would split equal levels.
  std::erase_if(levels, [](double v) { return std::isnan(v); });
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  if (levels.empty()) levels.push_back(0.0);
  return levels;
}

std::vector<PlotPoint> plotted_points(const SvgPlotInput& in) {
  const std::size_t n = in.x1.size();
  const bool two_x = in.nx >= 2;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<PlotPoint> points;
  if (!in.replicate_means) {
    for (std::size_t i = 0; i < n; ++i) {
      points.push_back(PlotPoint{in.x1[i], two_x ? in.x2[i] : 0.0, in.y[i], in.ycalc[i],
                                 i < in.sd.size() ? in.sd[i] : nan, 1});
    }
    return points;
  }
  // The rows of each distinct X, in the order of their first rows.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t i = 0; i < n; ++i) {
    const double x2 = two_x ? in.x2[i] : 0.0;
    const auto same = [&](const std::vector<std::size_t>& g) {
      return in.x1[g.front()] == in.x1[i] && (two_x ? in.x2[g.front()] : 0.0) == x2;
    };
    const auto it = std::find_if(groups.begin(), groups.end(), same);
    if (it == groups.end()) {
      groups.push_back({i});
    } else {
      it->push_back(i);
    }
  }
  for (const std::vector<std::size_t>& g : groups) {
    double sum = 0.0;
    for (const std::size_t i : g) sum += in.y[i];
    const double count = static_cast<double>(g.size());
    const double mean = sum / count;
    double squares = 0.0;
    for (const std::size_t i : g) squares += (in.y[i] - mean) * (in.y[i] - mean);
    const double sd = g.size() > 1 ? std::sqrt(squares / (count - 1.0)) : nan;
    const std::size_t first = g.front();
    points.push_back(PlotPoint{in.x1[first], two_x ? in.x2[first] : 0.0, mean, in.ycalc[first], sd,
                               static_cast<int>(g.size())});
  }
  return points;
}

std::string svg_plot(const SvgPlotInput& in) {
  const std::size_t n = in.x1.size();
  const bool two_x = in.nx >= 2;
  const std::vector<double> levels = inhibitor_levels(in.x2.first(two_x ? n : 0), in.nx);
  const std::vector<PlotPoint> points = plotted_points(in);
  const PlotNames& names = in.names;
  // On a logarithmic axis only X values above 0 have a place.
  const auto placed = [&](double x) { return !in.log_x || x > 0.0; };

  Range xr, yr, rr;
  if (!in.log_x) xr.add(0.0);
  yr.add(0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (placed(in.x1[i])) xr.add(in.x1[i]);
    if (std::isfinite(in.residual[i])) rr.add(std::abs(in.residual[i]));
  }
  for (const PlotPoint& p : points) {
    yr.add(p.y);
    yr.add(p.ycalc);
    if (std::isfinite(p.sd)) {
      yr.add(p.y - p.sd);
      yr.add(p.y + p.sd);
    }
  }
  const AxisTicks xt = in.log_x ? log_ticks(xr.lo, xr.hi) : nice_ticks(xr.lo, xr.hi);
  const AxisTicks yt = nice_ticks(yr.lo, yr.hi);
  const double rmax = rr.empty() || rr.hi == 0.0 ? 1.0 : rr.hi;
  const AxisTicks rt = nice_ticks(-rmax, rmax, 4);
  const Scale sx(xt, left, right);
  const Scale sy(yt.lo, yt.hi, main_bottom, main_top);
  const Scale sr(rt.lo, rt.hi, resid_bottom, resid_top);
  const double height = in.lineweaver_burk ? lb_canvas_height : canvas_height;

  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << num(canvas_width)
    << "\" height=\"" << num(height) << "\" viewBox=\"0 0 " << num(canvas_width) << ' '
    << num(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s << "<title>" << escaped(in.title) << "</title>\n";
  s << "<desc>Observed data, fitted model and residuals";
  if (!in.subtitle.empty()) s << " of " << escaped(in.subtitle);
  s << "</desc>\n";
  s << "<defs><clipPath id=\"main-area\"><rect x=\"" << num(left) << "\" y=\"" << num(main_top)
    << "\" width=\"" << num(right - left) << "\" height=\"" << num(main_bottom - main_top)
    << "\"/></clipPath>";
  if (in.lineweaver_burk) {
    s << "<clipPath id=\"lb-area\"><rect x=\"" << num(left) << "\" y=\"" << num(lb_top)
      << "\" width=\"" << num(right - left) << "\" height=\"" << num(lb_bottom - lb_top)
      << "\"/></clipPath>";
  }
  s << "</defs>\n";
  s << "<rect x=\"0\" y=\"0\" width=\"" << num(canvas_width) << "\" height=\"" << num(height)
    << "\" fill=\"#ffffff\"/>\n";
  text(s, (left + right) / 2.0, 30.0, "title", "middle", in.title,
       " font-size=\"17\" font-weight=\"bold\"");
  if (!in.subtitle.empty())
    text(s, (left + right) / 2.0, 50.0, "subtitle", "middle", in.subtitle, " fill=\"#555555\"");

  // Main panel: grid, bands, curves, error bars, points.
  panel_axes(s, xt, yt, sx, sy, main_top, main_bottom);
  std::vector<CurveSamples> curves;
  for (const double level : levels) curves.push_back(curve_samples_at(in, level, xt));
  if (in.band) {
    for (std::size_t l = 0; l < levels.size(); ++l) {
      const std::string d = band_path(curves[l], sx, sy);
      if (d.empty()) continue;
      s << "<path class=\"confidence-band\" d=\"" << d << "\" fill=\"" << colour(l)
        << "\" fill-opacity=\"" << band_opacity << "\" stroke=\"none\""
        << " clip-path=\"url(#main-area)\"/>\n";
    }
  }
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const std::string d = curve_path(curves[l].x, curves[l].v, sx, sy);
    if (d.empty()) continue;
    s << "<path class=\"fit-curve\" d=\"" << d << "\" fill=\"none\" stroke=\"" << colour(l)
      << "\" stroke-width=\"2\" clip-path=\"url(#main-area)\"/>\n";
  }
  for (const PlotPoint& p : points) {
    if (!finite_point(p.x1, p.y) || !placed(p.x1) || !std::isfinite(p.sd)) continue;
    error_bar(s, sx(p.x1), sy(p.y - p.sd), sy(p.y + p.sd), colour(level_index(levels, p.x2, in.nx)),
              "main-area");
  }
  for (const PlotPoint& p : points) {
    if (!finite_point(p.x1, p.y) || !placed(p.x1)) continue;
    const std::size_t l = level_index(levels, p.x2, in.nx);
    std::string tip = names.x + " = " + short_value(p.x1);
    if (two_x) tip += ", " + names.x2 + " = " + short_value(p.x2);
    tip += ", " + y_tip(names.y, p) + ", fitted " + short_value(p.ycalc);
    marker(s, "data-point", sx(p.x1), sy(p.y), colour(l), tip);
  }
  y_title(s, names.y, main_top, main_bottom);

  // Residual panel.
  panel_axes(s, xt, rt, sx, sr, resid_top, resid_bottom);
  line(s, left, sr(0.0), right, sr(0.0), "zero-line",
       "stroke=\"#333333\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_point(in.x1[i], in.residual[i]) || !placed(in.x1[i])) continue;
    const std::size_t l = level_index(levels, two_x ? in.x2[i] : 0.0, in.nx);
    marker(s, "residual-point", sx(in.x1[i]), sr(in.residual[i]), colour(l),
           names.x + " = " + short_value(in.x1[i]) + ", residual " + short_value(in.residual[i]));
  }
  text(s, 28.0, (resid_top + resid_bottom) / 2.0, "axis-title residual", "middle", "residual",
       " font-size=\"13\" transform=\"rotate(-90 28 " + num((resid_top + resid_bottom) / 2.0) +
           ")\"");
  text(s, (left + right) / 2.0, resid_bottom + 45.0, "axis-title x", "middle", names.x,
       " font-size=\"15\"");

  // Legend.
  double ly = main_top + 10.0;
  text(s, legend_x, ly, "legend-title", "start", two_x ? names.levels : "Legend",
       " font-weight=\"bold\"");
  ly += 22.0;
  if (two_x) {
    for (std::size_t l = 0; l < levels.size(); ++l) {
      s << "<g class=\"legend-entry\">\n";
      line(s, legend_x, ly - 4.0, legend_x + 34.0, ly - 4.0, "legend-line",
           std::string("stroke=\"") + colour(l) + "\" stroke-width=\"2\"");
      marker(s, "legend-marker", legend_x + 17.0, ly - 4.0, colour(l), "");
      text(s, legend_x + 44.0, ly, "legend-label", "start",
           names.x2 + " = " + short_value(levels[l]));
      s << "</g>\n";
      ly += 20.0;
    }
  } else {
    s << "<g class=\"legend-entry\">\n";
    marker(s, "legend-marker", legend_x + 17.0, ly - 4.0, colour(0), "");
    text(s, legend_x + 44.0, ly, "legend-label", "start", "observed");
    s << "</g>\n<g class=\"legend-entry\">\n";
    ly += 20.0;
    line(s, legend_x, ly - 4.0, legend_x + 34.0, ly - 4.0, "legend-line",
         std::string("stroke=\"") + colour(0) + "\" stroke-width=\"2\"");
    text(s, legend_x + 44.0, ly, "legend-label", "start", "fitted model");
    s << "</g>\n";
    ly += 20.0;
  }
  ly += 6.0;
  const auto note = [&](const std::string& content) {
    text(s, legend_x, ly, "legend-note", "start", content, " fill=\"#555555\"");
    ly += 16.0;
  };
  if (two_x) {
    note("points: observed " + names.y);
    note("lines: fitted model");
  }
  note(in.lineweaver_burk ? "middle panel: residuals" : "lower panel: residuals");
  if (!in.fit_note.empty()) note(in.fit_note);
  const bool any_means =
      std::any_of(points.begin(), points.end(), [](const PlotPoint& p) { return p.count > 1; });
  if (in.replicate_means && any_means) {
    note("points: the mean of each X,");
    note("bars: \u00b1 SD of its replicates");
  } else if (!in.replicate_means && !in.sd.empty()) {
    note("bars: \u00b1 SD of each point");
  }
  if (in.band) {
    ly += 8.0;
    s << "<g class=\"legend-entry\">\n<rect class=\"legend-band\" x=\"" << num(legend_x)
      << "\" y=\"" << num(ly - 10.0) << "\" width=\"34.00\" height=\"12.00\" fill=\""
      << (two_x ? "#808080" : colour(0)) << "\" fill-opacity=\"" << band_opacity << "\"/>\n";
    text(s, legend_x + 44.0, ly, "legend-label", "start", in.band_note);
    s << "</g>\n";
  } else if (!in.band_note.empty()) {
    note(in.band_note);
  }
  if (in.lineweaver_burk) lineweaver_burk_panel(s, in, points, levels);
  s << "</svg>\n";
  return s.str();
}

}  // namespace rivo
