// The batch tool's own lines around the interactive run's reports: the verdict and the trust
// flags after a fit, the comparison's title, the weighting line before a weighted fit and the
// note on a table's rows without a group value.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "batch/outcome.hpp"
#include "batch/table_input.hpp"
#include "fitting/weights.hpp"

namespace rivo {

// The flags' lines ("Trust flags: none" when there is none).
void print_trust_flags(std::ostream& out, const std::vector<std::string>& names,
                       const std::vector<TrustFlag>& flags);

// The verdict and the flags after a file's reports, in a few lines.
void print_judgement(std::ostream& out, const std::vector<std::string>& names,
                     const Judgement& judgement, FitStop stop);

// The block after the verdict of a continued fit: where the solver started and how it ended,
// the optimum's parameter lines, sum of squares, verdict and flags; or that it was not reached.
void print_continuation(std::ostream& out, const std::vector<std::string>& names,
                        const ContinuationRecord& record, const FitRun& run,
                        const Judgement& judgement);

// The title of a comparison's ranking: the file and the models compared.
[[nodiscard]] std::string comparison_title(const FileOutcome& outcome,
                                           const Comparison& comparison);

// The line before a weighted fit's reports, saying that the figures below are weighted
// (nothing for Weighting::none).
void write_weighting_line(std::ostream& text, Weighting weighting);

// The line of one fit with --report summary: the input, then "fitted" with each parameter's
// name and value, the sum of squares, the passes, the iteration's end and the verdict, or
// "refused" with the refusal's kind and message. The numbers in full precision.
[[nodiscard]] std::string summary_line(const FileOutcome& outcome);

// The note on rows of a table left out for an empty group cell (nothing when there are none).
void write_skipped_rows(std::ostream& text, const std::string& name, const TableInput& table);

}  // namespace rivo
