// A small fit set-up for the report tests: data columns, an evaluation vector laid out as
// parameters, X slots and constants, the prepared equation and the model function.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "fitting/fit_problem.hpp"
#include "fitting/model_function.hpp"
#include "support/text.hpp"
#include "util/text.hpp"

namespace rivo::testing {

struct FitFixture {
  std::vector<double> x1, x2, x3, y;
  std::vector<double> vars;  // P1..Pnp, X1..X3 slots, C1..C3
  std::string eqn;           // 512-character prepared equation
  int np = 0, nx = 1, nc = 1;
  std::ostringstream parser_out;
  ModelFunction model{parser_out};

  FitFixture(std::string_view equation, std::vector<double> params, std::vector<double> xs,
             std::vector<double> ys, int x_columns = 1)
      : x1(std::move(xs)), y(std::move(ys)), eqn(padded(equation, 512)), nx(x_columns) {
    np = static_cast<int>(params.size());
    x2.assign(x1.size(), 0.0);
    x3.assign(x1.size(), 0.0);
    vars = params;
    vars.insert(vars.end(), {0.0, 0.0, 0.0});
    vars.resize(params.size() + static_cast<std::size_t>(nx));
    vars.insert(vars.end(), {1.0, 2.0, 3.0});
    vars.resize(params.size() + static_cast<std::size_t>(nx + nc));
  }

  [[nodiscard]] int ndata() const { return static_cast<int>(x1.size()); }
  // The problem the reports take: these columns, counts, vars and equation, every parameter free.
  [[nodiscard]] FitProblem problem() const {
    FitProblem p;
    p.layout = {np, nx, nc};
    p.ndata = ndata();
    p.x1 = x1;
    p.x2 = x2;
    p.x3 = x3;
    p.y1 = y;
    p.vars = vars;
    p.eqn = eqn;
    p.ycalc.assign(x1.size(), 0.0);
    return p;
  }
};

}  // namespace rivo::testing
