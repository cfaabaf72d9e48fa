// The plot's options on small hand-made inputs: the names of the axes, the logarithmic X axis,
// error bars, replicates drawn as their means, the confidence band and the double-reciprocal
// panel. Each drawn position is read back through the panel's own tick labels and compared with
// the value it must show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "reports/svg_plot.hpp"
#include "reports/svg_plot_fixture.hpp"
#include "support/svg_panels.hpp"
#include "support/xml_reader.hpp"

namespace rivo {
namespace {

using testing::attr;
using testing::by_class;
using testing::Element;
using testing::panel;
using testing::Panel;
using testing::parse_or_fail;
using testing::path_points;
using testing::PathPoint;

// Coordinates are written with two decimals.
constexpr double pixel = 0.006;

using Data = testing::PlotData;
const auto model = testing::plot_model;
// The input holds spans into the data, so the data must outlive it and must not grow after this
// call. The tests below finish changing their data first.
const auto input_for = testing::plot_input;

// Two or three replicates at each X, the fitted values on the model.
[[nodiscard]] Data replicate_data() {
  Data d;
  const struct {
    double x, i, y;
  } rows[] = {{0.02, 0.0, 0.5}, {0.02, 0.0, 0.3}, {0.05, 0.0, 1.0}, {0.05, 0.0, 0.8},
              {0.05, 0.0, 0.6}, {0.2, 0.0, 2.9},  {0.5, 0.0, 5.2},  {0.5, 0.0, 4.6},
              {2.0, 0.0, 7.7},  {2.0, 0.0, 8.3},  {0.5, 5.0, 3.1},  {0.5, 5.0, 3.5}};
  for (const auto& r : rows) {
    d.x1.push_back(r.x);
    d.x2.push_back(r.i);
    d.y.push_back(r.y);
    d.ycalc.push_back(model(r.x, r.i));
    d.res.push_back(r.y - model(r.x, r.i));
    // An SD column that differs from the scatter of the replicates: the first row gets 0.1 + 0.05
    // * 0.5 = 0.125, while its pair has a sample SD of about 0.141.
    d.sd.push_back(0.1 + 0.05 * r.y);
  }
  return d;
}

[[nodiscard]] std::vector<std::string> texts(const Element& root, const std::string& cls) {
  std::vector<std::string> found;
  for (const Element* e : by_class(root, cls)) found.push_back(e->text);
  return found;
}

TEST(LogTicks, DecadesAroundTheDataWithMinorTicksWhenFew) {
  const struct {
    double lo, hi;
    std::vector<double> decades;
    std::size_t minor;
  } cases[] = {
      {0.02, 1.1, {0.01, 0.1, 1.0, 10.0}, 24},
      {2.0, 8.0, {1.0, 10.0}, 8},
      {1.0, 1.0, {1.0, 10.0}, 8},
      {0.01, 3.0, {0.01, 0.1, 1.0, 10.0}, 24},
      {1e-3, 1e3, {1e-3, 1e-2, 0.1, 1.0, 10.0, 100.0, 1e3}, 0},
      {1e-30, 1e30, {1e-30, 1e-24, 1e-18, 1e-12, 1e-6, 1.0, 1e6, 1e12, 1e18, 1e24, 1e30}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    const AxisTicks t = log_ticks(c.lo, c.hi);
    EXPECT_TRUE(t.log);
    ASSERT_EQ(t.values.size(), c.decades.size());
    for (std::size_t k = 0; k < c.decades.size(); ++k) {
      // Relative to each decade, since the values range from 1e-30 to 1e30 and one absolute
      // tolerance could not suit both.
      EXPECT_NEAR(t.values[k], c.decades[k], c.decades[k] * 1e-12);
    }
    EXPECT_EQ(t.lo, t.values.front());
    EXPECT_EQ(t.hi, t.values.back());
    EXPECT_EQ(t.minor.size(), c.minor);
  }
  // Ranges at the ends of the doubles stay on finite, positive decades.
  for (const auto& [lo, hi] : {std::pair{5e-324, 1.7e308}, std::pair{0.0, -1.0},
                               std::pair{std::nan(""), 1.0}, std::pair{1.7e308, 1.7e308}}) {
    // The four ranges are the smallest and nearly the largest double, a reversed range with no
    // positive value, a NaN end, and a range whose next decade up, 1e309, would overflow.
    const AxisTicks t = log_ticks(lo, hi);
    EXPECT_TRUE(t.lo > 0.0 && std::isfinite(t.hi) && t.lo < t.hi) << lo << " " << hi;
    // The first range covers more than 600 decades, so the labels must be thinned out.
    EXPECT_LE(t.values.size(), 11u);
  }
}

TEST(SvgPlotLogX, PointsAndCurveOnDecadesTheCurveEvenInLogX) {
  const Data d = replicate_data();
  SvgPlotInput in = input_for(d, 1);
  in.log_x = true;
  const Element root = parse_or_fail(svg_plot(in));
  const Panel main = panel(root, 0, true);
  // The data run from 0.02 to 2, so the axis reaches out to 0.01 and 10. These three decades also
  // give the 24 minor ticks per panel below.
  EXPECT_EQ(main.x_labels, (std::vector<std::string>{"0.01", "0.1", "1", "10"}));
  EXPECT_EQ(by_class(root, "minor-tick").size(), 2u * 24u) << "in both panels";
  const auto points = by_class(root, "data-point");
  ASSERT_EQ(points.size(), d.x1.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(attr(*points[i], "cx"), main.screen_x(d.x1[i]), pixel) << i;
    EXPECT_NEAR(attr(*points[i], "cy"), main.screen_y(d.y[i]), pixel) << i;
  }
  // 241 samples from 0.01 to 10, each a factor 10^(3/240) beyond the one before.
  const auto curves = by_class(root, "fit-curve");
  ASSERT_EQ(curves.size(), 1u);
  const auto path = path_points(curves[0]->attributes.at("d"));
  ASSERT_EQ(path.size(), 1u);
  ASSERT_EQ(path[0].size(), 241u);
  for (std::size_t k = 0; k < path[0].size(); ++k) {
    // Even steps in the exponent from -2 to 1: sample 80 is at -2 + 3 * 80/240 = -1, which is X =
    // 0.1.
    const double x = std::pow(10.0, -2.0 + 3.0 * static_cast<double>(k) / 240.0);
    EXPECT_NEAR(path[0][k].x, main.screen_x(x), pixel) << k;
    EXPECT_NEAR(path[0][k].y, main.screen_y(model(x, 0.0)), pixel) << k;
  }
}

// The logarithm of 0 is minus infinity and that of -1 is NaN. Both rows must vanish from the main
// panel and the residual panel, and neither may leak into the text as a coordinate.
TEST(SvgPlotLogX, XValuesNotAboveZeroHaveNoPlace) {
  Data d = replicate_data();
  d.x1[0] = 0.0;
  d.x1[1] = -1.0;
  SvgPlotInput in = input_for(d, 1);
  in.log_x = true;
  // Kept as text because the searches for nan and inf look at the raw output before it is parsed.
  const std::string svg = svg_plot(in);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
  const Element root = parse_or_fail(svg);
  EXPECT_EQ(by_class(root, "data-point").size(), d.x1.size() - 2);
  EXPECT_EQ(by_class(root, "residual-point").size(), d.x1.size() - 2);
}

TEST(SvgPlotErrorBars, EachPointPlusAndMinusItsSd) {
  const Data d = replicate_data();
  SvgPlotInput in = input_for(d, 2);
  in.sd = d.sd;
  const Element root = parse_or_fail(svg_plot(in));
  const Panel main = panel(root, 0);
  const auto bars = by_class(root, "error-bar");
  ASSERT_EQ(bars.size(), d.x1.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const auto segments = path_points(bars[i]->attributes.at("d"));
    // The first segment is the bar itself, drawn from y - SD up to y + SD; the caps follow. For
    // the first point it runs from 0.5 - 0.125 = 0.375 to 0.625.
    ASSERT_EQ(segments.size(), 3u) << "the bar and its two caps";
    EXPECT_NEAR(segments[0][0].x, main.screen_x(d.x1[i]), pixel);
    EXPECT_NEAR(segments[0][0].y, main.screen_y(d.y[i] - d.sd[i]), pixel) << i;
    EXPECT_NEAR(segments[0][1].y, main.screen_y(d.y[i] + d.sd[i]), pixel) << i;
  }
  EXPECT_NE(svg_plot(in).find("bars: \u00b1 SD of each point"), std::string::npos);
  // The tooltip gives the SD.
  EXPECT_NE(by_class(root, "data-point")[0]->children.at(0).text.find("v = 0.5 \u00b1 0.125 (SD)"),
            std::string::npos);
}

// Checks the grouping first on the returned points, then on the drawn plot, where the markers show
// the means but the residual panel still shows the single rows.
TEST(PlottedPoints, ReplicatesBecomeTheirMeanAndSampleSd) {
  const Data d = replicate_data();
  SvgPlotInput in = input_for(d, 2);
  in.replicate_means = true;
  const std::vector<PlotPoint> points = plotted_points(in);
  // By hand: (0.5 + 0.3)/2 = 0.4, SD sqrt(2 * 0.1^2 / 1); (1.0 + 0.8 + 0.6)/3 = 0.8, SD 0.2;
  // one point alone has no SD; the same X1 at another X2 is a point of its own.
  const struct {
    double x1, x2, mean, sd;
    int count;
  } expected[] = {{0.02, 0.0, 0.4, std::sqrt(0.02), 2}, {0.05, 0.0, 0.8, 0.2, 3},
                  {0.2, 0.0, 2.9, std::nan(""), 1},     {0.5, 0.0, 4.9, std::sqrt(0.18), 2},
                  {2.0, 0.0, 8.0, std::sqrt(0.18), 2},  {0.5, 5.0, 3.3, std::sqrt(0.08), 2}};
  ASSERT_EQ(points.size(), std::size(expected));
  for (std::size_t k = 0; k < points.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(points[k].x1, expected[k].x1);
    EXPECT_EQ(points[k].x2, expected[k].x2);
    EXPECT_NEAR(points[k].y, expected[k].mean, 1e-14);
    EXPECT_EQ(points[k].count, expected[k].count);
    // A NaN equals nothing, itself included, so the group of one needs its own check.
    if (std::isnan(expected[k].sd)) {
      EXPECT_TRUE(std::isnan(points[k].sd));
    } else {
      EXPECT_NEAR(points[k].sd, expected[k].sd, 1e-14);
    }
    // Compared exactly: the rows of a group share X1 and X2, so they all carry the same fitted
    // value.
    EXPECT_EQ(points[k].ycalc, model(expected[k].x1, expected[k].x2));
  }
  // Drawn: one marker per distinct X, a bar where there is an SD, every residual.
  in.sd = d.sd;  // the replicates' SD wins over a column of SDs
  const Element root = parse_or_fail(svg_plot(in));
  EXPECT_EQ(by_class(root, "data-point").size(), std::size(expected));
  // One bar fewer than there are markers, because the lone point at X = 0.2 has no SD, even though
  // the SD column holds a value for it.
  EXPECT_EQ(by_class(root, "error-bar").size(), std::size(expected) - 1);
  EXPECT_EQ(by_class(root, "residual-point").size(), d.x1.size());
  const Panel main = panel(root, 0);
  const auto bars = by_class(root, "error-bar");
  const auto first = path_points(bars[0]->attributes.at("d"));
  // The bar spans 0.4 plus and minus the replicates' 0.141. Taken from the column, the half-length
  // would be another number and the check would fail.
  EXPECT_NEAR(first[0][0].y, main.screen_y(0.4 - std::sqrt(0.02)), pixel);
  EXPECT_NEAR(first[0][1].y, main.screen_y(0.4 + std::sqrt(0.02)), pixel);
  // Marker 1 is the group of three at X = 0.05, and its tooltip names that count.
  EXPECT_NE(by_class(root, "data-point")[1]->children.at(0).text.find("(mean \u00b1 SD of 3)"),
            std::string::npos);
  const auto notes = [](const Element& e) {
    std::vector<std::string> found;
    for (const Element* n : by_class(e, "legend-note")) found.push_back(n->text);
    return found;
  };
  EXPECT_EQ(notes(root).back(), "bars: \u00b1 SD of its replicates");
  // Without replicates the legend says nothing of means.
  Data single = d;
  // Twelve different X values make every row a group of its own. They are assigned before the
  // input takes its spans.
  single.x1 = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
  SvgPlotInput one_each = input_for(single, 2);
  one_each.replicate_means = true;
  EXPECT_EQ(notes(parse_or_fail(svg_plot(one_each))).back(), "lower panel: residuals");
}

// Each band is one closed run of points, so the test pairs every upper point with the lower one at
// the same X.
TEST(SvgPlotBand, OutlinesTheCurvePlusAndMinusTheHalfWidthAtEachSample) {
  const Data d = replicate_data();
  SvgPlotInput in = input_for(d, 2);
  // The width depends on both arguments, so swapped or ignored ones would show: at X = 1 and I = 5
  // it is 0.2 + 0.1 + 0.05 = 0.35.
  const auto half_width = [](double x, double i) { return 0.2 + 0.1 * x + 0.01 * i; };
  in.band = half_width;
  in.band_note = "95% confidence band";
  const Element root = parse_or_fail(svg_plot(in));
  const Panel main = panel(root, 0);
  const auto bands = by_class(root, "confidence-band");
  const std::vector<double> levels{0.0, 5.0};
  ASSERT_EQ(bands.size(), levels.size());
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const auto outline = path_points(bands[l]->attributes.at("d"));
    ASSERT_EQ(outline.size(), 1u);
    // The 241 upper points go from left to right, then the 241 lower ones come back. Sample k
    // therefore faces point 481 - k: 0 faces 481, and 240 faces 241.
    ASSERT_EQ(outline[0].size(), 2u * 241u);
    for (std::size_t k = 0; k <= 240; ++k) {
      // On a linear axis the samples are evenly spaced from the first tick to the last, not from
      // the smallest X of the data to the largest.
      const double x = main.x_ticks.front() +
                       (main.x_ticks.back() - main.x_ticks.front()) * static_cast<double>(k) / 240;
      const double f = model(x, levels[l]);
      const double h = half_width(x, levels[l]);
      const PathPoint upper = outline[0][k];
      const PathPoint lower = outline[0][2 * 241 - 1 - k];
      EXPECT_NEAR(upper.x, main.screen_x(x), pixel);
      EXPECT_NEAR(lower.x, main.screen_x(x), pixel);
      EXPECT_NEAR(upper.y, main.screen_y(f + h), pixel) << l << " " << k;
      EXPECT_NEAR(lower.y, main.screen_y(f - h), pixel) << l << " " << k;
    }
  }
  EXPECT_EQ(texts(root, "legend-label").back(), "95% confidence band");
  // Where the half-width is not a number the band breaks into two outlines.
  in.band = [](double x, double) { return x > 0.9 && x < 1.1 ? std::nan("") : 0.3; };
  // The tree gets a name because by_class hands out pointers to its elements; with a temporary
  // they would dangle on the next line.
  const Element broken_root = parse_or_fail(svg_plot(in));
  const auto broken = by_class(broken_root, "confidence-band");
  ASSERT_EQ(broken.size(), 2u);
  // One outline on each side of the gap between 0.9 and 1.1, both within the path of the same
  // level.
  EXPECT_EQ(path_points(broken[0]->attributes.at("d")).size(), 2u);
}

TEST(SvgPlotLineweaverBurk, ReciprocalsOfThePointsAndOfTheModel) {
  Data d = replicate_data();
  // Left out: an X of 0, a Y of 0 and a negative Y.
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{1.5, -0.2}}) {
    // Appended after the twelve usable rows, so the index of a drawn reciprocal point still
    // matches its row in the data.
    d.x1.push_back(x);
    d.x2.push_back(0.0);
    d.y.push_back(y);
    d.ycalc.push_back(model(x, 0.0));
    d.res.push_back(y - model(x, 0.0));
  }
  SvgPlotInput in = input_for(d, 2);
  in.lineweaver_burk = true;
  const Element root = parse_or_fail(svg_plot(in));
  EXPECT_EQ(root.attributes.at("height"), "1140.00");
  // The double-reciprocal panel comes third, after the main panel and the residuals.
  const Panel lb = panel(root, 2);
  // The 1/[S] axis runs from half the largest 1/[S] (50) below zero up to it.
  EXPECT_EQ(lb.x_ticks.front(), -40.0);
  EXPECT_EQ(lb.x_ticks.back(), 60.0);
  const auto points = by_class(root, "lb-point");
  ASSERT_EQ(points.size(), d.x1.size() - 3);
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(attr(*points[i], "cx"), lb.screen_x(1.0 / d.x1[i]), pixel) << i;
    EXPECT_NEAR(attr(*points[i], "cy"), lb.screen_y(1.0 / d.y[i]), pixel) << i;
  }
  // The model transformed, not a line fitted to the points: 1/v = (0.5/10) u + 1/10, times
  // (1 + I/10), at 1/[S] = u.
  const auto lines = by_class(root, "lb-curve");
  const std::vector<double> levels{0.0, 5.0};
  ASSERT_EQ(lines.size(), levels.size());
  for (std::size_t l = 0; l < levels.size(); ++l) {
    // Counted over all runs of a path, so the total must be 241 whether or not the line is drawn
    // in one piece.
    int samples = 0;
    for (const auto& run : path_points(lines[l]->attributes.at("d"))) {
      for (const PathPoint& p : run) {
        // The drawn position is turned back into data units, and the line is then evaluated at
        // that u. For I = 0 and u = 2 it gives 0.05 * 2 + 0.1 = 0.2, the reciprocal of the model's
        // 5 at X = 0.5.
        const double u = lb.data_x(p.x);
        // The allowance is a ten-thousandth of the axis range, since both coordinates were rounded
        // to two decimals when written.
        EXPECT_NEAR(lb.data_y(p.y), (0.05 * u + 0.1) * (1.0 + levels[l] / 10.0),
                    (lb.y_ticks.back() - lb.y_ticks.front()) * 1e-4)
            << l << " " << u;
        ++samples;
      }
    }
    EXPECT_EQ(samples, 241);
  }
  const auto left_out = by_class(root, "legend-note lb-left-out");
  ASSERT_EQ(left_out.size(), 1u);
  EXPECT_EQ(left_out[0]->text, "3 points left out:");
  EXPECT_EQ(texts(root, "axis-title lb-x"), (std::vector<std::string>{"1/[S]"}));
  // Without points to leave out the legend has no such line.
  const Data positive = replicate_data();
  SvgPlotInput all_kept = input_for(positive, 2);
  all_kept.lineweaver_burk = true;
  // Here the temporary tree is enough, because the pointers are only counted before the statement
  // ends.
  EXPECT_TRUE(by_class(parse_or_fail(svg_plot(all_kept)), "legend-note lb-left-out").empty());
}

TEST(SvgPlotNames, AxesLegendAndTooltipsTakeTheNames) {
  const Data d = replicate_data();
  SvgPlotInput in = input_for(d, 2);
  // The X name holds an ampersand and angle brackets, and three of the names a character outside
  // ASCII. They read back unchanged only if the plot escapes them properly.
  in.names = PlotNames{"[S] (\u00b5M) & <co>", "I (nM)", "I (nM)", "rate (\u00b5M/min)"};
  in.lineweaver_burk = true;
  const Element root = parse_or_fail(svg_plot(in));
  EXPECT_EQ(texts(root, "axis-title x"), (std::vector<std::string>{"[S] (\u00b5M) & <co>"}));
  const auto y = by_class(root, "axis-title y");
  ASSERT_EQ(y.size(), 2u);
  EXPECT_EQ(y[0]->text, "rate (\u00b5M/min)");
  EXPECT_EQ(y[0]->attributes.at("transform"), "rotate(-90 28 260.00)") << "a long title upright";
  // The name goes in brackets under the 1/, so that a unit with a slash of its own stays within
  // the denominator.
  EXPECT_EQ(y[1]->text, "1/(rate (\u00b5M/min))");
  EXPECT_EQ(texts(root, "axis-title lb-x"), (std::vector<std::string>{"1/([S] (\u00b5M) & <co>)"}));
  EXPECT_EQ(texts(root, "legend-title").front(), "I (nM)");
  EXPECT_EQ(texts(root, "legend-label").front(), "I (nM) = 0");
  EXPECT_EQ(
      by_class(root, "data-point")[0]->children.at(0).text,
      "[S] (\u00b5M) & <co> = 0.02, I (nM) = 0, rate (\u00b5M/min) = 0.5, fitted " + [] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.6g", model(0.02, 0.0));
        return std::string(buf);
      }());
  // A symbol of up to three characters stays across the axis, as v does.
  in.names.y = "1/v";
  const Element across_root = parse_or_fail(svg_plot(in));
  const auto across = by_class(across_root, "axis-title y");
  EXPECT_EQ(across[0]->attributes.count("transform"), 0u);
}

}  // namespace
}  // namespace rivo
