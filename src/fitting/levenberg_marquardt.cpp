// The Levenberg-Marquardt passes, their pieces that do not call the model (sums of squares, the
// per-pass freeze of parameters the data cannot determine, the damped system), and every line
// of the iteration's text.
#include "fitting/levenberg_marquardt.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "fitting/bounds.hpp"
#include "fitting/linear_solve.hpp"
#include "fitting/nelder_mead.hpp"
#include "fitting/residuals.hpp"
#include "fitting/unit_scale.hpp"
#include "util/layout.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The layouts are function-local statics, each built once at its first use and then shared by
// later lines.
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

const Layout& fixed_line_layout() {
  static const Layout layout("3X,A,I0,A,1X,E12.6,1X,A");
  return layout;
}

}  // namespace

// The two outcomes without a text of their own give an empty string, which print_stop_message
// takes as nothing to print; the end message tells them apart.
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

// The Jacobian is stored column by column, so parameter j's derivatives start at j * ndata. The
// passes call find_sensitive_sums directly, as they already have these sums on the diagonal of
// JtJ.
bool find_sensitive(std::span<const double> jac, int ndata, int np, std::span<int> sens) {
  const auto rows = static_cast<std::size_t>(ndata);
  const auto n = static_cast<std::size_t>(np);
  std::array<double, parameter_slots> colss{};
  for (std::size_t j = 0; j < n; ++j) colss[j] = sum_of_squares(jac.subspan(j * rows, rows));
  return find_sensitive_sums(std::span<const double>(colss).first(n), sens);
}

bool find_sensitive_sums(std::span<const double> colss, std::span<int> sens) {
  const std::size_t n = colss.size();
  // fmax drops a NaN operand, so starting from NaN gives the largest real sum and stays NaN only
  // when there is none. A single NaN column fails the comparison below and is frozen alone.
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

// The diagonal is floored and then scaled: an entry of 4 with lambda 0.5 becomes 6, and a zero or
// NaN entry starts from the floor. Freezing comes second so that a frozen diagonal is exactly 1;
// with its row, column and gradient cleared, that parameter's step solves to 0.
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

void print_iteration_line(std::ostream& out, const IterationLine& line) {
  if (line.lambda) {
    write_layout(out, step_layout(),
                 {"Iter ", std::int32_t{line.pass}, " SSR: ", line.ssr, " Lambda: ", *line.lambda});
  } else {
    write_layout(out, start_layout(), {"Iter ", std::int32_t{line.pass}, " SSR: ", line.ssr});
  }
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

// Logs the start values as pass 0 and the simplex's point as pass 1, then iterates from there. On
// return `vars` holds the last accepted parameters, matching `ssr` and `r` in the result, and
// `problem.start` holds the simplex's point.
FitResult levenberg_marquardt(FitProblem& problem, ModelEvaluator& model) {
  // Must come before the spans below, which view fixed arrays of parameter_slots entries.
  problem.layout.require_slots();
  const int ndata = problem.ndata;
  const int np = problem.layout.np;
  const MaskBounds& bounds = problem.bounds;
  const std::span<double> vars = problem.vars;
  const auto n = static_cast<std::size_t>(np);
  const auto rows = static_cast<std::size_t>(ndata);
  std::vector<double> r(rows), rtrial(rows), jac(rows * n);
  std::array<double, parameter_slots * parameter_slots> a_store{};
  std::array<double, parameter_slots> g_store{}, delta_store{}, ptrial_store{}, pkeep{},
      step_store{};
  std::array<int, parameter_slots> sens_store{};
  const std::span<double> a(a_store.data(), n * n), g(g_store.data(), n),
      delta(delta_store.data(), n), ptrial(ptrial_store.data(), n), step(step_store.data(), n);
  const std::span<int> sens(sens_store.data(), n);
  const std::span<double> p = vars.first(n);

  FitResult result;
  FitLog& log = result.log;
  // Each line of the log comes after what the parser printed while its sum was evaluated.
  const auto add_line = [&](int pass, double value, std::optional<double> damping) {
    log.add_printed(model.take_printed());
    log.add(IterationLine{pass, ssr_in_file_units(value, problem), damping});
  };
  // Evaluates whatever `vars` holds at the moment. `p` is a view of its first n entries, so a
  // trial point has to be written into `p` before the call.
  const auto residuals = [&](std::vector<double>& into) {
    ++result.residual_sweeps;
    return calculate_residuals_squares(problem, vars, into, model);
  };

  double ssr = residuals(r);
  result.start_ssr = ssr;
  add_line(0, ssr, std::nullopt);
  // The first accepted step is compared with the start values' sum, not the simplex result's.
  double ssrprev = ssr;

  for (double& s : step) s = lm::simplex_step;
  const std::span<double> start_values = std::span<double>(problem.start).first(n);
  NelderMeadResult simplex = nelder_mead(problem, start_values, vars, step, lm::simplex_tolerance,
                                         lm::simplex_iterations, start_values, model);
  result.simplex_iterations = simplex.nmiter;
  result.simplex_evaluations = simplex.evaluations;
  // Added before pass 1's line, so the simplex's text stands ahead of anything printed while that
  // sum is evaluated.
  log.add_printed(std::move(simplex.printed));
  // `start_values` now holds the simplex's point. Loading it into `p` before the sweep makes `r`
  // and `ssr` belong to the point the passes start from.
  for (std::size_t j = 0; j < n; ++j) p[j] = start_values[j];
  ssr = residuals(r);
  add_line(1, ssr, std::nullopt);
  int logged_pass = 1;
  // `crossing` describes the current trial, `clipped` the last accepted step; a rejected trial
  // leaves `clipped` alone.
  std::vector<BoundHit> clipped(n, BoundHit::none);
  std::array<BoundHit, parameter_slots> crossing{};

  double lambda = lm::initial_lambda;
  FitStop stop = FitStop::max_iterations;
  int iter = lm::first_pass;
  // Rejected steps and unsolvable systems use up a pass too. A break leaves `iter` at the pass
  // that stopped; running out leaves it at last_pass + 1.
  for (; iter <= lm::last_pass; ++iter) {
    ++result.jacobian_sweeps;
    calculate_jacobian(problem, vars, jac, model);
    // JtJ first: its diagonal is each column's sum of squares, summed in the same order.
    normal_equations(jac, r, a, g, ndata, np);
    std::array<double, parameter_slots> colss{};
    // Copied before damp_and_freeze changes the diagonal, so sensitivity is judged on the undamped
    // sums whatever lambda is.
    for (std::size_t j = 0; j < n; ++j) colss[j] = a[j * n + j];
    if (!lm::find_sensitive_sums(std::span<const double>(colss).first(n), sens)) {
      stop = FitStop::no_sensitive;
      break;
    }
    lm::damp_and_freeze(a, g, np, lambda, sens);

    // A system that cannot be solved is retried from the same point with more damping.
    if (!solve_scaled(a, g, delta, np)) {
      // The ceiling is tested before lambda is raised, so a system is still tried once at the
      // ceiling itself before giving up. The lower limit in the update lifts a tiny lambda to a
      // useful size in one go.
      if (lambda >= lm::lambda_ceiling) {
        stop = FitStop::singular_at_limit;
        break;
      }
      lambda =
          std::fmin(std::fmax(lm::lambda_factor * lambda, lm::diagonal_floor), lm::lambda_ceiling);
      continue;
    }

    // J is the derivative of y - f, so the step downhill is p - delta.
    for (std::size_t j = 0; j < n; ++j) {
      ptrial[j] = p[j] - delta[j];
      // Taken from the full step, before pboundalpha gets `ptrial`. Landing exactly on a bound
      // does not count as crossing it.
      crossing[j] = bounds.pmask[j] == 0             ? BoundHit::none
                    : ptrial[j] > bounds.pboundhi[j] ? BoundHit::upper
                    : ptrial[j] < bounds.pboundlo[j] ? BoundHit::lower
                                                     : BoundHit::none;
    }
    pboundalpha(p, ptrial, np, bounds.pboundlo, bounds.pboundhi, bounds.pmask);
    for (std::size_t j = 0; j < n; ++j) {
      pkeep[j] = p[j];
      p[j] = ptrial[j];
    }
    const double ssrtrial = residuals(rtrial);
    // The old point goes back whatever the trial gave, so a rejected step leaves `p`, `r` and
    // `ssr` in agreement for the next pass.
    for (std::size_t j = 0; j < n; ++j) p[j] = pkeep[j];

    if (ssr > ssrtrial) {
      for (std::size_t j = 0; j < n; ++j) p[j] = ptrial[j];
      // Keeps `r` the residuals of the accepted point, which the next normal equations need; the
      // old ones are overwritten by the next trial.
      std::swap(r, rtrial);
      // The floor keeps lambda above zero, from where multiplying by the factor could not raise it
      // again.
      lambda = std::fmax(lambda / lm::lambda_factor, lm::small);
      ssr = ssrtrial;
      add_line(iter, ssr, lambda);
      logged_pass = iter;
      std::copy_n(crossing.begin(), n, clipped.begin());
      // `g` was formed at the point this step started from, with frozen parameters' entries set to
      // 0, so they do not hold up convergence.
      const double gnorm = std::sqrt(sum_of_squares(g));
      // The denominator's floor avoids dividing by zero on an exact fit. If the start sum is 100,
      // the simplex reaches 10 and the first step stays close to 10, `rel` is about 9, so a small
      // first gain does not end the fit by this test.
      const double rel = std::abs(ssrprev - ssr) / std::fmax(ssr, lm::small);
      if (gnorm < lm::gradient_threshold || rel < lm::small) {
        stop = FitStop::converged;
        break;
      }
      ssrprev = ssr;
    } else {
      // Also a NaN sum of squares is no improvement.
      lambda = std::fmin(lm::lambda_factor * lambda, lm::lambda_ceiling);
      // Exact equality works because fmin returns the ceiling itself once it is reached. Unlike
      // the unsolvable case, this stops without trying a step at the ceiling.
      if (lambda == lm::lambda_ceiling) {
        stop = FitStop::lambda_too_large;
        break;
      }
    }
  }

  // Collects what the parser printed after the last logged line, such as during rejected trials,
  // which add no line of their own.
  log.add_printed(model.take_printed());
  result.r = std::move(r);
  result.ssr = ssr;
  result.iter = iter;
  result.stop = stop;
  result.logged_pass = logged_pass;
  result.clipped = std::move(clipped);
  return result;
}

void print_iteration_log(std::ostream& out, const FitResult& fit) {
  for (const FitLog::Entry& entry : fit.log.entries()) {
    if (const auto* printed = std::get_if<PrintedLines>(&entry)) {
      out << printed->text;
    } else {
      lm::print_iteration_line(out, std::get<IterationLine>(entry));
    }
  }
  lm::print_stop_message(out, fit.stop);
  lm::print_end_message(out, fit.converged());
}

void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci) {
  // An empty mask marks no parameter as fixed.
  print_final_parameters(out, p, se, ci, {});
}

// A fixed parameter's line takes precedence over `withheld`, and that over the full line. `se` and
// `ci` are read only for full lines. `ci` is a half-width: a value of 2 with 0.5 prints the
// interval 1.5 to 2.5.
void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci,
                            std::span<const int> pmask, std::span<const std::string> labels,
                            std::string_view withheld) {
  write_layout(out, heading_layout(), {"Final parameters, standard errors, and 95% CL:"});
  static const Layout withheld_layout("3X,A,I0,A,1X,E12.6,1X,A,1X,A");
  if (!labels.empty()) {
    static const Layout named("3X,A,1X,A,1X,E12.6,1X,A,1X,E12.6, 2X,A,E12.6,A,1X,E12.6,A");
    static const Layout named_fixed("3X,A,1X,A,1X,E12.6,1X,A");
    static const Layout named_withheld("3X,A,1X,A,1X,E12.6,1X,A,1X,A");
    // Measured on the printable form, since that is what gets padded: with labels k and Vmax the
    // width is 4 and k gets three spaces.
    std::size_t width = 0;
    for (const std::string& l : labels) width = std::max(width, printable(l).size());
    for (std::size_t i = 0; i < p.size(); ++i) {
      std::string label = i < labels.size() ? printable(labels[i]) : "P" + std::to_string(i + 1);
      // A parameter without a label falls back to a name such as P10, which can be longer than
      // `width`; taking the larger size keeps resize from cutting it.
      label.resize(std::max(width, label.size()), ' ');
      if (i < pmask.size() && pmask[i] == 0) {
        write_layout(out, named_fixed, {label, "=", p[i], "fixed"});
        continue;
      }
      if (!withheld.empty()) {
        write_layout(out, named_withheld, {label, "=", p[i], "+/-", withheld});
        continue;
      }
      write_layout(out, named,
                   {label, "=", p[i], "+/-", se[i], "[", p[i] - ci[i], ",", p[i] + ci[i], "]"});
    }
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (i < pmask.size() && pmask[i] == 0) {
      write_layout(out, fixed_line_layout(),
                   {"P(", static_cast<std::int32_t>(i + 1), ") =", p[i], "fixed"});
      continue;
    }
    if (!withheld.empty()) {
      write_layout(out, withheld_layout,
                   {"P(", static_cast<std::int32_t>(i + 1), ") =", p[i], "+/-", withheld});
      continue;
    }
    write_layout(out, final_line_layout(),
                 {"P(", static_cast<std::int32_t>(i + 1), ") =", p[i], "+/-", se[i], "[",
                  p[i] - ci[i], ",", p[i] + ci[i], "]"});
  }
}

}  // namespace rivo
