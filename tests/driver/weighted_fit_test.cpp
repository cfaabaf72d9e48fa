// Weighted fits through the fit and reports the batch tool shares with the interactive run:
// against an independent weighted least-squares fit written here (Levenberg-Marquardt with
// analytic derivatives), the identities a weighted fit must keep when the data change units,
// and the unweighted operations kept exactly when every weight is 1.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/fit_run.hpp"
#include "fitting/weights.hpp"
#include "reports/profile.hpp"
#include "support/scripted_console.hpp"

namespace rivo {
namespace {

using testing::ScriptedConsole;

// A data set in the import's buffers, as a data file of these rows would import.
struct Points {
  int model = 1;
  std::vector<double> start, lower, upper;
  std::vector<double> x1, x2, y;
};

ImportResult imported(const Points& pts) {
  ImportResult d;
  d.model = pts.model;
  d.take_model(npar(pts.model));
  d.status = ImportStatus::imported;
  d.ndata = static_cast<int>(pts.y.size());
  for (std::size_t j = 0; j < pts.start.size(); ++j) {
    d.start[j] = pts.start[j];
    d.lower[j] = pts.lower[j];
    d.upper[j] = pts.upper[j];
  }
  for (std::size_t i = 0; i < pts.y.size(); ++i) {
    d.x1[i] = pts.x1[i];
    if (!pts.x2.empty()) d.x2[i] = pts.x2[i];
    d.y[i] = pts.y[i];
  }
  return d;
}

struct Outcome {
  FitRun run;
  std::string screen;
};

Outcome fit(const Points& pts, Weighting weighting, const std::vector<double>& sd = {}) {
  FitProblem p = hand_over(imported(pts));
  p.weighting = weighting;
  p.weights = point_weights(weighting, p.y1, sd);
  ScriptedConsole sc;
  Outcome r{fit_and_report(sc.console(), std::move(p)), ""};
  r.screen = sc.screen();
  return r;
}

// Puromycin, treated cells (Bates & Watts 1988), as in examples/puromycin.dat.
Points puromycin() {
  return Points{1,
                {0.1, 200.0},
                {0.001, 1.0},
                {10.0, 1000.0},
                {0.02, 0.02, 0.06, 0.06, 0.11, 0.11, 0.22, 0.22, 0.56, 0.56, 1.10, 1.10},
                {},
                {76, 47, 97, 107, 123, 139, 159, 152, 191, 201, 207, 200}};
}

// Competitive inhibition, examples/inhibition_competitive.dat: rows in descending [S], so the
// fit's sort reorders them.
Points competitive() {
  Points p{3, {20.0, 20.0, 50.0}, {0.1, 0.1, 0.1}, {1000.0, 1000.0, 1000.0}, {}, {}, {}};
  const double s[] = {200, 100, 50};
  const double i_levels[] = {0, 6.25, 12.5, 25, 50, 100};
  const double v[] = {18.1, 18.8, 17.7, 18.1, 16.4, 17.6, 13.7, 15.5, 11,   12.7, 8.2, 7.7,
                      15.4, 17.6, 15.6, 16.7, 16.2, 15.7, 12.8, 14.1, 11.3, 11.3, 7.6, 7.8,
                      14.7, 13.7, 13.5, 13.4, 12.7, 12.9, 11.2, 10.9, 9.9,  9.2,  7.8, 7.9};
  int k = 0;
  for (const double sv : s) {
    for (const double iv : i_levels) {
      for (int rep = 0; rep < 2; ++rep) {
        p.x1.push_back(sv);
        p.x2.push_back(iv);
        p.y.push_back(v[k++]);
      }
    }
  }
  return p;
}

// ---- The independent fit -------------------------------------------------------------------

// f(x1, x2, p) with its gradient in p.
using Model =
    std::function<double(double, double, const std::vector<double>&, std::vector<double>&)>;

double mm(double s, double, const std::vector<double>& p, std::vector<double>& g) {
  const double d = s + p[0];
  g = {-p[1] * s / (d * d), s / d};
  return p[1] * s / d;
}

double competitive_model(double s, double i, const std::vector<double>& p, std::vector<double>& g) {
  const double km = p[0], v = p[1], ki = p[2];
  const double d = km * (1.0 + i / ki) + s;
  g = {-v * s * (1.0 + i / ki) / (d * d), s / d, v * s * km * i / (ki * ki) / (d * d)};
  return v * s / d;
}

struct Reference {
  std::vector<double> p, se;
  double ssr = 0.0, r2 = 0.0;
};

// Solves A x = b for a small dense symmetric positive definite A (Gauss-Jordan, partial pivot),
// and returns the inverse of A in `inverse`.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b,
                          std::vector<std::vector<double>>* inverse = nullptr) {
  const std::size_t n = b.size();
  std::vector<std::vector<double>> inv(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1.0;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t piv = c;
    for (std::size_t r = c + 1; r < n; ++r) {
      if (std::abs(a[r][c]) > std::abs(a[piv][c])) piv = r;
    }
    std::swap(a[c], a[piv]);
    std::swap(b[c], b[piv]);
    std::swap(inv[c], inv[piv]);
    const double d = a[c][c];
    for (std::size_t k = 0; k < n; ++k) {
      a[c][k] /= d;
      inv[c][k] /= d;
    }
    b[c] /= d;
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (std::size_t k = 0; k < n; ++k) {
        a[r][k] -= f * a[c][k];
        inv[r][k] -= f * inv[c][k];
      }
      b[r] -= f * b[c];
    }
  }
  if (inverse != nullptr) *inverse = inv;
  return b;
}

// Minimises sum w (y - f)^2 by Levenberg-Marquardt on the normal equations, from `start`.
Reference reference_fit(const Points& pts, const std::vector<double>& w, const Model& f,
                        std::vector<double> p) {
  const std::size_t n = pts.y.size(), np = p.size();
  const auto x2 = [&](std::size_t i) { return pts.x2.empty() ? 0.0 : pts.x2[i]; };
  const auto ssr_at = [&](const std::vector<double>& q) {
    std::vector<double> g;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double e = pts.y[i] - f(pts.x1[i], x2(i), q, g);
      s += w[i] * e * e;
    }
    return s;
  };
  const auto normal = [&](const std::vector<double>& q, std::vector<std::vector<double>>& a,
                          std::vector<double>& b) {
    a.assign(np, std::vector<double>(np, 0.0));
    b.assign(np, 0.0);
    std::vector<double> g;
    for (std::size_t i = 0; i < n; ++i) {
      const double e = pts.y[i] - f(pts.x1[i], x2(i), q, g);
      for (std::size_t j = 0; j < np; ++j) {
        b[j] += w[i] * g[j] * e;
        for (std::size_t k = 0; k < np; ++k) a[j][k] += w[i] * g[j] * g[k];
      }
    }
  };
  double lambda = 1e-3;
  double s = ssr_at(p);
  for (int it = 0; it < 500; ++it) {
    std::vector<std::vector<double>> a;
    std::vector<double> b;
    normal(p, a, b);
    for (std::size_t j = 0; j < np; ++j) a[j][j] *= 1.0 + lambda;
    const std::vector<double> step = solve(a, b);
    std::vector<double> trial = p;
    for (std::size_t j = 0; j < np; ++j) trial[j] += step[j];
    const double st = ssr_at(trial);
    if (st <= s) {
      const double change = s - st;
      p = trial;
      s = st;
      lambda /= 10.0;
      if (change <= 1e-15 * s) break;
    } else {
      lambda *= 10.0;
    }
  }
  Reference r;
  r.p = p;
  r.ssr = s;
  std::vector<std::vector<double>> a, inv;
  std::vector<double> b;
  normal(p, a, b);
  static_cast<void>(solve(a, b, &inv));
  const double sigma2 = s / static_cast<double>(n - np);
  for (std::size_t j = 0; j < np; ++j) r.se.push_back(std::sqrt(sigma2 * inv[j][j]));
  double sw = 0.0, swy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    sw += w[i];
    swy += w[i] * pts.y[i];
  }
  double sst = 0.0;
  for (std::size_t i = 0; i < n; ++i) sst += w[i] * (pts.y[i] - swy / sw) * (pts.y[i] - swy / sw);
  r.r2 = 1.0 - s / sst;
  return r;
}

void expect_matches(const FitRun& run, const Reference& ref, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_TRUE(run.fitted);
  for (std::size_t j = 0; j < ref.p.size(); ++j) {
    // Along a flat valley of the sum of squares the two iterations stop a little apart: within a
    // ten-thousandth of the standard error is as good as the data allow.
    EXPECT_NEAR(run.problem.vars[j], ref.p[j],
                std::fmax(2e-6 * std::abs(ref.p[j]), 1e-4 * ref.se[j]))
        << "P" << j + 1;
    EXPECT_NEAR(run.uncertainty.se[j], ref.se[j], 1e-4 * ref.se[j]) << "SE of P" << j + 1;
  }
  EXPECT_NEAR(run.statistics.ssr, ref.ssr, 1e-9 * ref.ssr);
  EXPECT_NEAR(run.fit.ssr, ref.ssr, 1e-9 * ref.ssr);
  EXPECT_NEAR(run.statistics.r2, ref.r2, 1e-9);
  const double dof = static_cast<double>(run.problem.ndata - run.problem.layout.np);
  EXPECT_NEAR(run.statistics.se, std::sqrt(ref.ssr / dof), 1e-9 * std::sqrt(ref.ssr / dof));
}

std::vector<double> weights_of(Weighting kind, const Points& pts, const std::vector<double>& sd) {
  return point_weights(kind, pts.y, sd);
}

TEST(WeightedFit, MatchesAnIndependentWeightedLeastSquaresFit) {
  const Points pur = puromycin();
  // Standard deviations of the readings, one per row (not a function of Y).
  const std::vector<double> sd{4.0, 3.0, 5.0, 5.0, 6.0, 6.0, 8.0, 7.0, 9.0, 10.0, 11.0, 10.0};
  for (const Weighting kind : {Weighting::relative, Weighting::poisson, Weighting::sd}) {
    const Outcome r = fit(pur, kind, sd);
    const Reference ref = reference_fit(pur, weights_of(kind, pur, sd), mm, {0.06, 210.0});
    expect_matches(r.run, ref, std::string(weighting_name(kind)));
  }
  // The weighted optimum is not the unweighted one (Km 0.06412, Vmax 212.68).
  const Outcome rel = fit(pur, Weighting::relative);
  EXPECT_LT(rel.run.problem.vars[0], 0.0600);
  EXPECT_LT(rel.run.problem.vars[1], 208.0);
}

TEST(WeightedFit, WeightsFollowTheirPointsThroughTheSort) {
  // Descending [S]: the sort moves every row. SDs that differ from row to row must stay with
  // their rows, or the fit would weigh other points.
  const Points comp = competitive();
  std::vector<double> sd;
  for (std::size_t i = 0; i < comp.y.size(); ++i)
    sd.push_back(0.2 + 0.05 * static_cast<double>(i % 7));
  const Outcome r = fit(comp, Weighting::sd, sd);
  const Reference ref = reference_fit(comp, weights_of(Weighting::sd, comp, sd), competitive_model,
                                      {10.0, 20.0, 20.0});
  expect_matches(r.run, ref, "competitive, SD weights");
  // Each sorted point carries the weight of its own row.
  const FitProblem& p = r.run.problem;
  ASSERT_EQ(p.weights.size(), comp.y.size());
  for (std::size_t i = 0; i < p.weights.size(); ++i) {
    bool found = false;
    for (std::size_t k = 0; k < comp.y.size() && !found; ++k) {
      found = comp.x1[k] == p.x1[i] && comp.x2[k] == p.x2[i] && comp.y[k] == p.y1[i] &&
              1.0 / (sd[k] * sd[k]) == p.weights[i];
    }
    EXPECT_TRUE(found) << "sorted point " << i;
  }
  const Outcome rel = fit(comp, Weighting::relative);
  expect_matches(rel.run,
                 reference_fit(comp, weights_of(Weighting::relative, comp, {}), competitive_model,
                               {10.0, 20.0, 20.0}),
                 "competitive, relative weights");
}

Points times(Points p, double xfactor, double yfactor) {
  for (double& v : p.x1) v *= xfactor;
  for (double& v : p.y) v *= yfactor;
  p.start = {p.start[0] * xfactor, p.start[1] * yfactor};
  p.lower = {p.lower[0] * xfactor, p.lower[1] * yfactor};
  p.upper = {p.upper[0] * xfactor, p.upper[1] * yfactor};
  return p;
}

// The "Iter" lines of a report.
std::vector<std::string> iteration_lines(const std::string& screen) {
  std::istringstream in(screen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Iter ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(WeightedFit, RelativeWeightsGiveTheSameFitForYTimesTen) {
  // sum ((y - f)/y)^2 does not change when Y and Vmax are multiplied by one factor.
  const Outcome a = fit(puromycin(), Weighting::relative);
  const Outcome b = fit(times(puromycin(), 1.0, 10.0), Weighting::relative);
  ASSERT_TRUE(a.run.fitted && b.run.fitted);
  EXPECT_NEAR(b.run.problem.vars[0], a.run.problem.vars[0], 1e-9 * a.run.problem.vars[0]);
  EXPECT_NEAR(b.run.problem.vars[1], 10.0 * a.run.problem.vars[1], 1e-9 * b.run.problem.vars[1]);
  EXPECT_NEAR(b.run.uncertainty.se[0], a.run.uncertainty.se[0], 1e-6 * a.run.uncertainty.se[0]);
  EXPECT_NEAR(b.run.uncertainty.se[1], 10.0 * a.run.uncertainty.se[1],
              1e-6 * b.run.uncertainty.se[1]);
  // The weighted sum of squares has no unit.
  EXPECT_NEAR(b.run.statistics.ssr, a.run.statistics.ssr, 1e-9 * a.run.statistics.ssr);
  EXPECT_NEAR(b.run.statistics.r2, a.run.statistics.r2, 1e-12);
}

TEST(WeightedFit, UnitsRescalingKeepsAWeightedFitRight) {
  // X in 2^24 and Y in 2^-30 of the file's units, then X in 2^30 and Y in 2^-40: both are fitted
  // in units of ordinary size, the same problem for both, so their figures are each other's
  // exactly in their units, and the file's fit's to the fit's precision. The weighted sum of
  // squares carries Y^(2 + p) for weights in Y^p: no unit with 1/Y^2 and 1/SD^2, Y with 1/Y.
  const std::vector<double> sd{4.0, 3.0, 5.0, 5.0, 6.0, 6.0, 8.0, 7.0, 9.0, 10.0, 11.0, 10.0};
  const auto sd_times = [&](double k) {
    std::vector<double> out;
    for (const double s : sd) out.push_back(s * k);
    return out;
  };
  const double kx1 = std::ldexp(1.0, 24), ky1 = std::ldexp(1.0, -30);
  const double kx2 = std::ldexp(1.0, 30), ky2 = std::ldexp(1.0, -40);
  struct Case {
    Weighting kind;
    int ssr_y_power;  // the power of Y's unit in the weighted sum of squares
  };
  for (const Case c :
       {Case{Weighting::relative, 0}, Case{Weighting::sd, 0}, Case{Weighting::poisson, 1}}) {
    SCOPED_TRACE(std::string(weighting_name(c.kind)));
    const Outcome a = fit(puromycin(), c.kind, sd);
    const Outcome b1 = fit(times(puromycin(), kx1, ky1), c.kind, sd_times(ky1));
    const Outcome b2 = fit(times(puromycin(), kx2, ky2), c.kind, sd_times(ky2));
    ASSERT_TRUE(a.run.fitted && b1.run.fitted && b2.run.fitted);
    EXPECT_EQ(a.run.scale, UnitScale{});
    ASSERT_LT(b1.run.scale.x1, 0);
    ASSERT_GT(b1.run.scale.y, 0);
    EXPECT_EQ(b2.run.scale.x1, b1.run.scale.x1 - 6);
    EXPECT_EQ(b2.run.scale.y, b1.run.scale.y + 10);
    const double dx = std::ldexp(1.0, 6), dy = std::ldexp(1.0, -10);
    EXPECT_EQ(b2.run.problem.vars[0], b1.run.problem.vars[0] * dx);
    EXPECT_EQ(b2.run.problem.vars[1], b1.run.problem.vars[1] * dy);
    EXPECT_EQ(b2.run.uncertainty.se[0], b1.run.uncertainty.se[0] * dx);
    EXPECT_EQ(b2.run.uncertainty.se[1], b1.run.uncertainty.se[1] * dy);
    EXPECT_EQ(b2.run.fit.ssr, std::ldexp(b1.run.fit.ssr, -10 * c.ssr_y_power));
    if (c.ssr_y_power == 0) {
      // The log prints the sums of squares in the file's units: with no unit, the same lines.
      EXPECT_EQ(iteration_lines(b2.screen), iteration_lines(b1.screen));
    }
    // And the rescaled fit is the file's fit in other units.
    const double ssr_factor = std::pow(ky1, c.ssr_y_power);
    EXPECT_NEAR(b1.run.problem.vars[0], a.run.problem.vars[0] * kx1,
                1e-7 * a.run.problem.vars[0] * kx1);
    EXPECT_NEAR(b1.run.problem.vars[1], a.run.problem.vars[1] * ky1,
                1e-7 * a.run.problem.vars[1] * ky1);
    EXPECT_NEAR(b1.run.uncertainty.se[0], a.run.uncertainty.se[0] * kx1,
                1e-5 * a.run.uncertainty.se[0] * kx1);
    EXPECT_NEAR(b1.run.statistics.ssr, a.run.statistics.ssr * ssr_factor,
                1e-9 * a.run.statistics.ssr * ssr_factor);
    EXPECT_NEAR(b1.run.statistics.r2, a.run.statistics.r2, 1e-9);
  }
}

TEST(WeightedFit, WeightsOfOneRunTheUnweightedFitExactly) {
  // sqrt(1) = 1 and e * 1 = e: SD weights of 1 repeat the unweighted fit to the last bit and
  // print the same report.
  for (const Points& pts : {puromycin(), competitive()}) {
    const std::vector<double> ones(pts.y.size(), 1.0);
    ScriptedConsole sc;
    const FitRun plain = fit_and_report(sc.console(), imported(pts));
    const Outcome weighted = fit(pts, Weighting::sd, ones);
    ASSERT_TRUE(plain.fitted && weighted.run.fitted);
    EXPECT_EQ(weighted.screen, sc.screen());
    for (int j = 0; j < plain.problem.layout.np; ++j) {
      EXPECT_EQ(weighted.run.problem.vars[j], plain.problem.vars[j]);
      EXPECT_EQ(weighted.run.uncertainty.se[j], plain.uncertainty.se[j]);
    }
    EXPECT_EQ(weighted.run.statistics.ssr, plain.statistics.ssr);
    EXPECT_EQ(weighted.run.statistics.r2, plain.statistics.r2);
    EXPECT_EQ(weighted.run.statistics.aicc, plain.statistics.aicc);
    EXPECT_EQ(observed_residuals(weighted.run), observed_residuals(plain));
  }
}

TEST(WeightedFit, TheTableShowsResidualsInYUnits) {
  const Outcome r = fit(puromycin(), Weighting::relative);
  const FitProblem& p = r.run.problem;
  const std::vector<double> e = observed_residuals(r.run);
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i], p.y1[i] - p.ycalc[i]);
    // The fit's own residuals are the weighted ones.
    EXPECT_NEAR(r.run.fit.r[i], e[i] / p.y1[i], 1e-12);
  }
  // Each row of the printed table: X, Y_obs, Y_calc and Y_obs - Y_calc.
  std::istringstream in(r.screen.substr(r.screen.find("Data comparison:")));
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  for (std::size_t i = 0; i < e.size(); ++i) {
    std::getline(in, line);
    std::istringstream row(line);
    double x = 0, yobs = 0, ycalc = 0, res = 0;
    row >> x >> yobs >> ycalc >> res;
    EXPECT_NEAR(res, yobs - ycalc, 2e-6) << line;
    EXPECT_NEAR(res, e[i], 1e-6) << line;
  }
}

// The profile limits of a weighted fit: the weighted sum of squares, refitted with the
// parameter held at its limit, reaches the threshold (checked with the independent fit of
// the other parameter alone), and with SD weights of 1 the limits are the unweighted ones.
TEST(WeightedFit, ProfileLimitsFollowTheWeightedSumOfSquares) {
  const Points pur = puromycin();
  const Outcome r = fit(pur, Weighting::relative);
  ASSERT_TRUE(r.run.fitted);
  const ProfileLimits limits = profile_limits(r.run.problem, r.run.scale, r.run.uncertainty.se);
  EXPECT_NEAR(limits.ssr, r.run.statistics.ssr, 1e-9 * limits.ssr);
  const std::vector<double> w = weights_of(Weighting::relative, pur, {});
  for (const ProfileSide side : {limits.parameters[0].lower, limits.parameters[0].upper}) {
    ASSERT_EQ(side.end, ProfileEnd::found);
    // Vmax alone refitted with Km held at the limit.
    const double km = side.value;
    const Model vmax_only = [km](double s, double, const std::vector<double>& p,
                                 std::vector<double>& g) {
      g = {s / (s + km)};
      return p[0] * s / (s + km);
    };
    const Reference held = reference_fit(pur, w, vmax_only, {r.run.problem.vars[1]});
    EXPECT_NEAR(held.ssr, limits.threshold, 2e-6 * limits.threshold) << km;
  }

  const std::vector<double> ones(pur.y.size(), 1.0);
  const Outcome one = fit(pur, Weighting::sd, ones);
  ScriptedConsole sc;
  const FitRun plain = fit_and_report(sc.console(), imported(pur));
  const ProfileLimits a = profile_limits(one.run.problem, one.run.scale, one.run.uncertainty.se);
  const ProfileLimits b = profile_limits(plain.problem, plain.scale, plain.uncertainty.se);
  EXPECT_EQ(a.ssr, b.ssr);
  for (std::size_t j = 0; j < 2; ++j) {
    EXPECT_EQ(a.parameters[j].lower.value, b.parameters[j].lower.value);
    EXPECT_EQ(a.parameters[j].upper.value, b.parameters[j].upper.value);
  }
}

TEST(WeightedFit, ProfileLimitsOfRescaledWeightedFitsAreInTheFilesUnits) {
  // Y in 2^-30 and in 2^-40 of the file's units, relative weights: the same rescaled problem,
  // so limits 2^-10 apart exactly and the same unitless sums of squares.
  const Outcome b1 = fit(times(puromycin(), 1.0, std::ldexp(1.0, -30)), Weighting::relative);
  const Outcome b2 = fit(times(puromycin(), 1.0, std::ldexp(1.0, -40)), Weighting::relative);
  const Outcome a = fit(puromycin(), Weighting::relative);
  const ProfileLimits l1 = profile_limits(b1.run.problem, b1.run.scale, b1.run.uncertainty.se);
  const ProfileLimits l2 = profile_limits(b2.run.problem, b2.run.scale, b2.run.uncertainty.se);
  const ProfileLimits la = profile_limits(a.run.problem, a.run.scale, a.run.uncertainty.se);
  EXPECT_EQ(l2.ssr, l1.ssr);
  EXPECT_EQ(l2.threshold, l1.threshold);
  EXPECT_NEAR(l1.ssr, la.ssr, 1e-9 * la.ssr);
  EXPECT_EQ(l2.parameters[1].lower.value, std::ldexp(l1.parameters[1].lower.value, -10));
  EXPECT_EQ(l2.parameters[1].upper.value, std::ldexp(l1.parameters[1].upper.value, -10));
  EXPECT_EQ(l2.parameters[0].lower.value, l1.parameters[0].lower.value);
  EXPECT_NEAR(l1.parameters[0].lower.value, la.parameters[0].lower.value,
              1e-5 * la.parameters[0].lower.value);
  EXPECT_NEAR(std::ldexp(l1.parameters[1].upper.value, 30), la.parameters[1].upper.value,
              1e-5 * la.parameters[1].upper.value);
}

}  // namespace
}  // namespace rivo
