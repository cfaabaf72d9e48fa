// The simplex search for the program's model function, and the index searches it shares with
// the rest of the engine (NaN values never win a comparison).
#include "fitting/nelder_mead.hpp"

#include <cmath>

namespace rivo {
namespace detail {

std::size_t first_min_index(std::span<const double> f) {
  std::size_t best = 0;
  for (std::size_t j = 1; j < f.size(); ++j) {
    if (f[j] < f[best] || (std::isnan(f[best]) && !std::isnan(f[j]))) best = j;
  }
  return best;
}

std::size_t first_max_index(std::span<const double> f, std::size_t skip) {
  std::size_t best = skip == 0 ? 1 : 0;
  for (std::size_t j = best + 1; j < f.size(); ++j) {
    if (j == skip) continue;
    if (f[j] > f[best] || (std::isnan(f[best]) && !std::isnan(f[j]))) best = j;
  }
  return best;
}

}  // namespace detail

NelderMeadResult nelder_mead(FitProblem& problem, std::span<const double> x0,
                             std::span<const double> vars, std::span<const double> step,
                             double ftol, int maxit, std::span<double> xbest,
                             ModelFunction& model) {
  FuncCall call{model};
  return nelder_mead(problem, x0, vars, step, ftol, maxit, xbest, call);
}

}  // namespace rivo
