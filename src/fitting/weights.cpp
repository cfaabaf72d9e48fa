// The weightings and their weights. A weight is computed once per point from the file's values;
// the engine takes its square root where it weighs a residual or a Jacobian row.
#include "fitting/weights.hpp"

#include <cmath>
#include <cstddef>

namespace rivo {

std::string_view weighting_name(Weighting weighting) {
  switch (weighting) {
    case Weighting::none:
      return "none";
    case Weighting::relative:
      return "relative";
    case Weighting::poisson:
      return "poisson";
    case Weighting::sd:
      return "sd";
  }
  return "";
}

std::optional<Weighting> weighting_from_name(std::string_view name) {
  for (const Weighting w :
       {Weighting::none, Weighting::relative, Weighting::poisson, Weighting::sd}) {
    if (weighting_name(w) == name) return w;
  }
  return std::nullopt;
}

std::string_view weight_formula(Weighting weighting) {
  switch (weighting) {
    case Weighting::none:
      return "1";
    case Weighting::relative:
      return "1/Y^2";
    case Weighting::poisson:
      return "1/Y";
    case Weighting::sd:
      return "1/SD^2";
  }
  return "";
}

int weight_unit_power(Weighting weighting) {
  switch (weighting) {
    case Weighting::none:
      return 0;
    case Weighting::relative:
    case Weighting::sd:
      return -2;
    case Weighting::poisson:
      return -1;
  }
  return 0;
}

double point_weight(Weighting weighting, double y, double sd) {
  switch (weighting) {
    case Weighting::none:
      return 1.0;
    case Weighting::relative:
      return 1.0 / (y * y);
    case Weighting::poisson:
      return 1.0 / y;
    case Weighting::sd:
      return 1.0 / (sd * sd);
  }
  return 1.0;
}

std::vector<double> point_weights(Weighting weighting, std::span<const double> y,
                                  std::span<const double> sd) {
  std::vector<double> w;
  if (weighting == Weighting::none) return w;
  w.reserve(y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    w.push_back(point_weight(weighting, y[i], weighting == Weighting::sd ? sd[i] : 0.0));
  }
  return w;
}

bool usable_weight(double w) { return std::isfinite(w) && w > 0.0; }

std::optional<std::size_t> first_unusable_weight(std::span<const double> weights) {
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (!usable_weight(weights[i])) return i;
  }
  return std::nullopt;
}

}  // namespace rivo
