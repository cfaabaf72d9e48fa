// One fit from the confirmed import to the last report line. The reports follow whatever the
// iteration's end message was; nothing here checks the fit.
#include "driver/fit_run.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "reports/plot.hpp"

namespace rivo {
namespace {

// The iteration and the uncertainty on the problem in units of ordinary size, with every figure
// they hand on given back in the file's units: the final parameters into the problem's vars,
// the standard errors and half-widths, and the residuals and their sum of squares on the file's
// own data. The simplex's best point goes back into the start-value buffer, as on a fit in the
// file's units.
void fit_in_ordinary_units(Console& con, FitRun& run, ModelFunction& model) {
  FitProblem& p = run.problem;
  FitProblem q = rescaled_problem(p, run.scale);
  run.fit = levenberg_marquardt(con.out, q, model);
  run.uncertainty = stderrpar(con.out, q, model);

  const auto np = static_cast<std::size_t>(p.layout.np);
  std::copy_n(q.vars.begin(), np, p.vars.begin());
  std::copy_n(q.start.begin(), np, p.start.begin());
  parameters_to_file_units(std::span(p.vars).first(np), q);
  parameters_to_file_units(std::span(p.start).first(np), q);
  // After an aborted inversion the standard errors and half-widths are fill values, not figures
  // in any units.
  if (!run.uncertainty.aborted) {
    parameters_to_file_units(run.uncertainty.se, q);
    parameters_to_file_units(run.uncertainty.ci, q);
  }
  calculate_residuals(p, p.vars, run.fit.r, model);
  run.fit.ssr = ssr_in_file_units(run.fit.ssr, q);
}

}  // namespace

std::vector<double> observed_residuals(const FitRun& run) {
  const FitProblem& p = run.problem;
  if (!p.weighted()) return run.fit.r;
  std::vector<double> e(p.ycalc.size());
  for (std::size_t i = 0; i < e.size(); ++i) e[i] = p.y1[i] - p.ycalc[i];
  return e;
}

FitRun fit_and_report(Console& con, const ImportResult& data) {
  if (too_many_points(data.ndata)) return FitRun{};
  return fit_and_report(con, hand_over(data));
}

FitRun fit_and_report(Console& con, FitProblem problem) {
  FitRun run;
  if (too_many_points(problem.ndata)) return run;

  run.problem = std::move(problem);
  FitProblem& p = run.problem;
  ModelFunction model(con.out);
  fit_setup(con.out, p, model);

  run.scale = choose_unit_scale(p);
  if (run.scale.rescales()) {
    fit_in_ordinary_units(con, run, model);
  } else {
    run.fit = levenberg_marquardt(con.out, p, model);
    run.uncertainty = stderrpar(con.out, p, model);
  }
  const auto np = static_cast<std::size_t>(p.layout.np);
  print_final_parameters(con.out, std::span<const double>(p.vars).first(np), run.uncertainty.se,
                         run.uncertainty.ci);
  run.statistics = output_statistics(con.out, p, run.fit.r, model);
  plot2scrn(con.out, p.modelname, p.x1, p.y1, p.ycalc);
  run.fitted = true;
  return run;
}

}  // namespace rivo
