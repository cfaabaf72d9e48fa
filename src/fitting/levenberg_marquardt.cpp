// The pieces of the Levenberg-Marquardt passes that do not call the model: sums of squares, the
// per-pass freeze of parameters the data cannot determine, the damped system, and every line
// the fit prints. The iteration itself is in the header, written once for any model.
#include "fitting/levenberg_marquardt.hpp"

#include <cstdint>

#include "util/layout.hpp"

namespace rivo {
namespace {

const Layout& start_layout() {
  static const Layout layout("A,I4,A,E12.5");
  return layout;
}
const Layout& step_layout() {
  static const Layout layout("A,I4,A,E12.5,A,E12.5");
  return layout;
}
const Layout& heading_layout() {
  static const Layout layout("1X,A");
  return layout;
}
const Layout& final_line_layout() {
  // I0 shows P(10) as it is; P(1) ... P(9) print as with a one-digit field.
  static const Layout layout("3X,A,I0,A,1X,E12.6,1X,A,1X,E12.6, 2X,A,E12.6,A,1X,E12.6,A");
  return layout;
}

}  // namespace

std::string_view stop_message_text(FitStop stop) {
  switch (stop) {
    case FitStop::no_sensitive:
      return "No sensitive parameters, stopping";
    case FitStop::singular_at_limit:
      return "Singular system at lambda limit, stopping";
    case FitStop::lambda_too_large:
      return "Lambda too large, stopping";
    case FitStop::converged:
    case FitStop::max_iterations:
      break;
  }
  return "";
}

std::string_view end_message_text(bool converged) {
  return converged ? "Convergence achieved!" : "Maximum iterations reached";
}

namespace lm {

bool find_sensitive(std::span<const double> jac, int ndata, int np, std::span<int> sens) {
  const auto rows = static_cast<std::size_t>(ndata);
  const auto n = static_cast<std::size_t>(np);
  std::array<double, parameter_slots> colss{};
  for (std::size_t j = 0; j < n; ++j) colss[j] = sum_of_squares(jac.subspan(j * rows, rows));
  return find_sensitive_sums(std::span<const double>(colss).first(n), sens);
}

bool find_sensitive_sums(std::span<const double> colss, std::span<int> sens) {
  const std::size_t n = colss.size();
  double largest = std::nan("");
  for (std::size_t j = 0; j < n; ++j) largest = std::fmax(largest, colss[j]);
  bool any = false;
  for (std::size_t j = 0; j < n; ++j) {
    // Written so that a NaN largest sum freezes every parameter.
    sens[j] = (largest > 0.0 && colss[j] > largest * sensitivity_ratio) ? 1 : 0;
    any = any || sens[j] == 1;
  }
  return any;
}

void damp_and_freeze(std::span<double> a, std::span<double> g, int np, double lambda,
                     std::span<const int> sens) {
  const auto n = static_cast<std::size_t>(np);
  for (std::size_t j = 0; j < n; ++j) {
    double& ajj = a[j * n + j];
    ajj = std::fmax(ajj, diagonal_floor) * (1.0 + lambda);
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (sens[j] != 0) continue;
    for (std::size_t k = 0; k < n; ++k) {
      a[j * n + k] = 0.0;
      a[k * n + j] = 0.0;
    }
    a[j * n + j] = 1.0;
    g[j] = 0.0;
  }
}

void print_start_line(std::ostream& out, int iter, double ssr) {
  write_layout(out, start_layout(), {"Iter ", std::int32_t{iter}, " SSR: ", ssr});
}

void print_step_line(std::ostream& out, int iter, double ssr, double lambda) {
  write_layout(out, step_layout(),
               {"Iter ", std::int32_t{iter}, " SSR: ", ssr, " Lambda: ", lambda});
}

void print_stop_message(std::ostream& out, FitStop stop) {
  const std::string_view text = stop_message_text(stop);
  if (text.empty()) return;
  // This one line has its own layout in the log.
  if (stop == FitStop::no_sensitive) {
    write_layout(out, heading_layout(), {text});
  } else {
    write_free(out, {text});
  }
}

void print_end_message(std::ostream& out, bool converged) {
  write_free(out);
  write_free(out, {end_message_text(converged)});
}

}  // namespace lm

FitResult levenberg_marquardt(std::ostream& out, FitProblem& problem, ModelFunction& model) {
  const ModelFunction::FixedColumns fixed(model);
  FuncCall call{model};
  return levenberg_marquardt(out, problem, call);
}

void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci) {
  write_layout(out, heading_layout(), {"Final parameters, standard errors, and 95% CL:"});
  for (std::size_t i = 0; i < p.size(); ++i) {
    write_layout(out, final_line_layout(),
                 {"P(", static_cast<std::int32_t>(i + 1), ") =", p[i], "+/-", se[i], "[",
                  p[i] - ci[i], ",", p[i] + ci[i], "]"});
  }
}

}  // namespace rivo
