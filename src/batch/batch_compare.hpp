// The model comparison of the batch tool: the models of a file's family, the start values and
// bounds a model the file does not name gets from the file's header, the silent fits and their
// ranking.
//
// The rule for the header of another model: P1 and P2 (Km or IC50, Vmax) are the file's; a Hill
// exponent the file does not give starts at 1 with bounds 0.1 ... 10; the second inhibition
// constant P4 of the mixed model is a copy of P3 (start and bounds); P3 of any inhibition model
// is the file's P3 (Ki, or Ki1 of the mixed model).
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "batch/outcome.hpp"
#include "data_input/data_import.hpp"
#include "reports/model_ranking.hpp"

namespace rivo {

// The models fitted to the same kind of data: 1 and 2 for one X column, 3 to 6 for two.
[[nodiscard]] std::vector<int> model_family(int nx);

// A simpler model and the more general model that contains it.
struct NestedPair {
  int simpler;
  int general;
};
// Model 1 is model 2 with n = 1; model 3 is model 6 with Ki2 -> infinity, model 4 is model 6
// with Ki1 = Ki2, model 5 is model 6 with Ki1 -> infinity.
inline constexpr std::array<NestedPair, 4> nested_pairs{{{1, 2}, {3, 6}, {4, 6}, {5, 6}}};

// The start values of the general model at the simpler model's optimum: the values that make the
// general model the simpler one, an infinite constant replaced by its upper bound in `general`.
[[nodiscard]] std::array<double, parameter_slots> nested_start(
    NestedPair pair, std::span<const double> simpler_optimum, const ImportResult& general);

// The start values of the simpler model at the general model's optimum, the general model's
// curve mapped onto the simpler one's parameters: Km (or IC50) and Vmax carry over; the Hill
// exponent is dropped; Ki of the competitive model is Ki1, of the uncompetitive one Ki2, and of
// the noncompetitive one the harmonic mean of the two (the mean inhibition term I/Ki). Each
// value is put within the bounds of `simpler`.
[[nodiscard]] std::array<double, parameter_slots> general_start(
    NestedPair pair, std::span<const double> general_optimum, const ImportResult& simpler);

// Why a fit of model `model` with this verdict cannot be compared with other fits ("not
// comparable: model 5 did not reach its optimum"); empty when it is at its optimum.
[[nodiscard]] std::string not_comparable_reason(int model, const Verdict& verdict);

inline constexpr double hill_start = 1.0;
inline constexpr double hill_lower = 0.1;
inline constexpr double hill_upper = 10.0;

// The file's import result made over to `model` (of the same family) by the rule above.
[[nodiscard]] ImportResult header_for_model(const ImportResult& file, int model);

// The figures a ranking needs from a fit: the statistics' SSR and corrected AIC, and whether the
// fit can be compared.
[[nodiscard]] ModelScore model_score(const FitRun& run, const Verdict& verdict);

// Fits every model of the file's family without printing (the file's own model is `own`, not
// fitted again), all with the weights and the fixed parameters (by P-number) of `own`; fits each
// general model once more from the optimum of every model nested in it, and each nested model
// from the general model's optimum, keeping the fit with the lower sum of squares (a general model
// again from a nested optimum that this improved); judges every fit; ranks them and tests the
// nested pairs, each only between fits at their optimum.
[[nodiscard]] Comparison compare_models(const ImportResult& file, const FitRun& own);

// One line per general model saying which of its fits is kept.
void print_start_choices(std::ostream& out, const Comparison& comparison);

}  // namespace rivo
