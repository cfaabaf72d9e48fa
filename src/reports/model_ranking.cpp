// Model ranking by corrected AIC and the extra-sum-of-squares F test. The incomplete beta
// function is evaluated by its continued fraction (modified Lentz), which needs nothing beyond
// log-gamma.
#include "reports/model_ranking.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "util/layout.hpp"
#include "util/math_functions.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

constexpr double quiet_nan = std::numeric_limits<double>::quiet_NaN();

// The continued fraction of I_x(a, b) * a / front, convergent for x < (a + 1) / (a + b + 2).
[[nodiscard]] double beta_continued_fraction(double a, double b, double x) {
  constexpr int max_terms = 500;
  constexpr double eps = 1e-16;
  constexpr double tiny = 1e-300;  // keeps a denominator of the recurrence off zero
  const double qab = a + b;
  const double qap = a + 1.0;
  const double qam = a - 1.0;
  double c = 1.0;
  double d = 1.0 - qab * x / qap;
  if (std::abs(d) < tiny) d = tiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= max_terms; ++m) {
    const double m2 = 2.0 * m;
    // Even step.
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::abs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::abs(c) < tiny) c = tiny;
    d = 1.0 / d;
    h *= d * c;
    // Odd step.
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::abs(d) < tiny) d = tiny;
    c = 1.0 + aa / c;
    if (std::abs(c) < tiny) c = tiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::abs(del - 1.0) < eps) break;
  }
  return h;
}

}  // namespace

std::string p_value_text(double p) {
  if (!std::isfinite(p) || p >= 1e-4) return format_f(p, 8, 5);
  return format_e(p, 11, 4);
}

std::vector<double> akaike_weights(std::span<const double> aicc) {
  std::vector<double> w(aicc.size(), 0.0);
  if (aicc.empty()) return w;
  const double best = *std::min_element(aicc.begin(), aicc.end());
  double total = 0.0;
  for (std::size_t i = 0; i < aicc.size(); ++i) {
    w[i] = math::exp(-0.5 * (aicc[i] - best));
    total += w[i];
  }
  for (double& v : w) v /= total;
  return w;
}

bool aicc_defined(const ModelScore& s) {
  // The correction term needs ndata > np + 1; the largest double is the statistics' stand-in for
  // a value that does not exist, and a sum of squares that is not a number ranks nothing.
  return s.ndata - s.np > 1 && std::isfinite(s.ssr) && std::isfinite(s.aicc) &&
         s.aicc < std::numeric_limits<double>::max();
}

bool ranked(const ModelScore& s) { return s.not_comparable.empty() && aicc_defined(s); }

std::vector<RankedModel> rank_models(std::span<const ModelScore> scores) {
  // Only models whose AICc is defined and that are comparable are compared; the others get no
  // difference or weight and rank after them, in their given order.
  std::vector<double> aicc;
  std::vector<std::size_t> defined;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (!ranked(scores[i])) continue;
    aicc.push_back(scores[i].aicc);
    defined.push_back(i);
  }
  const std::vector<double> defined_weights = akaike_weights(aicc);
  const double best = aicc.empty() ? 0.0 : *std::min_element(aicc.begin(), aicc.end());
  std::vector<double> weights(scores.size(), quiet_nan);
  aicc.assign(scores.size(), std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < defined.size(); ++k) {
    weights[defined[k]] = defined_weights[k];
    aicc[defined[k]] = scores[defined[k]].aicc;
  }

  std::vector<std::size_t> order(scores.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t i, std::size_t j) { return aicc[i] < aicc[j]; });
  std::vector<RankedModel> ranking;
  ranking.reserve(scores.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    const double delta = std::isfinite(aicc[i]) ? aicc[i] - best : quiet_nan;
    ranking.push_back(RankedModel{scores[i], static_cast<int>(k) + 1, delta, weights[i]});
  }
  return ranking;
}

FTest extra_sum_of_squares_test(const ModelScore& simpler, const ModelScore& general) {
  FTest t;
  t.simpler = simpler.model;
  t.general = general.model;
  const int df_simple = simpler.ndata - simpler.np;
  t.df2 = general.ndata - general.np;
  t.df1 = df_simple - t.df2;
  if (t.df1 <= 0 || t.df2 <= 0) {
    t.f = quiet_nan;
    t.p = quiet_nan;
    return t;
  }
  t.valid = true;
  if (!simpler.not_comparable.empty() || !general.not_comparable.empty()) {
    t.comparable = false;
    t.message = simpler.not_comparable.empty() ? general.not_comparable : simpler.not_comparable;
  } else if (!(general.ssr <= simpler.ssr)) {
    t.comparable = false;
    t.message = not_comparable_text;
  }
  t.f = ((simpler.ssr - general.ssr) / t.df1) / (general.ssr / t.df2);
  t.p = f_distribution_upper_tail(t.f, t.df1, t.df2);
  return t;
}

double regularized_incomplete_beta(double a, double b, double x) {
  if (!(a > 0.0) || !(b > 0.0) || !(x >= 0.0) || !(x <= 1.0)) return quiet_nan;
  if (x == 0.0) return 0.0;
  if (x == 1.0) return 1.0;
  const double front = math::exp(math::lgamma(a + b) - math::lgamma(a) - math::lgamma(b) +
                                 a * math::log(x) + b * math::log1p(-x));
  if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_continued_fraction(a, b, x) / a;
  return 1.0 - front * beta_continued_fraction(b, a, 1.0 - x) / b;
}

double f_distribution_upper_tail(double f, double d1, double d2) {
  if (std::isnan(f) || !(d1 > 0.0) || !(d2 > 0.0)) return quiet_nan;
  if (f <= 0.0) return 1.0;
  if (std::isinf(f)) return 0.0;
  // P(F > f) = I_x(d2/2, d1/2) with x = d2 / (d2 + d1 f).
  return regularized_incomplete_beta(0.5 * d2, 0.5 * d1, d2 / (d2 + d1 * f));
}

double f_distribution_upper_quantile(double upper, double d1, double d2) {
  if (!(upper > 0.0 && upper < 1.0) || !(d1 > 0.0) || !(d2 > 0.0)) return quiet_nan;
  const auto tail = [&](double f) { return f_distribution_upper_tail(f, d1, d2); };
  // The tail falls from 1 at f = 0 to 0: bracket the quantile by doubling, then halve.
  double low = 0.0;
  double high = 1.0;
  while (tail(high) > upper) {
    low = high;
    high *= 2.0;
    if (std::isinf(high)) return high;
  }
  for (;;) {
    const double mid = low + 0.5 * (high - low);
    if (mid <= low || mid >= high) break;
    (tail(mid) > upper ? low : high) = mid;
  }
  return std::abs(tail(low) - upper) < std::abs(tail(high) - upper) ? low : high;
}

void print_ranking(std::ostream& out, const std::string& title,
                   std::span<const RankedModel> ranking, std::span<const FTest> tests) {
  constexpr std::size_t name_width = 31;
  static const Layout row("1X,I4,2X,I1,2X,A,2X,E12.5,2X,E12.5,2X,F10.3,2X,F8.4");
  write_free(out);
  write_layout(out, Layout("1X,A"), {title});
  std::string header = " Rank  " + padded("Model", name_width + 3);
  header += "           SSR          AICc       dAICc    Weight";
  out << header << '\n';
  // A model that is not comparable shows why in the place of its difference and weight.
  static const Layout reason_row("1X,I4,2X,I1,2X,A,2X,E12.5,2X,E12.5,2X,A");
  for (const RankedModel& r : ranking) {
    const std::string name = padded(r.score.name, name_width);
    if (!r.score.not_comparable.empty()) {
      write_layout(out, reason_row,
                   {std::int32_t{r.rank}, std::int32_t{r.score.model}, name, r.score.ssr,
                    r.score.aicc, r.score.not_comparable});
      continue;
    }
    write_layout(out, row,
                 {std::int32_t{r.rank}, std::int32_t{r.score.model}, name, r.score.ssr,
                  r.score.aicc, r.delta_aicc, r.weight});
  }
  if (tests.empty()) return;
  write_free(out);
  out << " Extra-sum-of-squares F test (simpler model in the more general one):\n";
  for (const FTest& t : tests) {
    std::string line = "   " + format_i(t.simpler, 0) + " in " + format_i(t.general, 0) + ":  ";
    if (!t.valid) {
      line += "not available (no degrees of freedom left)";
    } else if (!t.comparable) {
      line += t.message;
    } else {
      line += "F(" + format_i(t.df1, 0) + ", " + format_i(t.df2, 0) +
              ") = " + format_f(t.f, 12, 4) + "   p = " + p_value_text(t.p);
    }
    out << line << '\n';
  }
}

}  // namespace rivo
