// The options that name the model for every input (--model, --equation) with its start values,
// bounds and parameter names (--start, --lower, --upper, --names), checked together before any
// file is read, and the parameters held fixed (--fix): a refusal here is bad usage (exit status 2).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/table_input.hpp"

namespace rivo {

struct ModelOptions {
  std::optional<int> model;  // --model N; empty when not given (0 is no model number)
  std::string equation;      // --equation TEXT; empty when not given
  bool equation_given = false;
  std::string start, lower, upper;  // comma-separated lists; empty when not given
  std::string names;
  std::vector<std::string> fix;           // --fix NAME=VALUE, each as given
  std::string units = {};                 // --units P1=X1,P2=Y: units of an equation's parameters
  std::vector<std::string> x_names = {};  // --x1 ... --x3: the names of X1 ... X3 in an equation
};

struct ModelChoiceCheck {
  bool ok = false;
  ModelChoice choice;
  std::string error;              // one line, naming the option
  bool equation_refused = false;  // the error is the equation's: show how one is written
};

[[nodiscard]] ModelChoiceCheck check_model_options(const ModelOptions& options);

// Why tables cannot be fitted with this choice ("" when they can): a table names no model, and
// an equation has no automatic start.
[[nodiscard]] std::string table_refusal(const ModelChoice& choice);

// "0.1, 200" as numbers (decimal point only); nothing when an item is not a number, with
// `bad` set to it.
[[nodiscard]] std::optional<std::vector<double>> number_list(const std::string& text,
                                                             std::string& bad);

}  // namespace rivo
