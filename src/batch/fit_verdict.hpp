// What a batch fit's numbers can be trusted for: the verdict on the optimum at the final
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

// Per parameter: the bound it is on (to within bound_tolerance relative), or none.
[[nodiscard]] std::vector<BoundHit> parameters_at_bounds(const FitRun& run);

// The verdict at the final parameters, from a fresh evaluation of the residuals and their
// Jacobian there in the file's units.
[[nodiscard]] Verdict fit_verdict(const FitRun& run);

// The flags of a fit: `setup` is the header the fit started from (its start values and bounds
// as the file gives them), `verdict` the fit's verdict.
[[nodiscard]] std::vector<TrustFlag> trust_flags(const FitRun& run, const ImportResult& setup,
                                                 const Verdict& verdict);

// Why a fit's standard errors, limits and correlations are not figures.
enum class Withheld {
  none,
  not_determined,         // the verdict is undetermined
  no_degrees_of_freedom,  // as many points as free parameters
};

// What the text says in the place of a withheld figure ("" for Withheld::none).
[[nodiscard]] std::string_view withheld_text(Withheld withheld);

// Whether a correlation can be shown as a figure: within [-1, 1] up to rounding (is_correlation).
[[nodiscard]] bool correlation_figure(double r);

// The verdict and the flags of one fit together.
struct Judgement {
  Verdict verdict;
  std::vector<TrustFlag> flags;

  // The verdict's machine-readable name ("at_optimum", ...).
  [[nodiscard]] std::string_view verdict_name() const { return rivo::verdict_name(verdict.kind); }
  [[nodiscard]] Withheld withheld() const;
};
[[nodiscard]] Judgement judge_fit(const FitRun& run, const ImportResult& setup);

// How the batch tool prints a judged fit's reports: the withheld figures in words (with no
// degrees of freedom also the fit's standard error, AICc and an undefined R-squared), and a
// correlation outside [-1, 1] never as a figure.
[[nodiscard]] FiguresInWords figures_in_words(const Judgement& judgement);

// The verdict in words: "at the optimum", "not at the optimum", "undetermined", "not tested".
[[nodiscard]] std::string_view verdict_words(VerdictKind kind);

}  // namespace rivo
