// The batch tool's machine-readable results: one JSON document per run with every number of
// every fit in full double precision, and the flags that say where a result should not be
// trusted. Numbers that are not finite or not defined (an infinite standard error, the AICc
// with too few points, the standard errors after the inversion abort) are written as null.
// schema/batch-result.schema.json describes the document.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/outcome.hpp"

namespace rivo {

// The stop rule's name ("converged", "lambda_too_large", ...).
[[nodiscard]] std::string end_reason(FitStop stop);

// The pass counter's last value (at most the last pass, 1000): passes are numbered from 2, and
// rejected steps count.
[[nodiscard]] int iterations(const FitResult& fit);

[[nodiscard]] nlohmann::ordered_json file_json(const FileOutcome& outcome);

// The document {"program", "version", "files": [...]}, written one file entry at a time.
void begin_document(std::ostream& out);
void write_entry(std::ostream& out, const nlohmann::ordered_json& entry, bool first);
// An entry as write_entry writes it, without the separator before it (dumped and indented as
// the whole document's dump would indent it), so that it can be made ahead of its turn.
[[nodiscard]] std::string entry_text(const nlohmann::ordered_json& entry);
void write_entry_text(std::ostream& out, std::string_view text, bool first);
// An entry as one line of JSON Lines (--jsonl): the same members and numbers, without blanks,
// ending in LF.
[[nodiscard]] std::string entry_line(const nlohmann::ordered_json& entry);
void end_document(std::ostream& out);

}  // namespace rivo
