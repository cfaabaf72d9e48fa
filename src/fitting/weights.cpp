// The weightings and their weights. A weight is computed once per point from the file's values;
// the engine takes its square root where it weighs a residual or a Jacobian row.
#include "fitting/weights.hpp"

#include <array>
#include <cmath>
#include <cstddef>

namespace rivo {

namespace {

// What each weighting is called, its weight and the power of Y's unit the weight carries, in the
// order of the enumeration.
struct WeightingFacts {
  Weighting weighting;
  std::string_view name;
  std::string_view formula;
  int unit_power;
};

constexpr std::array<WeightingFacts, 4> weighting_facts{{
    {Weighting::none, "none", "1", 0},
    {Weighting::relative, "relative", "1/Y^2", -2},
    {Weighting::poisson, "poisson", "1/Y", -1},
    {Weighting::sd, "sd", "1/SD^2", -2},
}};

static_assert([] {
  for (std::size_t i = 0; i < weighting_facts.size(); ++i) {
    if (static_cast<std::size_t>(weighting_facts[i].weighting) != i) return false;
  }
  return true;
}());

[[nodiscard]] const WeightingFacts& facts(Weighting weighting) {
  return weighting_facts.at(static_cast<std::size_t>(weighting));
}

}  // namespace

std::vector<Weighting> all_weightings() {
  std::vector<Weighting> all;
  for (const WeightingFacts& f : weighting_facts) all.push_back(f.weighting);
  return all;
}

std::string_view weighting_name(Weighting weighting) { return facts(weighting).name; }

std::optional<Weighting> weighting_from_name(std::string_view name) {
  for (const WeightingFacts& f : weighting_facts) {
    if (f.name == name) return f.weighting;
  }
  return std::nullopt;
}

std::string_view weight_formula(Weighting weighting) { return facts(weighting).formula; }

int weight_unit_power(Weighting weighting) { return facts(weighting).unit_power; }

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
