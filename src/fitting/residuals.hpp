// Residuals y - f, the central-difference Jacobian of the residuals, and the normal-equation
// products. Each routine works on its own copy of vars; J and A are column-major.
#pragma once

#include <span>
#include <string>

#include "fitting/model_function.hpp"

namespace rivo {

// Data columns of a fit; only the first nx X columns are used.
struct DataColumns {
  std::span<const double> x1, x2, x3, y;
};

void calculate_residuals(const DataColumns& data, std::span<const double> vars, std::span<double> r,
                         int ndata, int np, int nx, int nc, std::string& eqn,
                         ModelFunction& model);

void calculate_jacobian(const DataColumns& data, std::span<const double> vars,
                        std::span<double> jac, int ndata, int np, int nx, int nc,
                        std::string& eqn, ModelFunction& model);

void matrix_multiply_jtj(std::span<const double> jac, std::span<double> a, int ndata, int np);
void matrix_multiply_jtr(std::span<const double> jac, std::span<const double> r,
                         std::span<double> g, int ndata, int np);

}  // namespace rivo
