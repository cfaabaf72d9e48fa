// The fit: starting sum of squares, the simplex search, then the bounded Levenberg-Marquardt
// passes with their log, stop rules and end message.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fitting/bounds.hpp"
#include "fitting/residuals.hpp"

namespace rivo {

enum class FitStop {
  converged,          // "Convergence achieved!"
  no_sensitive,       // "No sensitive parameters, stopping"
  singular_at_limit,  // "Singular system at lambda limit, stopping"
  lambda_too_large,   // "Lambda too large, stopping"
  max_iterations,     // the pass counter ran past the last pass
};

struct FitResult {
  std::vector<double> r;  // residuals at the final parameters (in vars)
  double ssr = 0.0;
  int iter = 0;           // the pass counter when the loop was left
  FitStop stop = FitStop::max_iterations;
  [[nodiscard]] bool converged() const { return stop == FitStop::converged; }
};

// Runs the whole iteration, printing its log and end message on `out`. `vars` holds the start
// values in its first np entries on entry and the final parameters on return; `start` is the
// data file's start-value buffer (the simplex writes its best point there).
FitResult levenberg_marquardt(std::ostream& out, const DataColumns& data, int ndata, int np,
                              int nx, int nc, std::string& eqn, std::span<double> vars,
                              std::span<double> start, const MaskBounds& bounds,
                              ModelFunction& model);

// The heading and one line per parameter: value, standard error and the 95% interval.
void print_final_parameters(std::ostream& out, std::span<const double> p,
                            std::span<const double> se, std::span<const double> ci);

}  // namespace rivo
