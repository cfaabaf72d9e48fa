// The groups are found by a stable sort of the point indices on their X values, so each group's
// sums run over its points in data order.
#include "reports/replicates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "reports/model_ranking.hpp"
#include "util/layout.hpp"
#include "util/number_text.hpp"

namespace rivo {
namespace {

using XKey = std::array<double, 3>;

// Columns the model does not read become 0.0, so they never split a group: with nx = 1, points
// sharing x1 = 2 both get {2, 0, 0}.
[[nodiscard]] XKey x_key(const FitProblem& p, std::size_t i) {
  const int nx = p.layout.nx;
  return {p.x1[i], nx >= 2 ? p.x2[i] : 0.0, nx >= 3 ? p.x3[i] : 0.0};
}

}  // namespace

std::optional<LackOfFitTest> lack_of_fit_test(const FitProblem& problem, double ssr) {
  const auto n = static_cast<std::size_t>(std::max(problem.ndata, 0));
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // This must precede the sort: a NaN breaks the strict weak ordering std::stable_sort requires,
  // and it equals nothing, not even itself.
  for (const std::size_t i : order) {
    for (const double x : x_key(problem, i)) {
      if (!std::isfinite(x)) return std::nullopt;
    }
  }
  // Keys compare column by column, so points with equal keys end up adjacent and one pass over
  // `order` finds each group.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return x_key(problem, a) < x_key(problem, b);
  });
  const auto weight = [&](std::size_t i) { return problem.weighted() ? problem.weights[i] : 1.0; };

  LackOfFitTest t;
  // Each pass takes the run [first, end) of equal keys. Sorted X values 1, 1, 2, 3, 3, 3 give
  // groups = 3 and replicated = 2.
  for (std::size_t first = 0; first < n;) {
    std::size_t end = first + 1;
    while (end < n && x_key(problem, order[end]) == x_key(problem, order[first])) ++end;
    ++t.groups;
    if (end - first > 1) {
      ++t.replicated;
      // Y values 1 and 3 with weights 1 and 3 give sw = 4, swy = 10 and mean 2.5, which adds 2.25
      // + 0.75 = 3 to the pure error.
      double sw = 0.0;
      double swy = 0.0;
      for (std::size_t k = first; k < end; ++k) {
        sw += weight(order[k]);
        swy += weight(order[k]) * problem.y1[order[k]];
      }
      const double mean = swy / sw;
      for (std::size_t k = first; k < end; ++k) {
        const double d = problem.y1[order[k]] - mean;
        t.pure_error_ss += weight(order[k]) * d * d;
      }
    }
    first = end;
  }
  if (t.replicated == 0) return std::nullopt;
  // Each group spends one degree of freedom on its mean, so a single point contributes none.
  t.pure_error_df = static_cast<int>(n) - t.groups;
  t.lack_of_fit_df = t.groups - problem.bounds.unmasked;
  // Stored unclamped, so the report can show a tiny negative value; only the F ratio clamps it.
  t.lack_of_fit_ss = ssr - t.pure_error_ss;
  // In both gap cases f and p stay NaN, while the sums and degrees of freedom are already filled
  // for printing.
  if (t.lack_of_fit_df <= 0) {
    t.gap = LackOfFitGap::no_lack_of_fit_df;
  } else if (!(t.pure_error_ss > 0.0)) {
    t.gap = LackOfFitGap::no_pure_error;
  } else {
    const double lof = t.lack_of_fit_df;
    const double pe = t.pure_error_df;
    // A lack of fit a rounding below zero is none.
    t.f = std::fmax(t.lack_of_fit_ss, 0.0) / lof / (t.pure_error_ss / pe);
    t.p = f_distribution_upper_tail(t.f, lof, pe);
  }
  return t;
}

void print_lack_of_fit(std::ostream& out, const LackOfFitTest& t) {
  out << "\n Replicates test (lack of fit against the scatter of " << t.replicated
      << (t.replicated == 1 ? " replicated X value" : " replicated X values") << "):\n";
  out << "   pure error: SS " << e_text(t.pure_error_ss, 12, 6) << " on " << t.pure_error_df
      << " df; lack of fit: SS " << e_text(t.lack_of_fit_ss, 12, 6) << " on " << t.lack_of_fit_df
      << " df (" << t.groups << " distinct X values)\n";
  // Only `none` may print F and p.
  switch (t.gap) {
    case LackOfFitGap::none:
      out << "   F(" << t.lack_of_fit_df << ", " << t.pure_error_df
          << ") = " << format_f(t.f, 12, 4) << "   p = " << p_value_text(t.p) << '\n';
      break;
    case LackOfFitGap::no_lack_of_fit_df:
      out << "   not available: no more distinct X values than fitted parameters\n";
      break;
    case LackOfFitGap::no_pure_error:
      out << "   not available: the replicates agree exactly (no pure error)\n";
      break;
  }
}

}  // namespace rivo
