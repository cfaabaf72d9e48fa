// The plot's points and residuals are the fit's own; only the curve between them is evaluated
// afresh.
#include "batch/fit_plot.hpp"

#include <memory>
#include <vector>

#include "fitting/evaluator.hpp"
#include "reports/svg_plot.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The fitted model along one inhibitor level, evaluated by its own parser so that the fit's
// numbers are not touched.
class CurveModel {
 public:
  explicit CurveModel(const FitProblem& p)
      : model_(p.eqn, p.layout), vars_(p.vars), np_(p.layout.np), nx_(p.layout.nx) {}

  double operator()(double x1, double x2) {
    const auto base = static_cast<std::size_t>(np_);
    vars_[base] = x1;
    if (nx_ >= 2) vars_[base + 1] = x2;
    const double f = model_.value(vars_);
    // A plot shows no parser lines.
    static_cast<void>(model_.take_printed());
    return f;
  }

 private:
  ParserEvaluator model_;
  std::vector<double> vars_;
  int np_, nx_;
};

}  // namespace

std::string svg_for(const FileOutcome& o) {
  const FitProblem& p = o.run.problem;
  auto curve = std::make_shared<CurveModel>(p);
  SvgPlotInput in;
  in.title = std::string(trimmed(p.modelname));
  in.subtitle = o.name;
  in.nx = p.layout.nx;
  in.x1 = p.x1;
  in.x2 = p.x2;
  in.y = p.y1;
  in.ycalc = p.ycalc;
  const std::vector<double> residuals = observed_residuals(o.run);
  in.residual = residuals;
  if (p.weighted()) {
    in.fit_note = "weighted fit, w = " + std::string(weight_formula(p.weighting));
  }
  in.model = [curve](double x1, double x2) { return (*curve)(x1, x2); };
  return svg_plot(in);
}

}  // namespace rivo
