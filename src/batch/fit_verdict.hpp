// What a batch fit's numbers can be trusted for: the first-order test of the optimum at the final
// parameters, and the flags that mark parameters at bounds, set-ups the fit cannot honour and
// results that are not available. Nothing here changes the fit; it is judged as it ended.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/trust_flag.hpp"
#include "data_input/data_import.hpp"
#include "driver/fit_run.hpp"
#include "reports/optimality.hpp"

namespace rivo {

inline constexpr double correlation_limit = 0.99;
// A fit in the file's units whose standard errors the formula's floors change by more than this
// (relative) is flagged se_floor.
inline constexpr double se_floor_limit = 1e-6;

// Per parameter: the bound it is on (to within bound_tolerance relative, or because the last
// accepted step was cut short by that bound), or none.
[[nodiscard]] std::vector<BoundHit> parameters_at_bounds(const FitRun& run);

// The first-order test at the final parameters: the gradient g = J^T r is compared column by
// column with |J_j| |r|, so the test does not depend on the units of the data or parameters.
// A fit that stopped at the damping ceiling passes it when it stopped at the optimum.
[[nodiscard]] Verdict first_order_verdict(const FitRun& run);

// The flags of a fit: `setup` is the header the fit started from (its start values and bounds
// as the file gives them), `verdict` the fit's first-order test.
[[nodiscard]] std::vector<TrustFlag> trust_flags(const FitRun& run, const ImportResult& setup,
                                                 const Verdict& verdict);

// The verdict and the flags of one fit together.
struct Judgement {
  Verdict verdict;
  std::vector<TrustFlag> flags;
};
[[nodiscard]] Judgement judge_fit(const FitRun& run, const ImportResult& setup);

}  // namespace rivo
