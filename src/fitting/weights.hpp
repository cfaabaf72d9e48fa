// Weighted least squares. Each point's weight w(i) multiplies its squared residual, so the fit
// minimises the sum of w(i) (y(i) - f(i))^2: the engine multiplies each residual and each row of
// the Jacobian by sqrt(w(i)), and a problem without weights runs exactly the unweighted
// operations. This piece names the weightings and computes the weights; it neither fits nor
// prints.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace rivo {

enum class Weighting {
  none,      // w = 1: the fit of the interactive program
  relative,  // w = 1/Y^2: errors proportional to Y
  poisson,   // w = 1/Y: variance proportional to Y (counts)
  sd,        // w = 1/SD^2 from a column of standard deviations
};

// Every weighting, in the order of the enumeration (none first).
[[nodiscard]] std::vector<Weighting> all_weightings();

// "none", "relative", "poisson", "sd": the option's values and the JSON document's names.
[[nodiscard]] std::string_view weighting_name(Weighting weighting);
[[nodiscard]] std::optional<Weighting> weighting_from_name(std::string_view name);
// "1", "1/Y^2", "1/Y", "1/SD^2".
[[nodiscard]] std::string_view weight_formula(Weighting weighting);

// The power of Y's unit that a weight carries (w = 1/Y^2 is in Y^-2), so that a fit run with Y
// multiplied by 2^k multiplies its weights by 2^(k * power) and its weighted sums of squares by
// 2^(k * (2 + power)): with 1/Y^2 or 1/SD^2 they have no unit.
[[nodiscard]] int weight_unit_power(Weighting weighting);

// The weight of one point with observed value y and standard deviation sd (sd is used only by
// Weighting::sd). Not checked: see usable_weight.
[[nodiscard]] double point_weight(Weighting weighting, double y, double sd);

// The weights of the points; sd holds at least as many values as y for Weighting::sd and is
// otherwise not read. Empty for Weighting::none.
[[nodiscard]] std::vector<double> point_weights(Weighting weighting, std::span<const double> y,
                                                std::span<const double> sd);

// A weight the fit can use: a finite number above 0.
[[nodiscard]] bool usable_weight(double w);

// The index of the first weight that is not usable, if any.
[[nodiscard]] std::optional<std::size_t> first_unusable_weight(std::span<const double> weights);

}  // namespace rivo
