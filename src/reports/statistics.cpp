// Goodness-of-fit figures of the final fit (R-squared, standard error, sum of squares, corrected
// AIC) and the table of observed against calculated values. Nothing is kept between calls.
#include "reports/statistics.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "fitting/residuals.hpp"
#include "util/layout.hpp"
#include "util/math_functions.hpp"

namespace rivo {

namespace {

// With a `withheld` text, that text stands for the standard error, the corrected AIC and an
// R-squared of data without spread.
void print_block(std::ostream& out, const Statistics& s, std::string_view withheld) {
  static const Layout heading("1X,A");
  static const Layout fixed("3X,A,F10.6");
  static const Layout exponent("3X,A,E12.5");
  // The shorter label gets one more column so that the three numbers line up.
  static const Layout exponent_short("3X,A,1X,E12.5");
  static const Layout words("3X,A,1X,A");
  write_free(out);
  write_layout(out, heading, {"Statistics:"});
  if (!withheld.empty() && !(s.sst > 0.0)) {
    write_layout(out, words, {"R-squared: ", withheld});
  } else {
    write_layout(out, fixed, {"R-squared: ", s.r2});
  }
  if (withheld.empty()) {
    write_layout(out, exponent, {"Standard error: ", s.se});
  } else {
    write_layout(out, words, {"Standard error: ", withheld});
  }
  write_layout(out, exponent, {"Sum of squares: ", s.ssr});
  if (withheld.empty()) {
    write_layout(out, exponent_short, {"Corrected AIC: ", s.aicc});
  } else {
    write_layout(out, words, {"Corrected AIC: ", withheld});
  }
}

// One row of the comparison table as the layout "4(F14.6,1X)" writes it (the blank after the
// last field is a move that no field follows, so it is not written), straight into `line`.
void write_row(std::ostream& out, std::string& line, std::span<const double, 4> values) {
  line.clear();
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (k > 0) line += ' ';
    append_f(line, values[k], 14, 6);
  }
  line += '\n';
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

// The mean of Y, the sum of squares of the residuals e and the total sum of squares about the
// mean.
[[nodiscard]] Statistics sums(std::span<const double> y, std::span<const double> e) {
  Statistics s;
  double sum = 0.0;
  for (const double v : y) sum += v;
  s.mean = sum / static_cast<double>(y.size());
  for (const double r : e) s.ssr += r * r;
  for (const double v : y) {
    const double d = v - s.mean;
    s.sst += d * d;
  }
  return s;
}

// The sums of a weighted fit at its fitted values (ycalc): the weighted mean of Y, the weighted
// sum of squares of the residuals (the one the fit minimised) and the weighted total sum of
// squares about that mean, each term formed as the fit forms its residuals.
[[nodiscard]] Statistics weighted_sums(const FitProblem& problem) {
  const auto rows = static_cast<std::size_t>(problem.ndata);
  const std::span<const double> y = problem.y1;
  const std::span<const double> w = problem.weights;
  Statistics s;
  double sw = 0.0;
  double swy = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    sw += w[i];
    swy += w[i] * y[i];
  }
  s.mean = swy / sw;
  for (std::size_t i = 0; i < rows; ++i) {
    const double r = weighted_residual(problem, i, problem.ycalc[i]);
    s.ssr += r * r;
  }
  for (std::size_t i = 0; i < rows; ++i) {
    const double d = (y[i] - s.mean) * std::sqrt(w[i]);
    s.sst += d * d;
  }
  return s;
}

}  // namespace

double aicc(double ssr, int n, int k) {
  if (n - k <= 1) return std::numeric_limits<double>::max();
  const double dn = static_cast<double>(n);
  const double dk = static_cast<double>(k);
  // fmax: a NaN sum of squares takes the floor as well.
  return dn * math::log(std::fmax(ssr, 1e-30) / dn) + 2.0 * dk +
         2.0 * dk * (dk + 1.0) / static_cast<double>(n - k - 1);
}

StatisticsReport statistics_report(FitProblem& problem, ModelEvaluator& model) {
  require_evaluates(model, problem);
  const int ndata = problem.ndata;
  // A parameter the mask holds is no parameter of the fit.
  const int np = problem.bounds.unmasked;
  const std::span<double> vars = problem.vars;
  const std::span<const double> y = problem.y1;
  const auto rows = static_cast<std::size_t>(ndata);
  std::vector<double> e(rows);
  StatisticsReport report;
  model.values(vars, std::span(problem.ycalc).first(rows));
  report.printed = model.take_printed();
  for (std::size_t i = 0; i < rows; ++i) e[i] = y[i] - problem.ycalc[i];

  Statistics& s = report;
  s = problem.weighted() ? weighted_sums(problem) : sums(y.first(rows), e);
  s.r2 = s.sst > 0.0 ? 1.0 - s.ssr / s.sst : 0.0;
  // No guard: ndata <= np gives infinity or NaN, which the layout prints as such.
  s.se = std::sqrt(s.ssr / static_cast<double>(ndata - np));
  s.aicc = aicc(s.ssr, ndata, np);

  // The values again, as the table's own sweep: its rebuild's lines come before the rows, and
  // any warning of a point beside that point's row.
  report.table.resize(rows);
  model.values(vars, report.table, &report.row_printed);
  report.table_printed = model.take_printed();
  return report;
}

void print_statistics(std::ostream& out, const FitProblem& problem, std::span<const double> res,
                      const StatisticsReport& report, std::string_view withheld) {
  const auto rows = static_cast<std::size_t>(problem.ndata);
  const std::span<const double> y = problem.y1;
  out << report.printed;
  print_block(out, report, withheld);

  static const Layout header("6X,A, 14X,A, 10X,A, 9X,A");
  write_free(out);
  write_free(out, {"Data comparison:"});
  write_layout(out, header, {"X", "Y_obs", "Y_calc", "Residual"});
  out << report.table_printed;
  std::string line;
  for (std::size_t i = 0; i < rows; ++i) {
    if (i < report.row_printed.size()) out << report.row_printed[i];
    // A weighted fit's table shows the residuals in Y's units, not the weighted ones it fitted.
    const double residual = problem.weighted() ? y[i] - problem.ycalc[i] : res[i];
    const std::array<double, 4> values{problem.x1[i], y[i], report.table[i], residual};
    write_row(out, line, values);
  }
}

Statistics output_statistics(std::ostream& out, FitProblem& problem, std::span<const double> res,
                             ModelEvaluator& model) {
  const StatisticsReport report = statistics_report(problem, model);
  print_statistics(out, problem, res, report);
  return report;
}

}  // namespace rivo
