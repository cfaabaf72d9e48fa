// One fit from the confirmed import to the last report line. The reports follow whatever the
// iteration's end message was; nothing here checks the fit.
#include "driver/fit_run.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "fitting/evaluator.hpp"
#include "fitting/held_parameters.hpp"
#include "fitting/residuals.hpp"
#include "reports/plot.hpp"

namespace rivo {
namespace {

// The iteration and the uncertainty on the problem in units of ordinary size, with every figure
// they hand on given back in the file's units: the final parameters into the problem's vars,
// the standard errors and half-widths, and the residuals and their sum of squares on the file's
// own data (through `model`, which evaluates them). The simplex's best point goes back into the
// start-value buffer, as on a fit in the file's units.
void fit_in_ordinary_units(FitRun& run, ModelEvaluator& model) {
  FitProblem& p = run.problem;
  FitProblem q = rescaled_problem(p, run.scale);
  ParserEvaluator rescaled(q);
  run.fit = fit_free_parameters(q, rescaled);
  run.uncertainty = stderrpar(q, rescaled);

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
  run.residuals_printed = model.take_printed();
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

FitRun run_fit(FitProblem problem) {
  FitRun run;
  if (too_many_points(problem.ndata)) return run;

  run.problem = std::move(problem);
  FitProblem& p = run.problem;
  run.setup = fit_setup(p);
  if (run.setup.stop) return run;

  run.scale = choose_unit_scale(p);
  ParserEvaluator model(p);
  if (run.scale.rescales()) {
    fit_in_ordinary_units(run, model);
  } else {
    run.fit = fit_free_parameters(p, model);
    run.uncertainty = stderrpar(p, model);
  }
  run.statistics = statistics_report(p, model);
  run.fitted = true;
  return run;
}

void print_fit(std::ostream& out, const FitRun& run, const FiguresInWords& words) {
  if (!run.fitted && !run.setup.stop) return;
  const FitProblem& p = run.problem;
  print_setup(out, p, run.setup);
  if (run.setup.stop) return;
  print_iteration_log(out, run.fit);
  print_uncertainty(out, p, run.uncertainty, words.uncertainty, words.improper_correlation);
  out << run.residuals_printed;
  const auto np = static_cast<std::size_t>(p.layout.np);
  print_final_parameters(out, std::span<const double>(p.vars).first(np), run.uncertainty.se,
                         run.uncertainty.ci, p.bounds.pmask, p.labels, words.uncertainty);
  print_statistics(out, p, run.fit.r, run.statistics,
                   words.statistics ? words.uncertainty : std::string_view());
  plot2scrn(out, p.modelname, p.x1, p.y1, p.ycalc);
}

FitRun fit_and_report(Console& con, const ImportResult& data) {
  if (too_many_points(data.ndata)) return FitRun{};
  return fit_and_report(con, hand_over(data));
}

FitRun fit_and_report(Console& con, FitProblem problem) {
  FitRun run = run_fit(std::move(problem));
  print_fit(con.out, run);
  if (run.setup.stop) throw FatalStop(*run.setup.stop);
  return run;
}

}  // namespace rivo
