// Goodness-of-fit figures and the observed-against-calculated table.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "fitting/model_function.hpp"
#include "fitting/residuals.hpp"

namespace rivo {

struct Statistics {
  double mean = 0.0, ssr = 0.0, sst = 0.0, r2 = 0.0, se = 0.0, aicc = 0.0;
};

// Fills ycalc, prints the statistics block and the comparison table. The X slots of vars are
// overwritten.
Statistics output_statistics(std::ostream& out, const DataColumns& data, std::span<double> vars,
                             std::span<const double> res, std::span<double> ycalc, int ndata,
                             int np, int nc, int nx, std::string& eqn, ModelFunction& model);

[[nodiscard]] double aicc(double ssr, int n, int k);

}  // namespace rivo
