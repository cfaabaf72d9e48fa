// The model options. The lists must match the model's parameter count, which only a named model
// fixes: a data file's own model differs from file to file, so the lists need --model or
// --equation.
#include "batch/model_options.hpp"

#include "batch/named_equation.hpp"
#include "batch/table.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

[[nodiscard]] std::string count_text(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<std::vector<double>> number_list(const std::string& text, std::string& bad) {
  std::vector<double> values;
  for (const std::string& item : split_list(text)) {
    const std::optional<double> v = decimal_number(item);
    if (!v) {
      bad = item;
      return std::nullopt;
    }
    values.push_back(*v);
  }
  return values;
}

ModelChoiceCheck check_model_options(const ModelOptions& o) {
  ModelChoiceCheck c;
  if (o.model && o.equation_given) {
    c.error = "--model and --equation cannot be given together";
    return c;
  }
  if (o.model && (*o.model < 1 || *o.model > highest_model)) {
    c.error = "--model takes a model number from 1 to " + std::to_string(highest_model);
    return c;
  }
  c.choice.model = o.model.value_or(0);
  std::vector<std::string> equation_names;  // the parameters an equation names
  if (o.equation_given) {
    const NamedEquation named = rewrite_named_equation(o.equation, o.x_names);
    const EquationCheck eq = named.ok ? check_equation(named.text) : EquationCheck{};
    if (!eq.ok) {
      c.error = "--equation: " + (named.ok ? eq.error : named.error);
      if (named.ok && named.rewritten) {
        c.error += " (in the equation's P/X form \"" + printable(named.text) + "\")";
      }
      c.equation_refused = true;
      return c;
    }
    c.choice.equation = eq.model;
    equation_names = named.parameters;
  }

  struct List {
    const char* option;
    const std::string* text;
    std::vector<double>* values;
  };
  const List lists[] = {{"--start", &o.start, &c.choice.start},
                        {"--lower", &o.lower, &c.choice.lower},
                        {"--upper", &o.upper, &c.choice.upper}};
  const bool named = c.choice.named();
  for (const List& l : lists) {
    if (l.text->empty()) continue;
    if (!named) {
      c.error = std::string(l.option) +
                " needs --model or --equation (the data files' own "
                "models may differ in their number of parameters)";
      return c;
    }
    std::string bad;
    const auto values = number_list(*l.text, bad);
    if (!values) {
      c.error = std::string(l.option) + ": \"" + bad + "\" is not a number";
      return c;
    }
    *l.values = *values;
  }
  if (!o.names.empty()) {
    if (!named) {
      c.error = "--names needs --model or --equation";
      return c;
    }
    c.choice.names = split_list(o.names);
  } else if (!equation_names.empty()) {
    c.choice.names = equation_names;
  }
  if (named) {
    const auto np = static_cast<std::size_t>(c.choice.info().np);
    const auto has = [&](const char* option, std::size_t n) {
      if (n == 0 || n == np) return true;
      c.error = std::string(option) + " has " + count_text(n, "value", "values") +
                ", the model has " + count_text(np, "parameter", "parameters");
      return false;
    };
    for (const List& l : lists) {
      if (!has(l.option, l.values->size())) return c;
    }
    if (!has("--names", c.choice.names.size())) return c;
  }
  c.ok = true;
  return c;
}

std::string table_refusal(const ModelChoice& choice) {
  if (!choice.named()) {
    return "a table names no model: give --model N or --equation TEXT";
  }
  if (choice.equation && (choice.start.empty() || choice.lower.empty() || choice.upper.empty())) {
    return "an equation fitted to a table needs --start, --lower and --upper";
  }
  return "";
}

}  // namespace rivo
