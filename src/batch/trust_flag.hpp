// The trust flags of a batch fit: the kinds of reasons to distrust part of it, and in one table
// what is said of each kind in the text report, the summary and the JSON document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivo {

// A reason to distrust part of a fit.
struct TrustFlag {
  enum class Kind {
    at_bound,               // a parameter is on a bound: its standard error means little
    bound_in_interval,      // a bound lies inside a parameter's 95% interval
    ill_determined,         // two parameters correlate beyond correlation_limit
    inverted_bounds,        // a lower bound above its upper bound
    start_outside_bounds,   // a start value outside its bounds
    not_at_optimum,         // the remaining step exceeds a thousandth of a standard error
    inversion_abort,        // no standard errors, limits or correlations
    no_degrees_of_freedom,  // no more points than free parameters: nothing is left to estimate
                            // the scatter from, so the standard errors and limits mean nothing
    se_floor,      // the standard-error formula's floors change a standard error of a fit in the
                   // file's units by more than se_floor_limit relative
    undetermined,  // the parameters' Jacobian is numerically rank-deficient
  };
  Kind kind = Kind::at_bound;
  std::vector<int> parameters;  // 1-based parameter numbers concerned
  std::string bound;            // at_bound, bound_in_interval: "lower" or "upper"
  double value = 0.0;           // at_bound: the parameter; ill_determined: the correlation;
                                // not_at_optimum: the optimality;
                                // no_degrees_of_freedom: the degrees of freedom;
                                // se_floor: the largest relative change
                                // undetermined: the reciprocal condition number
  [[nodiscard]] std::string message() const;
};

// What is said of one kind of flag.
struct TrustKindFacts {
  TrustFlag::Kind kind;
  std::string_view name;     // machine-readable ("at_bound"): the report's and the JSON's kind
  std::string_view message;  // what the flag means, in the report and the JSON
  // The summary's short text after the parameters' names; "{bound}" stands for the bound's side.
  std::string_view summary;
  std::string_view value_key;  // what the JSON calls the flag's value; empty: it has none
  bool value_is_count;         // the value is a whole number (the degrees of freedom)
};

[[nodiscard]] const TrustKindFacts& trust_kind_facts(TrustFlag::Kind kind);

[[nodiscard]] std::string_view trust_kind_name(TrustFlag::Kind kind);

// The summary's short text of a flag: the parameters' names (`names`, P1, P2, ... beyond them),
// then what the flag says ("Km at lower bound", "Km, Vmax ill-determined", "not at optimum").
[[nodiscard]] std::string trust_flag_summary(const TrustFlag& flag,
                                             const std::vector<std::string>& names);

}  // namespace rivo
