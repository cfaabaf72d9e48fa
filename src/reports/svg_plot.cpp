// The SVG plot of a fit. Everything is drawn in user units of a fixed 900 x 720 canvas; the
// curves are sampled from the model at 240 points across the X axis and clipped to the panel.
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
constexpr double left = 90.0;  // plot area, shared by both panels
constexpr double right = 640.0;
constexpr double main_top = 70.0;
constexpr double main_bottom = 450.0;
constexpr double resid_top = 510.0;
constexpr double resid_bottom = 640.0;
constexpr double legend_x = 665.0;
constexpr int curve_samples = 240;
constexpr double marker_radius = 4.5;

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

// Linear map of an axis range onto screen coordinates, kept finite and within a sane distance
// of the canvas so that a curve shooting off the panel still gives a valid path.
class Scale {
 public:
  Scale(double lo, double hi, double screen_lo, double screen_hi)
      : lo_(lo), hi_(hi), s_lo_(screen_lo), s_hi_(screen_hi) {}
  // Differences are taken of halves, which is exact, so that an axis spanning nearly the whole
  // double range gives no infinity; a range of no width puts everything in the middle.
  [[nodiscard]] double operator()(double v) const {
    const double s = s_lo_ + (v * 0.5 - lo_ * 0.5) / (hi_ * 0.5 - lo_ * 0.5) * (s_hi_ - s_lo_);
    if (std::isnan(s)) return (s_lo_ + s_hi_) / 2.0;
    return std::clamp(s, -1e5, 1e5);
  }

 private:
  double lo_, hi_, s_lo_, s_hi_;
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
    text(s, x, bottom + 19.0, "tick-label x", "middle", tick_label(v, xt.step));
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

// The model along the X axis at one inhibitor level, as path data; a value that is not finite
// breaks the curve.
[[nodiscard]] std::string curve_path(const SvgPlotInput& in, double level, const AxisTicks& xt,
                                     const Scale& sx, const Scale& sy) {
  std::string d;
  bool pen_down = false;
  for (int k = 0; k <= curve_samples; ++k) {
    const double x = xt.lo + (xt.hi * 0.5 - xt.lo * 0.5) * k / curve_samples * 2.0;
    const double v = in.model ? in.model(x, level) : std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(v)) {
      pen_down = false;
      continue;
    }
    d += pen_down ? " L" : (d.empty() ? "M" : " M");
    d += num(sx(x)) + "," + num(sy(v));
    pen_down = true;
  }
  return d;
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

std::string svg_plot(const SvgPlotInput& in) {
  const std::size_t n = in.x1.size();
  const bool two_x = in.nx >= 2;
  const std::vector<double> levels = inhibitor_levels(in.x2.first(two_x ? n : 0), in.nx);

  Range xr, yr, rr;
  xr.add(0.0);
  yr.add(0.0);
  for (std::size_t i = 0; i < n; ++i) {
    xr.add(in.x1[i]);
    yr.add(in.y[i]);
    yr.add(in.ycalc[i]);
    if (std::isfinite(in.residual[i])) rr.add(std::abs(in.residual[i]));
  }
  const AxisTicks xt = nice_ticks(xr.lo, xr.hi);
  const AxisTicks yt = nice_ticks(yr.lo, yr.hi);
  const double rmax = rr.empty() || rr.hi == 0.0 ? 1.0 : rr.hi;
  const AxisTicks rt = nice_ticks(-rmax, rmax, 4);
  const Scale sx(xt.lo, xt.hi, left, right);
  const Scale sy(yt.lo, yt.hi, main_bottom, main_top);
  const Scale sr(rt.lo, rt.hi, resid_bottom, resid_top);

  std::ostringstream s;
  s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << num(canvas_width)
    << "\" height=\"" << num(canvas_height) << "\" viewBox=\"0 0 " << num(canvas_width) << ' '
    << num(canvas_height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s << "<title>" << escaped(in.title) << "</title>\n";
  s << "<desc>Observed data, fitted model and residuals";
  if (!in.subtitle.empty()) s << " of " << escaped(in.subtitle);
  s << "</desc>\n";
  s << "<defs><clipPath id=\"main-area\"><rect x=\"" << num(left) << "\" y=\"" << num(main_top)
    << "\" width=\"" << num(right - left) << "\" height=\"" << num(main_bottom - main_top)
    << "\"/></clipPath></defs>\n";
  s << "<rect x=\"0\" y=\"0\" width=\"" << num(canvas_width) << "\" height=\"" << num(canvas_height)
    << "\" fill=\"#ffffff\"/>\n";
  text(s, (left + right) / 2.0, 30.0, "title", "middle", in.title,
       " font-size=\"17\" font-weight=\"bold\"");
  if (!in.subtitle.empty())
    text(s, (left + right) / 2.0, 50.0, "subtitle", "middle", in.subtitle, " fill=\"#555555\"");

  // Main panel: grid, curves, points.
  panel_axes(s, xt, yt, sx, sy, main_top, main_bottom);
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const std::string d = curve_path(in, levels[l], xt, sx, sy);
    if (d.empty()) continue;
    s << "<path class=\"fit-curve\" d=\"" << d << "\" fill=\"none\" stroke=\"" << colour(l)
      << "\" stroke-width=\"2\" clip-path=\"url(#main-area)\"/>\n";
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_point(in.x1[i], in.y[i])) continue;
    const std::size_t l = level_index(levels, two_x ? in.x2[i] : 0.0, in.nx);
    std::string tip = "[S] = " + short_value(in.x1[i]);
    if (two_x) tip += ", [I] = " + short_value(in.x2[i]);
    tip += ", v = " + short_value(in.y[i]) + ", fitted " + short_value(in.ycalc[i]);
    marker(s, "data-point", sx(in.x1[i]), sy(in.y[i]), colour(l), tip);
  }
  text(s, 30.0, (main_top + main_bottom) / 2.0, "axis-title y", "middle", "v",
       " font-size=\"16\" font-style=\"italic\"");

  // Residual panel.
  panel_axes(s, xt, rt, sx, sr, resid_top, resid_bottom);
  line(s, left, sr(0.0), right, sr(0.0), "zero-line",
       "stroke=\"#333333\" stroke-width=\"1\" stroke-dasharray=\"4 3\"");
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_point(in.x1[i], in.residual[i])) continue;
    const std::size_t l = level_index(levels, two_x ? in.x2[i] : 0.0, in.nx);
    marker(s, "residual-point", sx(in.x1[i]), sr(in.residual[i]), colour(l),
           "[S] = " + short_value(in.x1[i]) + ", residual " + short_value(in.residual[i]));
  }
  text(s, 28.0, (resid_top + resid_bottom) / 2.0, "axis-title residual", "middle", "residual",
       " font-size=\"13\" transform=\"rotate(-90 28 " + num((resid_top + resid_bottom) / 2.0) +
           ")\"");
  text(s, (left + right) / 2.0, resid_bottom + 45.0, "axis-title x", "middle", "[S]",
       " font-size=\"15\"");

  // Legend.
  double ly = main_top + 10.0;
  text(s, legend_x, ly, "legend-title", "start", two_x ? "Inhibitor [I]" : "Legend",
       " font-weight=\"bold\"");
  ly += 22.0;
  if (two_x) {
    for (std::size_t l = 0; l < levels.size(); ++l) {
      s << "<g class=\"legend-entry\">\n";
      line(s, legend_x, ly - 4.0, legend_x + 34.0, ly - 4.0, "legend-line",
           std::string("stroke=\"") + colour(l) + "\" stroke-width=\"2\"");
      marker(s, "legend-marker", legend_x + 17.0, ly - 4.0, colour(l), "");
      text(s, legend_x + 44.0, ly, "legend-label", "start", "[I] = " + short_value(levels[l]));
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
  if (two_x) {
    text(s, legend_x, ly, "legend-note", "start", "points: observed v", " fill=\"#555555\"");
    text(s, legend_x, ly + 16.0, "legend-note", "start", "lines: fitted model",
         " fill=\"#555555\"");
    ly += 32.0;
  }
  text(s, legend_x, ly, "legend-note", "start", "lower panel: residuals", " fill=\"#555555\"");
  if (!in.fit_note.empty()) {
    text(s, legend_x, ly + 16.0, "legend-note", "start", in.fit_note, " fill=\"#555555\"");
  }
  s << "</svg>\n";
  return s.str();
}

}  // namespace rivo
