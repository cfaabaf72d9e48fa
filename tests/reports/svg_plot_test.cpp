// The SVG plot: a well-formed XML document (checked by a small strict parser), one marker
// per data row in each panel, one curve per inhibitor level in the level's colour, the curve on
// the model, the axis titles, tick labels and legend.
#include "reports/svg_plot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reports/svg_plot_fixture.hpp"
#include "support/xml_reader.hpp"

namespace rivo {
namespace {

using testing::attr;
using testing::by_class;
using testing::Element;
using testing::parse_or_fail;
using testing::XmlReader;

// ---- Fixtures ------------------------------------------------------------------------------

using Data = testing::PlotData;
// Called as model(x, inhibitor). The fixture data below and the curve check both use it, so the
// function that input_for puts into the plot has to agree with it.
const auto model = testing::plot_model;
// The second argument is the number of X columns. With 1 the plot has a single curve whatever x2
// holds; with 2 each distinct x2 value is a level of its own.
const auto input_for = testing::plot_input;

// Observed values scattered around the model at three inhibitor levels.
[[nodiscard]] Data inhibition_data() {
  Data d;
  const double levels[] = {0.0, 5.0, 20.0};
  const double xs[] = {0.25, 0.5, 1.0, 2.0, 4.0};
  int k = 0;
  // The level is the outer loop, so rows 0 to 4 belong to level 0, rows 5 to 9 to level 5 and rows
  // 10 to 14 to level 20. Tests that compare marker i with row i rely on this fixed order.
  for (const double i : levels) {
    for (const double x : xs) {
      const double f = model(x, i);
      // The offset cycles through -0.3, 0 and +0.3. k runs on across the levels, so the first
      // point of each level differs: k = 0 gives -0.3, k = 5 gives +0.3 and k = 10 gives 0.
      const double y = f + ((k++ % 3) - 1) * 0.3;
      d.x1.push_back(x);
      d.x2.push_back(i);
      d.y.push_back(y);
      d.ycalc.push_back(f);
      d.res.push_back(y - f);
    }
  }
  return d;
}

// ---- Tests ---------------------------------------------------------------------------------

TEST(XmlReader, RejectsWhatIsNotWellFormed) {
  // Each string breaks one rule: crossed end tags, an unquoted value, a repeated attribute, a bare
  // ampersand, a bare less-than sign, no space between attributes, two roots, an entity XML does
  // not predefine, a less-than sign inside a value, and an unclosed root. The plot tests prove
  // well-formedness only as far as this reader is strict.
  for (const std::string bad : {"<svg><g></svg>", "<svg a=1/>", "<svg a=\"1\" a=\"2\"/>",
                                "<svg>a & b</svg>", "<svg>a < b</svg>", "<svg a=\"x\"b=\"y\"/>",
                                "<svg/><svg/>", "<svg>&nbsp;</svg>", "<svg a=\"<\"/>", "<svg>"}) {
    XmlReader reader(bad);
    EXPECT_FALSE(reader.parse().has_value()) << bad;
  }
  // The counterpart that must pass, so that a reader refusing everything would fail here. It has a
  // declaration and a comment before the root, single quotes, an entity, an empty element and
  // trailing white space.
  XmlReader good("<?xml version=\"1.0\"?>\n<!-- c --><svg a='1'><g>x &amp; y</g><h/></svg>\n");
  const std::optional<Element> root = good.parse();
  ASSERT_TRUE(root.has_value()) << good.error;
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].text, "x & y");
}

// The titles are compared after parsing, which decodes entities. A raw ampersand or less-than sign
// would stop the parse, and text escaped twice would come back with a visible entity, so equality
// shows exactly one round of escaping.
TEST(SvgPlot, IsWellFormedXmlWithTheSvgNamespaceAndEscapedTitle) {
  const Data d = inhibition_data();
  const Element root = parse_or_fail(svg_plot(input_for(d, 2)));
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(root.attributes.at("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(root.attributes.count("viewBox"), 1u);
  const auto titles = by_class(root, "title");
  ASSERT_EQ(titles.size(), 1u);
  EXPECT_EQ(titles[0]->text, "MIXED & <ODD> \"MODEL\"");
  const auto subtitle = by_class(root, "subtitle");
  ASSERT_EQ(subtitle.size(), 1u);
  EXPECT_EQ(subtitle[0]->text, "data/run 1.dat");
}

// Each panel must have 15 markers for the 15 rows, with one X column as well as with two.
TEST(SvgPlot, OneMarkerPerDataRowInEachPanel) {
  const Data d = inhibition_data();
  for (const int nx : {1, 2}) {
    const Element root = parse_or_fail(svg_plot(input_for(d, nx)));
    EXPECT_EQ(by_class(root, "data-point").size(), d.x1.size()) << nx;
    EXPECT_EQ(by_class(root, "residual-point").size(), d.x1.size()) << nx;
  }
  // Points that share a cell are still drawn one by one.
  Data twice;
  // Both rows are identical, so their markers coincide on the page. Merging equal points would
  // give a count of 1 instead of 2.
  for (int k = 0; k < 2; ++k) {
    twice.x1.push_back(0.02);
    twice.x2.push_back(0.0);
    twice.y.push_back(76.0);
    twice.ycalc.push_back(50.0);
    twice.res.push_back(26.0);
  }
  // by_class returns pointers into the parsed tree. The tree is a temporary here, which is enough
  // because the count is taken within the same expression; tests that follow the pointers keep the
  // root in a variable.
  EXPECT_EQ(by_class(parse_or_fail(svg_plot(input_for(twice, 1))), "data-point").size(), 2u);
}

TEST(SvgPlot, OneCurveAndOneColourPerInhibitorLevel) {
  const Data d = inhibition_data();
  const Element root = parse_or_fail(svg_plot(input_for(d, 2)));
  const auto curves = by_class(root, "fit-curve");
  ASSERT_EQ(curves.size(), 3u);
  std::map<std::string, int> colour_of_curve;
  for (std::size_t l = 0; l < curves.size(); ++l) {
    // Maps a stroke colour to the curve's position in the document, which is also its index in the
    // ascending levels. Two curves with the same colour would overwrite one another and leave
    // fewer than three entries.
    colour_of_curve[curves[l]->attributes.at("stroke")] = static_cast<int>(l);
  }
  EXPECT_EQ(colour_of_curve.size(), 3u) << "the levels need distinct colours";
  // Every point has its level's colour; the tooltip names the level.
  const auto points = by_class(root, "data-point");
  const std::vector<double> levels{0.0, 5.0, 20.0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The fill leads back to a curve and from there to its level. Marker i is taken to be row i,
    // so the plot has to write its markers in row order.
    const auto it = colour_of_curve.find(points[i]->attributes.at("fill"));
    ASSERT_NE(it, colour_of_curve.end());
    EXPECT_EQ(levels[static_cast<std::size_t>(it->second)], d.x2[i]) << i;
  }
  const auto legend = by_class(root, "legend-label");
  ASSERT_EQ(legend.size(), 3u);
  EXPECT_EQ(legend[0]->text, "[I] = 0");
  EXPECT_EQ(legend[1]->text, "[I] = 5");
  EXPECT_EQ(legend[2]->text, "[I] = 20");
  // One X column: a single curve, and the legend says what points and line are.
  const Element one = parse_or_fail(svg_plot(input_for(d, 1)));
  EXPECT_EQ(by_class(one, "fit-curve").size(), 1u);
  const auto one_legend = by_class(one, "legend-label");
  ASSERT_EQ(one_legend.size(), 2u);
  EXPECT_EQ(one_legend[0]->text, "observed");
  EXPECT_EQ(one_legend[1]->text, "fitted model");
}

TEST(SvgPlot, AxisTitlesAndTickLabels) {
  const Data d = inhibition_data();
  const Element root = parse_or_fail(svg_plot(input_for(d, 2)));
  std::vector<std::string> titles;
  for (const std::string cls : {"axis-title x", "axis-title y", "axis-title residual"}) {
    const auto found = by_class(root, cls);
    ASSERT_EQ(found.size(), 1u) << cls;
    titles.push_back(found[0]->text);
  }
  EXPECT_EQ(titles[0], "[S]");
  EXPECT_EQ(titles[1], "v");
  EXPECT_EQ(titles[2], "residual");
  // X from 0 to 4 (step 1) under both panels; Y from 0 to 10 (step 2).
  std::vector<std::string> x_labels, y_labels;
  // Labels are gathered in document order across both panels, hence ten X labels for five ticks.
  // The main panel comes first.
  for (const Element* e : by_class(root, "tick-label x")) x_labels.push_back(e->text);
  for (const Element* e : by_class(root, "tick-label y")) y_labels.push_back(e->text);
  const std::vector<std::string> x_expected{"0", "1", "2", "3", "4"};
  // An ASSERT, because the iterator arithmetic below would run past the end of a shorter list.
  ASSERT_EQ(x_labels.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(x_labels.begin(), x_labels.begin() + 5), x_expected);
  EXPECT_EQ(std::vector<std::string>(x_labels.begin() + 5, x_labels.end()), x_expected);
  // Only a lower bound: the first six labels are the main panel's, and the number that may follow
  // them is not fixed here.
  ASSERT_GE(y_labels.size(), 6u);
  const std::vector<std::string> y_expected{"0", "2", "4", "6", "8", "10"};
  EXPECT_EQ(std::vector<std::string>(y_labels.begin(), y_labels.begin() + 6), y_expected);
}

// Screen position back to data: the frame of the main panel spans the first and last ticks.
struct Frame {
  // In SVG units, where y grows downwards: top is the smaller y and top + height is the bottom
  // edge.
  double left, top, width, height;
};
[[nodiscard]] Frame main_frame(const Element& root) {
  const auto frames = by_class(root, "frame");
  // gtest's ASSERT macros need a function returning void, so the count is an EXPECT and at(0)
  // throws if there is no frame at all.
  EXPECT_EQ(frames.size(), 2u);
  const Element& f = *frames.at(0);
  return {attr(f, "x"), attr(f, "y"), attr(f, "width"), attr(f, "height")};
}

TEST(SvgPlot, MarkersSitAtTheirDataCoordinates) {
  const Data d = inhibition_data();
  const Element root = parse_or_fail(svg_plot(input_for(d, 2)));
  const Frame f = main_frame(root);
  const auto points = by_class(root, "data-point");
  ASSERT_EQ(points.size(), d.x1.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Axes 0..4 and 0..10 (see the tick labels).
    const double x = (attr(*points[i], "cx") - f.left) / f.width * 4.0;
    // Measured up from the bottom edge because SVG y grows downwards. A marker a quarter of the
    // height above the bottom gives 0.25 * 10 = 2.5.
    const double y = (f.top + f.height - attr(*points[i], "cy")) / f.height * 10.0;
    // The tolerances leave room for rounded coordinates: 0.01 of 4 is 1/400 of the frame's width,
    // and 0.02 of 10 is 1/500 of its height.
    EXPECT_NEAR(x, d.x1[i], 0.01) << i;
    EXPECT_NEAR(y, d.y[i], 0.02) << i;
  }
}

TEST(SvgPlot, CurvesFollowTheModel) {
  const Data d = inhibition_data();
  const Element root = parse_or_fail(svg_plot(input_for(d, 2)));
  const Frame f = main_frame(root);
  const auto curves = by_class(root, "fit-curve");
  const std::vector<double> levels{0.0, 5.0, 20.0};
  ASSERT_EQ(curves.size(), levels.size());
  for (std::size_t l = 0; l < curves.size(); ++l) {
    // The path is read as tokens separated by white space, each a letter followed by x, a comma
    // and y. Writing a space after the letter or the comma would break this parsing.
    std::istringstream path(curves[l]->attributes.at("d"));
    std::string step;
    int samples = 0;
    while (path >> step) {
      ASSERT_TRUE(step[0] == 'M' || step[0] == 'L') << step;
      const auto comma = step.find(',');
      // For "L12.5,80" the comma is at index 5, so substr(1, 4) gives "12.5" and the rest after
      // the comma gives "80".
      const double sx = std::stod(step.substr(1, comma - 1));
      const double sy = std::stod(step.substr(comma + 1));
      const double x = (sx - f.left) / f.width * 4.0;
      const double y = (f.top + f.height - sy) / f.height * 10.0;
      // The model is evaluated at the sample's own x, so the test does not depend on where or how
      // densely the curve is sampled.
      EXPECT_NEAR(y, model(x, levels[l]), 0.03) << l << " " << x;
      ++samples;
    }
    // Each level has just five data points, so joining them would give five steps.
    EXPECT_GT(samples, 100) << "a smooth curve, not a line through the data";
  }
}

TEST(SvgPlot, ModelValuesThatAreNotFiniteBreakTheCurve) {
  Data d;
  // Data on both sides of zero make the X axis cover the region where the model below is
  // undefined.
  for (const double x : {-2.0, -1.0, 1.0, 2.0}) {
    d.x1.push_back(x);
    d.x2.push_back(0.0);
    d.y.push_back(std::abs(x));
    d.ycalc.push_back(std::abs(x));
    d.res.push_back(0.0);
  }
  SvgPlotInput in = input_for(d, 1);
  in.model = [](double x, double) { return x < 0.0 ? std::nan("") : std::sqrt(x); };
  const Element root = parse_or_fail(svg_plot(in));
  const auto curves = by_class(root, "fit-curve");
  ASSERT_EQ(curves.size(), 1u);
  const std::string path = curves[0]->attributes.at("d");
  EXPECT_EQ(path.find("NaN"), std::string::npos);
  EXPECT_EQ(path.find("nan"), std::string::npos);
  // The last M is also the first character, so the path has a single move and the defined part is
  // one unbroken run.
  EXPECT_EQ(path.rfind('M'), 0u) << "the curve starts where the model is defined";
  // A model that is never defined draws no curve, and the document is still valid.
  in.model = [](double, double) { return std::nan(""); };
  // With no finite sample the element is left out altogether, rather than written with empty path
  // data.
  EXPECT_TRUE(by_class(parse_or_fail(svg_plot(in)), "fit-curve").empty());
}

TEST(NiceTicks, StepsOfOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double lo, hi;
    int target;
    double step, first, last;
  };
  // The target is approximate. For 0 to 207 with target 5 the raw step is 41.4, which becomes 50
  // and gives 0 to 250; for -25.4 to 25.4 with target 4 it is 12.7, which becomes 10 and gives
  // seven ticks. A range without width is opened up: 3 becomes 2.7 to 3.3, and 0 becomes 0 to 1.
  const std::vector<Case> cases = {
      {0.0, 1.1, 5, 0.2, 0.0, 1.2},        {0.0, 207.0, 5, 50.0, 0.0, 250.0},
      {-25.4, 25.4, 4, 10.0, -30.0, 30.0}, {0.0, 0.132, 5, 0.02, 0.0, 0.14},
      {0.0, 700.0, 5, 100.0, 0.0, 700.0},  {3.0, 3.0, 5, 0.1, 2.7, 3.3},
      {0.0, 0.0, 5, 0.2, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    const AxisTicks t = nice_ticks(c.lo, c.hi, c.target);
    EXPECT_NEAR(t.step, c.step, c.step * 1e-12) << c.lo << " " << c.hi;
    // Multiples of steps such as 0.2 are not exact in binary, so the ends are compared within a
    // billionth of a step. The first and last values must equal lo and hi exactly.
    EXPECT_NEAR(t.lo, c.first, c.step * 1e-9) << c.lo << " " << c.hi;
    EXPECT_NEAR(t.hi, c.last, c.step * 1e-9) << c.lo << " " << c.hi;
    ASSERT_FALSE(t.values.empty());
    EXPECT_EQ(t.values.front(), t.lo);
    EXPECT_EQ(t.values.back(), t.hi);
    EXPECT_LE(t.lo, c.lo);
    EXPECT_GE(t.hi, c.hi);
  }
  // A NaN bound falls back to the axis 0 to 1.
  const AxisTicks bad = nice_ticks(std::nan(""), 1.0);
  EXPECT_EQ(bad.lo, 0.0);
  EXPECT_EQ(bad.hi, 1.0);
}

// Ranges at the edges of the doubles: a finite axis with at least two ordered ticks inside it,
// never an infinity or a count of ticks without bound.
TEST(NiceTicks, RangesAtTheEdgesOfTheDoublesGiveAFiniteAxis) {
  constexpr double big = std::numeric_limits<double>::max();
  constexpr double tiny = std::numeric_limits<double>::denorm_min();
  // From -big to big the difference hi - lo overflows to infinity, and the smallest subnormal
  // divided by 5 rounds to zero. Near 1e20 neighbouring doubles are 16384 apart, so a range of 1e5
  // is only about six doubles wide.
  const struct {
    double lo, hi;
    int target;
  } cases[] = {
      {-1.7e308, 1.7e308, 5}, {-big, big, 4},        {0.0, big, 5},         {-big, 0.0, 1},
      {big, big, 5},          {-big, -big, 5},       {1.7e308, 1.7e308, 5}, {tiny, tiny, 5},
      {0.0, tiny, 5},         {1e20, 1e20 + 1e5, 5}, {-1e300, 1e-300, 5},   {0.0, 1e-310, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    const AxisTicks t = nice_ticks(c.lo, c.hi, c.target);
    EXPECT_TRUE(std::isfinite(t.lo) && std::isfinite(t.hi) && std::isfinite(t.step));
    // The nice ends may fall short of the data by the rounding allowance of a billionth step.
    EXPECT_LE(t.lo, std::min(c.lo, c.hi) + t.step * 1e-9);
    EXPECT_GE(t.hi, std::max(c.lo, c.hi) - t.step * 1e-9);
    ASSERT_GE(t.values.size(), 2u);
    EXPECT_LE(t.values.size(), 1001u);
    for (std::size_t i = 0; i < t.values.size(); ++i) {
      EXPECT_TRUE(std::isfinite(t.values[i]));
      EXPECT_GE(t.values[i], t.lo);
      EXPECT_LE(t.values[i], t.hi);
      if (i > 0) {
        // Strict order catches a step too small to change the value it is added to, which would
        // repeat the same tick.
        EXPECT_LT(t.values[i - 1], t.values[i]);
      }
      EXPECT_FALSE(tick_label(t.values[i], t.step).empty());
    }
  }
}

// Data at the edges of the doubles still make a valid plot with every coordinate finite.
TEST(SvgPlot, ExtremeValuesGiveFiniteCoordinates) {
  constexpr double big = 1.7e308;
  const struct {
    const char* what;
    std::vector<double> x1, y, ycalc;
  } cases[] = {
      {"y at both ends", {1, 2, 3}, {-big, big, 1}, {-big, big, 1}},
      {"x at both ends", {-big, 0, big}, {1, 2, 3}, {1, 2, 3}},
      {"all at the top", {big, big, big}, {big, big, big}, {big, big, big}},
      {"fitted values overflow", {1, 2, 3}, {1, 2, 3}, {-big, big, -big}},
      {"narrow and far from zero", {1e20, 1e20 + 1e5, 1e20 + 2e5}, {1, 2, 3}, {1, 2, 3}},
      {"subnormal", {4.9e-324, 4.9e-324, 4.9e-324}, {4.9e-324, 0, 4.9e-324}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Data d;
    d.x1 = c.x1;
    d.x2.assign(c.x1.size(), 0.0);
    d.y = c.y;
    d.ycalc = c.ycalc;
    // The residuals themselves stay finite, since 1 - (-1.7e308) rounds to 1.7e308, but in the
    // case of large fitted values their range from one end to the other overflows.
    for (std::size_t i = 0; i < c.y.size(); ++i) d.res.push_back(c.y[i] - c.ycalc[i]);
    SvgPlotInput in = input_for(d, 1);
    // Overflows to infinity for x = 1e20 or 1.7e308, while x from 1 to 3 gives finite values far
    // above the data. The curve has to cope with both.
    in.model = [](double x, double) { return x * 1e300; };
    const std::string svg = svg_plot(in);
    // This searches the whole document, so titles and labels used by the fixture must not contain
    // these letters in lower case.
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    const Element root = parse_or_fail(svg);
    for (const char* cls : {"data-point", "residual-point"}) {
      for (const Element* e : by_class(root, cls)) {
        EXPECT_TRUE(std::isfinite(attr(*e, "cx")) && std::isfinite(attr(*e, "cy")));
      }
    }
    for (const char* cls : {"grid", "tick", "zero-line"}) {
      for (const Element* e : by_class(root, cls)) {
        for (const char* key : {"x1", "y1", "x2", "y2"}) EXPECT_TRUE(std::isfinite(attr(*e, key)));
      }
    }
    EXPECT_GE(by_class(root, "tick-label x").size(), 2u);
    EXPECT_GE(by_class(root, "tick-label y").size(), 4u);
  }
}

TEST(TickLabel, AsManyDecimalsAsTheStepNeeds) {
  // A step of 0.2 needs one decimal, which also hides the rounding error in the value. The
  // decimals follow the step and not the value, so 1 at step 0.5 is "1.0". Rounding residue around
  // zero prints as a plain "0" without a sign, and large steps switch to exponent form.
  EXPECT_EQ(tick_label(0.6000000000000001, 0.2), "0.6");
  EXPECT_EQ(tick_label(1.0, 0.5), "1.0");
  EXPECT_EQ(tick_label(250.0, 50.0), "250");
  EXPECT_EQ(tick_label(-0.005, 0.005), "-0.005");
  EXPECT_EQ(tick_label(-1e-18, 0.2), "0");
  EXPECT_EQ(tick_label(2e7, 1e7), "2e+07");
}

TEST(InhibitorLevels, DistinctAscendingValues) {
  const std::vector<double> x2{25.0, 0.0, 6.25, 0.0, 25.0};
  EXPECT_EQ(inhibitor_levels(x2, 2), (std::vector<double>{0.0, 6.25, 25.0}));
  // With one X column the values are ignored and the single level is 0. Empty input gives the
  // same, so there is still one level to draw a curve for.
  EXPECT_EQ(inhibitor_levels(x2, 1), (std::vector<double>{0.0}));
  EXPECT_EQ(inhibitor_levels({}, 2), (std::vector<double>{0.0}));
}

TEST(InhibitorLevels, AnXValueThatIsNotANumberIsNoLevel) {
  // NaN compares false with everything: sorted with the rest it would split equal levels.
  const double nan = std::nan("");
  const std::vector<double> x2{0.5, nan, 0.5, 1.0, nan, 0.25};
  EXPECT_EQ(inhibitor_levels(x2, 2), (std::vector<double>{0.25, 0.5, 1.0}));
  EXPECT_EQ(inhibitor_levels(std::vector<double>{nan, nan}, 2), (std::vector<double>{0.0}));
  Data d = inhibition_data();
  // Row 1 is the second point of level 0. Four other rows keep that level, so three curves and
  // three legend entries remain.
  d.x2[1] = nan;
  const Element root = parse_or_fail(svg_plot(input_for(d, 2)));
  EXPECT_EQ(by_class(root, "fit-curve").size(), 3u);
  const auto legend = by_class(root, "legend-label");
  ASSERT_EQ(legend.size(), 3u);
  EXPECT_EQ(legend[0]->text, "[I] = 0");
  EXPECT_EQ(legend[1]->text, "[I] = 5");
  EXPECT_EQ(legend[2]->text, "[I] = 20");
  // The row whose level is NaN still gets its marker, because its x and y are ordinary numbers.
  EXPECT_EQ(by_class(root, "data-point").size(), d.x1.size());
}

}  // namespace
}  // namespace rivo
