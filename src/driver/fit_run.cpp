// One fit from the confirmed import to the last report line. The reports follow whatever the
// iteration's end message was; nothing here checks the fit.
#include "driver/fit_run.hpp"

#include <span>
#include <utility>

#include "reports/plot.hpp"

namespace rivo {

FitRun fit_and_report(Console& con, const ImportResult& data) {
  if (data.ndata > max_data_points) return FitRun{};
  return fit_and_report(con, hand_over(data));
}

FitRun fit_and_report(Console& con, FitProblem problem) {
  FitRun run;
  if (problem.ndata > max_data_points) return run;

  run.problem = std::move(problem);
  FitProblem& p = run.problem;
  ModelFunction model(con.out);
  fit_setup(con.out, p, model);

  run.fit = levenberg_marquardt(con.out, p, model);
  run.uncertainty = stderrpar(con.out, p, model);
  const auto np = static_cast<std::size_t>(p.layout.np);
  print_final_parameters(con.out, std::span<const double>(p.vars).first(np), run.uncertainty.se,
                         run.uncertainty.ci);
  run.statistics = output_statistics(con.out, p, run.fit.r, model);
  plot2scrn(con.out, p.modelname, p.x1, p.y1, p.ycalc);
  run.fitted = true;
  return run;
}

}  // namespace rivo
