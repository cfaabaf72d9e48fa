// The batch tool's machine-readable results: one JSON document per run with every number of
// every fit in full double precision, and the flags that say where a result should not be
// trusted. Numbers that are not finite (an infinite standard error) are written as null.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch.hpp"

namespace rivo {

// A reason to distrust part of a fit.
struct TrustFlag {
  enum class Kind { at_bound, ill_determined, inversion_abort };
  Kind kind = Kind::at_bound;
  std::vector<int> parameters;  // 1-based parameter numbers concerned
  std::string bound;            // at_bound: "lower" or "upper"
  double value = 0.0;           // at_bound: the parameter; ill_determined: the correlation
  [[nodiscard]] std::string message() const;
};

// A parameter within 1% of its bound range from a bound; a pair of parameters whose
// |correlation| exceeds 0.99; the matrix inversion abort.
inline constexpr double bound_fraction = 0.01;
inline constexpr double correlation_limit = 0.99;
[[nodiscard]] std::vector<TrustFlag> trust_flags(const FitRun& run);

// The stop rule's name ("converged", "lambda_too_large", ...).
[[nodiscard]] std::string end_reason(FitStop stop);

// The pass counter's last value (at most the last pass, 1000): passes are numbered from 2, and
// rejected steps count.
[[nodiscard]] int iterations(const FitResult& fit);

[[nodiscard]] nlohmann::ordered_json file_json(const FileOutcome& outcome);

// The document {"program", "version", "files": [...]}, written one file entry at a time.
void begin_document(std::ostream& out);
void write_entry(std::ostream& out, const nlohmann::ordered_json& entry, bool first);
void end_document(std::ostream& out);

}  // namespace rivo
