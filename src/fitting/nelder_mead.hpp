// The bounded Nelder-Mead simplex search that improves the start values before the
// Levenberg-Marquardt passes.
#pragma once

#include <span>
#include <string>

#include "fitting/bounds.hpp"
#include "fitting/residuals.hpp"

namespace rivo {

struct NelderMeadResult {
  double fbest = 0.0;
  int nmiter = 0;
};

// x0 and xbest may be the same buffer (the start point is copied into the simplex first).
NelderMeadResult nelder_mead(std::span<const double> x0, std::span<const double> vars,
                             const DataColumns& data, int ndata, int np, int nx, int nc,
                             std::string& eqn, std::span<const double> step, double ftol,
                             int maxit, std::span<double> xbest, const MaskBounds& bounds,
                             ModelFunction& model);

}  // namespace rivo
