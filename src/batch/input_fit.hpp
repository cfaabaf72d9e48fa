// The fit of one input of a batch run: a data file, or one curve of a table that was read and
// checked whole. Each goes through the same import, fit and reports as in the interactive run;
// only the dialogue around them (listing, prompts, confirmation, pauses) is left out.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "batch/options.hpp"
#include "batch/outcome.hpp"
#include "batch/table_input.hpp"

namespace rivo {

// Imports and fits one file, printing the import's lines and the reports on `text` and a
// refusal's reason on `err`. Nothing is shared between calls but the two streams, so files can
// be fitted side by side with a pair of streams each.
[[nodiscard]] FileOutcome fit_file(const std::string& name, bool compare, std::ostream& text,
                                   std::ostream& err);
// The same with the model the options name (a data file's line 1 is then skipped unread).
[[nodiscard]] FileOutcome fit_file(const std::string& name, const ModelChoice& choice, bool compare,
                                   std::ostream& text, std::ostream& err);
// The same with everything the options ask of a fit: the model, the comparison, the profile.
[[nodiscard]] FileOutcome fit_file(const std::string& name, const BatchOptions& options,
                                   std::ostream& text, std::ostream& err);

// A table that could not be read: its lines in the report and one refused outcome; nothing
// of it is fitted.
[[nodiscard]] FileOutcome refused_table(const std::string& name, const TableInput& table,
                                        std::ostream& text, std::ostream& err);
// Curve `curve` of a table that was read and checked whole, fitted through the same path as a
// data file.
[[nodiscard]] FileOutcome fit_curve(const std::string& name, const TableInput& table,
                                    std::size_t curve, const BatchOptions& options,
                                    std::ostream& text, std::ostream& err);

}  // namespace rivo
