// The built batch tool's plots of the shipped examples, one of each kind, read back through
// their own tick labels: the axis titles a table's headers give, the decades of --log-x and its
// refusal, the error bars of --weight sd and --replicates mean, the confidence band of --band
// against a hand computation of the delta method, and the double-reciprocal panel against the
// fitted model transformed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_support.hpp"
#include "support/svg_panels.hpp"
#include "support/xml_reader.hpp"

namespace rivo {
namespace {

using json = nlohmann::ordered_json;
using testing::attr;
using testing::by_class;
using testing::CommandResult;
using testing::Element;
using testing::example;
using testing::panel;
using testing::Panel;
using testing::parse_or_fail;
using testing::path_points;
using testing::PathPoint;
using testing::read_file;
using testing::run_batch_exe;
using testing::TempDir;

// Coordinates are written with two decimals.
constexpr double pixel = 0.006;

struct Row {
  double x = 0.0, y = 0.0, sd = 0.0;
};

// The rows of a table of numbers with a header (X, Y and, if there, SD in its first columns).
[[nodiscard]] std::vector<Row> table_rows(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::vector<double> cells;
    std::istringstream cells_in(line);
    for (std::string cell; std::getline(cells_in, cell, ',');) cells.push_back(std::stod(cell));
    rows.push_back({cells.at(0), cells.at(1), cells.size() > 2 ? cells[2] : 0.0});
  }
  return rows;
}

// The data rows of a data file (lines 5 on, to the first empty line): X1, X2 (two-X models), Y.
[[nodiscard]] std::vector<std::vector<double>> data_rows(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 4; ++k) std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line) && line.find_first_not_of(" \t\r") != std::string::npos) {
    std::istringstream values(line);
    std::vector<double> row;
    for (double v; values >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// The columns of the dose-response example (its SD column is a third column of numbers).
const std::string dose_x = "conc (\u00b5M)";
const std::string dose_y = "response (%)";

// A run in a folder of its own with the named examples in it; the plot and the JSON entry.
struct PlotRun {
  TempDir dir;
  CommandResult result;
  Element root;
  json entry;
};

void run_plot(PlotRun& run, const std::vector<std::string>& examples,
              std::vector<std::string> args) {
  for (const std::string& name : examples) run.dir.write(name, example(name));
  args.insert(args.begin(), {"--svg", "plot.svg", "--json", "out.json"});
  for (const std::string& name : examples) args.push_back(name);
  run.result = run_batch_exe(args, run.dir.path());
  ASSERT_EQ(run.result.status, 0) << run.result.err;
  run.root = parse_or_fail(read_file(run.dir.path() / "plot.svg"));
  run.entry = json::parse(read_file(run.dir.path() / "out.json"))["files"][0];
}

[[nodiscard]] std::string text_of(const Element& root, const std::string& cls) {
  const auto found = by_class(root, cls);
  EXPECT_EQ(found.size(), 1u) << cls;
  return found.empty() ? "" : found[0]->text;
}

[[nodiscard]] std::vector<double> parameters(const json& entry) {
  std::vector<double> p;
  for (const json& q : entry["parameters"]) p.push_back(q["value"].get<double>());
  return p;
}

// ---- Hill model by hand: f = Vmax x^n / (x^n + K^n), P1 = K, P2 = Vmax, P3 = n --------------

[[nodiscard]] double hill(const std::vector<double>& p, double x) {
  const double u = std::pow(x, p[2]);
  return p[1] * u / (u + std::pow(p[0], p[2]));
}

[[nodiscard]] std::vector<double> hill_gradient(const std::vector<double>& p, double x) {
  const double u = std::pow(x, p[2]);
  const double w = std::pow(p[0], p[2]);
  const double d = u + w;
  return {-p[1] * u * p[2] * w / p[0] / (d * d), u / d,
          p[1] * u * w * (std::log(x) - std::log(p[0])) / (d * d)};
}

// The inverse of a small symmetric positive matrix by Gauss-Jordan elimination.
[[nodiscard]] std::vector<std::vector<double>> inverse(std::vector<std::vector<double>> a) {
  const std::size_t n = a.size();
  std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1.0;
  for (std::size_t c = 0; c < n; ++c) {
    const double pivot = a[c][c];
    for (std::size_t j = 0; j < n; ++j) {
      a[c][j] /= pivot;
      inv[c][j] /= pivot;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (std::size_t j = 0; j < n; ++j) {
        a[r][j] -= f * a[c][j];
        inv[r][j] -= f * inv[c][j];
      }
    }
  }
  return inv;
}

// The delta method by hand: C = s^2 (J' W J)^-1 with s^2 = sum w r^2 / (n - 3), and the band's
// half-width t sqrt(g' C g).
struct HandBand {
  std::vector<std::vector<double>> c;
  double t = 0.0;

  HandBand(const std::vector<double>& p, const std::vector<Row>& rows, bool weighted, double t95)
      : t(t95) {
    std::vector<std::vector<double>> a(3, std::vector<double>(3, 0.0));
    double ss = 0.0;
    for (const Row& r : rows) {
      const double w = weighted ? 1.0 / (r.sd * r.sd) : 1.0;
      const std::vector<double> g = hill_gradient(p, r.x);
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) a[i][j] += w * g[i] * g[j];
      }
      const double e = r.y - hill(p, r.x);
      ss += w * e * e;
    }
    c = inverse(a);
    const double s2 = ss / static_cast<double>(rows.size() - 3);
    for (auto& row : c) {
      for (double& v : row) v *= s2;
    }
  }
  [[nodiscard]] double half_width(const std::vector<double>& p, double x) const {
    const std::vector<double> g = hill_gradient(p, x);
    double v = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) v += g[i] * c[i][j] * g[j];
    }
    return t * std::sqrt(v);
  }
};

// The band polygon of the plot, vertex by vertex, against the hand computation at the sample
// points 10^(-2 + 3k/240) of the axis 0.01 ... 10.
void expect_band_by_hand(const PlotRun& run, const std::vector<Row>& rows, bool weighted) {
  const std::vector<double> p = parameters(run.entry);
  // 18 points, 3 parameters: 15 degrees of freedom, t(0.975; 15) = 2.131.
  const HandBand hand(p, rows, weighted, 2.131);
  // The hand covariance is the one the printed standard errors come from.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(
        std::sqrt(hand.c[k][k]) / run.entry["parameters"][k]["standard_error"].get<double>(), 1.0,
        1e-6)
        << k;
  }
  const Panel main = panel(run.root, 0, true);
  ASSERT_EQ(main.x_ticks.front(), 0.01);
  ASSERT_EQ(main.x_ticks.back(), 10.0);
  const auto bands = by_class(run.root, "confidence-band");
  ASSERT_EQ(bands.size(), 1u);
  const auto outline = path_points(bands[0]->attributes.at("d"));
  ASSERT_EQ(outline.size(), 1u);
  ASSERT_EQ(outline[0].size(), 2u * 241u);
  for (std::size_t k = 0; k <= 240; ++k) {
    const double x = std::pow(10.0, -2.0 + 3.0 * static_cast<double>(k) / 240.0);
    const double f = hill(p, x);
    const double h = hand.half_width(p, x);
    const PathPoint upper = outline[0][k];
    const PathPoint lower = outline[0][2 * 241 - 1 - k];
    EXPECT_NEAR(upper.x, main.screen_x(x), pixel) << k;
    EXPECT_NEAR(lower.x, main.screen_x(x), pixel) << k;
    EXPECT_NEAR(upper.y, main.screen_y(f + h), pixel) << k << " x " << x;
    EXPECT_NEAR(lower.y, main.screen_y(f - h), pixel) << k << " x " << x;
  }
}

// ---- Axis titles -----------------------------------------------------------------------------

TEST(BatchPlot, AxisTitlesFromTheTableHeadersOrTheOptionsTheCatalogueNamesForDataFiles) {
  REQUIRE_EXE();
  {
    PlotRun run;
    run_plot(run, {"dose_response.csv"}, {"--model", "2", "--x1", dose_x, "--y", dose_y});
    EXPECT_EQ(text_of(run.root, "axis-title x"), "conc (\u00b5M)");
    EXPECT_EQ(text_of(run.root, "axis-title y"), "response (%)");
  }
  {
    PlotRun run;
    run_plot(run, {"dose_response.csv"},
             {"--model", "2", "--x1", dose_x, "--y", dose_y, "--x-label",
              "[agonist] (\u00b5M) <log>", "--y-label", "effect"});
    EXPECT_EQ(text_of(run.root, "axis-title x"), "[agonist] (\u00b5M) <log>");
    EXPECT_EQ(text_of(run.root, "axis-title y"), "effect");
  }
  {
    PlotRun run;
    run_plot(run, {"inhibition_competitive.dat"}, {});
    EXPECT_EQ(text_of(run.root, "axis-title x"), "[S]");
    EXPECT_EQ(text_of(run.root, "axis-title y"), "v");
    EXPECT_EQ(by_class(run.root, "legend-title")[0]->text, "Inhibitor [I]");
    EXPECT_EQ(by_class(run.root, "legend-label")[0]->text, "[I] = 0");
  }
  {
    // A two-X table: the X2 header names the legend's levels.
    PlotRun run;
    run.dir.write("inh.csv",
                  "S (mM),I (nM),v\n1,0,2.5\n2,0,4.0\n5,0,6.1\n10,0,7.4\n1,5,1.6\n2,5,2.8\n"
                  "5,5,4.9\n10,5,6.3\n");
    run_plot(run, {}, {"--model", "3", "inh.csv"});
    EXPECT_EQ(text_of(run.root, "axis-title x"), "S (mM)");
    EXPECT_EQ(by_class(run.root, "legend-title")[0]->text, "I (nM)");
    EXPECT_EQ(by_class(run.root, "legend-label")[1]->text, "I (nM) = 5");
  }
}

// ---- --log-x -------------------------------------------------------------------------------

TEST(BatchPlot, LogXPutsTheDoseResponseSeriesOnDecades) {
  REQUIRE_EXE();
  PlotRun run;
  run_plot(run, {"dose_response.csv"}, {"--model", "2", "--x1", dose_x, "--y", dose_y, "--log-x"});
  const Panel main = panel(run.root, 0, true);
  EXPECT_EQ(main.x_labels, (std::vector<std::string>{"0.01", "0.1", "1", "10"}));
  const std::vector<Row> rows = table_rows(example("dose_response.csv"));
  const auto points = by_class(run.root, "data-point");
  ASSERT_EQ(points.size(), rows.size());
  const json& data = run.entry["points"];
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(attr(*points[i], "cx"), main.screen_x(data[i]["x1"].get<double>()), pixel);
  }
  // The six concentrations 0.01 ... 3 spread over the panel, a factor of 3 or so apart.
  EXPECT_NEAR(main.screen_x(0.01), main.left, pixel);
  EXPECT_NEAR(main.screen_x(3.0) - main.screen_x(1.0),
              (main.right - main.left) * std::log10(3.0) / 3, pixel);
}

TEST(BatchPlot, LogXRefusesThePlotOfAnXNotAboveZero) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("inhibition_mixed.dat", example("inhibition_mixed.dat"));
  const CommandResult r = run_batch_exe(
      {"--svg", "plot.svg", "--json", "out.json", "--log-x", "inhibition_mixed.dat"}, dir.path());
  EXPECT_EQ(r.status, 1) << "a plot asked for and not written";
  // Line 65 of the file is the first with X1 = 0.
  EXPECT_NE(r.err.find("inhibition_mixed.dat: --log-x needs every X1 above 0, and X1 = 0 in line "
                       "65 is not; no plot is written"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plot.svg"));
  const json entry = json::parse(read_file(dir.path() / "out.json"))["files"][0];
  EXPECT_EQ(entry["status"], "fitted");
  EXPECT_FALSE(entry.contains("svg"));
}

// ---- Error bars ------------------------------------------------------------------------------

TEST(BatchPlot, SdWeightsDrawEachPointsSdWhereverTheSortPutsIt) {
  REQUIRE_EXE();
  // Rows in falling X1, each with an SD of its own: the sort reverses them.
  PlotRun run;
  run.dir.write("sd.csv",
                "S,v,sd\n3,92,9\n1,80,8\n0.3,50,5\n0.3,48,4.5\n0.1,21,2\n0.03,6,0.7\n0.01,2,0.2\n");
  run_plot(run, {}, {"--model", "2", "--weight", "sd", "--sd", "sd", "sd.csv"});
  const std::vector<Row> rows = table_rows(read_file(run.dir.path() / "sd.csv"));
  const Panel main = panel(run.root, 0);
  const auto points = by_class(run.root, "data-point");
  const auto bars = by_class(run.root, "error-bar");
  ASSERT_EQ(bars.size(), rows.size());
  ASSERT_EQ(points.size(), rows.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const double x = main.data_x(attr(*points[i], "cx"));
    const double y = main.data_y(attr(*points[i], "cy"));
    const Row* row = nullptr;
    for (const Row& r : rows) {
      if (std::abs(r.x - x) < 0.01 && std::abs(r.y - y) < 0.1) row = &r;
    }
    ASSERT_NE(row, nullptr) << x << " " << y;
    const auto segments = path_points(bars[i]->attributes.at("d"));
    EXPECT_NEAR(segments[0][0].y, main.screen_y(row->y - row->sd), pixel) << i;
    EXPECT_NEAR(segments[0][1].y, main.screen_y(row->y + row->sd), pixel) << i;
  }
}

TEST(BatchPlot, ReplicatesMeanDrawsEachXOnceAsMeanAndSdTheFitKeepsEveryPoint) {
  REQUIRE_EXE();
  PlotRun plain;
  run_plot(plain, {"puromycin.dat"}, {});
  PlotRun run;
  run_plot(run, {"puromycin.dat"}, {"--replicates", "mean"});
  EXPECT_EQ(run.entry["parameters"], plain.entry["parameters"]) << "the fit is the same";
  // Duplicates at every concentration of the file, by hand: mean and sample SD.
  const std::vector<std::vector<double>> rows = data_rows(example("puromycin.dat"));
  ASSERT_EQ(rows.size(), 12u);
  const Panel main = panel(run.root, 0);
  const auto points = by_class(run.root, "data-point");
  const auto bars = by_class(run.root, "error-bar");
  ASSERT_EQ(points.size(), 6u);
  ASSERT_EQ(bars.size(), 6u);
  EXPECT_EQ(by_class(run.root, "residual-point").size(), 12u);
  for (std::size_t k = 0; k < 6; ++k) {
    const double a = rows[2 * k][1];
    const double b = rows[2 * k + 1][1];
    const double mean = (a + b) / 2.0;
    const double sd = std::abs(a - b) / std::sqrt(2.0);
    EXPECT_NEAR(attr(*points[k], "cx"), main.screen_x(rows[2 * k][0]), pixel) << k;
    EXPECT_NEAR(attr(*points[k], "cy"), main.screen_y(mean), pixel) << k;
    const auto segments = path_points(bars[k]->attributes.at("d"));
    EXPECT_NEAR(segments[0][0].y, main.screen_y(mean - sd), pixel) << k;
    EXPECT_NEAR(segments[0][1].y, main.screen_y(mean + sd), pixel) << k;
  }
}

// ---- The confidence band -------------------------------------------------------------------

TEST(BatchPlot, BandIsTheDeltaMethodByHandAtEverySample) {
  REQUIRE_EXE();
  PlotRun run;
  run_plot(run, {"dose_response.csv"},
           {"--model", "2", "--x1", dose_x, "--y", dose_y, "--log-x", "--band"});
  expect_band_by_hand(run, table_rows(example("dose_response.csv")), false);
  const auto legend = by_class(run.root, "legend-label");
  EXPECT_EQ(legend.back()->text, "95% confidence band");
}

TEST(BatchPlot, BandOfAnSdWeightedFitUsesTheWeightedCovariance) {
  REQUIRE_EXE();
  // The example's rows under plain column names.
  const std::string source = example("dose_response.csv");
  PlotRun run;
  run.dir.write("dose.csv", "conc,response,sd" + source.substr(source.find('\n')));
  run_plot(run, {},
           {"--model", "2", "--log-x", "--band", "--weight", "sd", "--sd", "sd", "dose.csv"});
  expect_band_by_hand(run, table_rows(source), true);
}

// The fit runs in units of ordinary size (a power of two times the file's); the band's step and
// covariance follow, so [S] a billion times smaller moves nothing but the X axis (a step in the
// file's units would be larger than Km itself).
TEST(BatchPlot, BandDoesNotDependOnTheUnitsOfTheData) {
  REQUIRE_EXE();
  PlotRun mm;
  run_plot(mm, {"puromycin.dat"}, {"--band"});
  std::string molar = "1\n0.1E-9 200.0\n0.001E-9 1.0\n10.0E-9 1000.0\n";
  for (const auto& r : data_rows(example("puromycin.dat"))) {
    std::ostringstream line;
    line << r[0] << "E-9 " << r[1] << "\n";
    molar += line.str();
  }
  PlotRun m;
  m.dir.write("molar.dat", molar);
  run_plot(m, {}, {"--band", "molar.dat"});
  ASSERT_NE(m.entry["rescaled"]["x1"].get<int>(), 0) << "fitted in other units";
  const Panel a = panel(mm.root, 0);
  const Panel b = panel(m.root, 0);
  ASSERT_NEAR(b.x_ticks.back(), a.x_ticks.back() * 1e-9, 1e-21);
  const auto band_a = path_points(by_class(mm.root, "confidence-band").at(0)->attributes.at("d"));
  const auto band_b = path_points(by_class(m.root, "confidence-band").at(0)->attributes.at("d"));
  ASSERT_EQ(band_a.at(0).size(), band_b.at(0).size());
  for (std::size_t k = 0; k < band_a[0].size(); ++k) {
    EXPECT_NEAR(band_a[0][k].x, band_b[0][k].x, 0.011) << k;
    EXPECT_NEAR(band_a[0][k].y, band_b[0][k].y, 0.011) << k;
  }
}

TEST(BatchPlot, NoBandWithoutDegreesOfFreedomAndTheLegendSaysSo) {
  REQUIRE_EXE();
  PlotRun run;
  run.dir.write("two.dat", "1\n0.1 200\n0.001 1\n10 1000\n0.02 76\n0.06 97\n");
  run_plot(run, {}, {"--band", "two.dat"});
  EXPECT_NE(run.result.err.find("two.dat: no confidence band: no degrees of freedom"),
            std::string::npos)
      << run.result.err;
  EXPECT_TRUE(by_class(run.root, "confidence-band").empty());
  EXPECT_EQ(by_class(run.root, "legend-note").back()->text, "no band: no degrees of freedom");
}

// ---- The double-reciprocal panel -------------------------------------------------------------

TEST(BatchPlot, LineweaverBurkPanelTransformsTheFittedModelOneLinePerLevel) {
  REQUIRE_EXE();
  PlotRun run;
  run_plot(run, {"inhibition_competitive.dat"}, {"--plot", "lineweaver-burk"});
  const std::vector<std::vector<double>> rows = data_rows(example("inhibition_competitive.dat"));
  int left_out = 0;
  for (const auto& r : rows) left_out += r[0] <= 0.0 || r[2] <= 0.0 ? 1 : 0;
  ASSERT_EQ(left_out, 12) << "the rows with S = 0";
  EXPECT_EQ(by_class(run.root, "lb-point").size(), rows.size() - 12);
  EXPECT_EQ(by_class(run.root, "legend-note lb-left-out")[0]->text, "12 points left out:");

  // Competitive: 1/v = (Km (1 + I/Ki) u + 1) / Vmax at u = 1/[S], sampled evenly in u.
  const std::vector<double> p = parameters(run.entry);
  const Panel lb = panel(run.root, 2);
  const auto lines = by_class(run.root, "lb-curve");
  const std::vector<double> levels{0.0, 6.25, 12.5, 25.0, 50.0, 100.0};
  ASSERT_EQ(lines.size(), levels.size());
  const double lo = lb.x_ticks.front();
  const double hi = lb.x_ticks.back();
  for (std::size_t l = 0; l < levels.size(); ++l) {
    const auto path = path_points(lines[l]->attributes.at("d"));
    ASSERT_EQ(path.size(), 1u) << "a straight line, unbroken";
    ASSERT_EQ(path[0].size(), 241u);
    for (std::size_t k = 0; k <= 240; ++k) {
      const double u = lo + (hi - lo) * static_cast<double>(k) / 240.0;
      const double w = (p[0] * (1.0 + levels[l] / p[2]) * u + 1.0) / p[1];
      EXPECT_NEAR(path[0][k].x, lb.screen_x(u), pixel) << l << " " << k;
      EXPECT_NEAR(path[0][k].y, lb.screen_y(w), pixel) << l << " " << k;
    }
  }
  // Each point is 1/[S], 1/v of a data row.
  for (const Element* point : by_class(run.root, "lb-point")) {
    const double u = lb.data_x(attr(*point, "cx"));
    const double w = lb.data_y(attr(*point, "cy"));
    bool found = false;
    for (const auto& r : rows) {
      if (r[0] > 0.0 && std::abs(1.0 / r[0] - u) < 2e-4 && std::abs(1.0 / r[2] - w) < 2e-4) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << u << " " << w;
  }
  EXPECT_EQ(text_of(run.root, "axis-title lb-x"), "1/[S]");
}

// ---- Bad usage -------------------------------------------------------------------------------

TEST(BatchPlot, PlotOptionsWithoutAPlotOrWithAnUnknownKindAreBadUsage) {
  REQUIRE_EXE();
  TempDir dir;
  dir.write("p.dat", example("puromycin.dat"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--log-x", "p.dat"},
        {"--band", "p.dat"},
        {"--x-label", "S", "p.dat"},
        {"--replicates", "mean", "p.dat"},
        {"--plot", "lineweaver-burk", "p.dat"},
        {"--svg", "p.svg", "--plot", "eadie", "p.dat"},
        {"--svg", "p.svg", "--replicates", "median", "p.dat"}}) {
    const CommandResult r = run_batch_exe(args, dir.path());
    EXPECT_EQ(r.status, 2) << args[0] << " " << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "p.svg"));
  }
}

}  // namespace
}  // namespace rivo
