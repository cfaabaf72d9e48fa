// The plot's points and residuals are the fit's own; only the curve between them, and its
// confidence band, are evaluated afresh.
#include "batch/fit_plot.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "fitting/evaluator.hpp"
#include "fitting/residuals.hpp"
#include "reports/dsort3.hpp"
#include "reports/svg_plot.hpp"
#include "reports/uncertainty.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The fitted model along one inhibitor level, evaluated by its own parser so that the fit's
// numbers are not touched.
class CurveModel {
 public:
  explicit CurveModel(const FitProblem& p)
      : model_(p.eqn, p.layout), vars_(p.vars), np_(p.layout.np), nx_(p.layout.nx) {}
  // The same model at other values of its parameters.
  CurveModel(const FitProblem& p, std::span<const double> parameters) : CurveModel(p) {
    std::copy(parameters.begin(), parameters.end(), vars_.begin());
  }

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

// The half-width t se(f) of the 95% confidence band of the fitted curve, by the delta method:
// se(f)^2 = g' C g, g the model's gradient in the free parameters at the point, C their
// covariance, the one the standard errors come from, and t that of the symmetric 95% limits.
// The gradient takes central differences with the fit's own step, in the units the fit ran in.
class ConfidenceBand {
 public:
  explicit ConfidenceBand(const FitRun& run)
      : covariance_(covariance(run.uncertainty, run.problem.bounds.pmask)) {
    const FitProblem& p = run.problem;
    const auto np = static_cast<std::size_t>(p.layout.np);
    const std::vector<double> at(p.vars.begin(), p.vars.begin() + static_cast<std::ptrdiff_t>(np));
    FitProblem units = p;
    units.scale = run.scale;
    std::vector<double> steps = at;
    parameters_to_problem_units(steps, units);
    for (double& h : steps) h = central_step(h);
    parameters_to_file_units(steps, units);
    for (std::size_t k = 0; k < np; ++k) {
      if (p.bounds.pmask[k] == 0) continue;
      std::vector<double> shifted = at;
      shifted[k] = at[k] + steps[k];
      plus_.push_back(std::make_unique<CurveModel>(p, shifted));
      shifted[k] = at[k] - steps[k];
      minus_.push_back(std::make_unique<CurveModel>(p, shifted));
      two_h_.push_back(2.0 * steps[k]);
    }
    t_ = t2t95(p.ndata - p.bounds.unmasked);
  }

  double operator()(double x1, double x2) {
    const std::size_t n = two_h_.size();
    std::vector<double> g(n);
    for (std::size_t k = 0; k < n; ++k) {
      g[k] = ((*plus_[k])(x1, x2) - (*minus_[k])(x1, x2)) / two_h_[k];
    }
    double variance = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) variance += g[i] * covariance_[i + j * n] * g[j];
    }
    return t_ * std::sqrt(variance);
  }

 private:
  std::vector<double> covariance_;
  std::vector<std::unique_ptr<CurveModel>> plus_, minus_;
  std::vector<double> two_h_;
  double t_ = 0.0;
};

// Why a fit has no confidence band, in a few words; empty when it has one.
[[nodiscard]] std::string band_refusal(const FileOutcome& o) {
  const FitRun& run = o.run;
  if (run.uncertainty.aborted) return "the inversion failed";
  if (run.problem.ndata - run.problem.bounds.unmasked < 1) return "no degrees of freedom";
  if (o.judgement.withheld() == Withheld::not_determined) return "the parameters are undetermined";
  return "";
}

// The first X1 a logarithmic axis has no place for, as a refusal naming its line (or row).
[[nodiscard]] std::string log_x_refusal(const FileOutcome& o) {
  const std::size_t n = std::min(stored_points(o.data.ndata), o.data.x1.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double x = o.data.x1[i];
    if (x > 0.0 && std::isfinite(x)) continue;
    const int point = i < o.data.point_lines.size() ? o.data.point_lines[i] : 0;
    return "--log-x needs every X1 above 0, and X1 = " + shortest_text(x) + " in " +
           (o.table ? "row " : "line ") + std::to_string(point) + " is not; no plot is written";
  }
  return "";
}

// Each point's SD in the order of the fitted (sorted) points: the sort moved the points by X1
// alone, so sort_order gives where each went.
[[nodiscard]] std::vector<double> sorted_sd(const FileOutcome& o) {
  const FitProblem& p = o.run.problem;
  if (p.weighting != Weighting::sd || p.ndata < 1 ||
      o.data.sd.size() < static_cast<std::size_t>(p.ndata)) {
    return {};
  }
  const std::vector<std::size_t> order = sort_order(o.data.x1, p.ndata);
  std::vector<double> sd(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) sd[i] = o.data.sd[order[i]];
  return sd;
}

// A table's header, unless it is blank.
[[nodiscard]] std::string header_or(const std::vector<std::string>& headers, std::size_t k,
                                    const std::string& otherwise) {
  if (k >= headers.size() || headers[k].find_first_not_of(" \t") == std::string::npos) {
    return otherwise;
  }
  return headers[k];
}

[[nodiscard]] PlotNames plot_names(const FileOutcome& o, const PlotOptions& options) {
  PlotNames names;
  if (o.table) {
    names.x = header_or(o.table->x_names, 0, names.x);
    names.y = header_or({o.table->y_name}, 0, names.y);
    if (o.run.problem.layout.nx >= 2 && o.table->x_names.size() >= 2) {
      names.x2 = header_or(o.table->x_names, 1, names.x2);
      names.levels = header_or(o.table->x_names, 1, names.levels);
    }
  }
  if (options.x_label) names.x = *options.x_label;
  if (options.y_label) names.y = *options.y_label;
  return names;
}

}  // namespace

PlotOutcome svg_for(const FileOutcome& o, const PlotOptions& options) {
  PlotOutcome out;
  if (options.log_x) {
    out.refusal = log_x_refusal(o);
    if (!out.refusal.empty()) return out;
  }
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
  in.names = plot_names(o, options);
  in.log_x = options.log_x;
  const std::vector<double> sd = sorted_sd(o);
  in.sd = sd;
  in.replicate_means = options.replicate_means;
  in.lineweaver_burk = options.lineweaver_burk;
  if (options.band) {
    const std::string why_not = band_refusal(o);
    if (why_not.empty()) {
      auto band = std::make_shared<ConfidenceBand>(o.run);
      in.band = [band](double x1, double x2) { return (*band)(x1, x2); };
      in.band_note = "95% confidence band";
    } else {
      out.notice = "no confidence band: " + why_not;
      in.band_note = "no band: " + why_not;
    }
  }
  out.svg = svg_plot(in);
  return out;
}

}  // namespace rivo
