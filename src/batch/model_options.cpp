// The model options. The lists must match the model's parameter count, which only a named model
// fixes: a data file's own model differs from file to file, so the lists need --model or
// --equation.
#include "batch/model_options.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "batch/named_equation.hpp"
#include "batch/table.hpp"
#include "fitting/equation_units.hpp"
#include "util/model_catalogue.hpp"
#include "util/number_text.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// Turns the texts of the model options into one ModelChoice or a single refusal.
// check_model_options settles the model or equation first, because the parameter count comes from
// it, then reads the lists, names and units and compares list lengths with that count. The --fix
// items go to check_fixed last, since they are looked up by parameter name and tested against the
// bounds already stored in the choice. The first refusal ends the checks, and ok is set only after
// all of them pass.
[[nodiscard]] std::string count_text(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The sizes are compared first because this form of std::equal takes only the start of b and would
// read past a shorter one. The casts matter because std::tolower is undefined for a negative char.
[[nodiscard]] bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The names a parameter answers to, P-numbers first: P1, P2, ..., then --names or the
// catalogue's names (an equation of the user's own has only the P-numbers and --names).
[[nodiscard]] std::vector<std::vector<std::string>> parameter_aliases(const ModelChoice& choice) {
  const int np = choice.info().np;
  std::vector<std::vector<std::string>> aliases(static_cast<std::size_t>(np));
  for (int j = 0; j < np; ++j) {
    const auto k = static_cast<std::size_t>(j);
    aliases[k].push_back("P" + std::to_string(j + 1));
    // Names in the choice replace the catalogue's names rather than add to them.
    // check_model_options has already made the list empty or as long as the parameter count, so
    // one branch serves the whole model.
    if (k < choice.names.size()) {
      aliases[k].push_back(choice.names[k]);
    } else if (!choice.equation && choice.model >= 1 && j < model_entry(choice.model).np) {
      aliases[k].emplace_back(model_entry(choice.model).parameter_names[k]);
    }
  }
  return aliases;
}

// The parameter a name gives: an exact match first, else the one match ignoring letter case.
[[nodiscard]] std::optional<int> parameter_index(const ModelChoice& choice,
                                                 const std::string& name) {
  const std::vector<std::vector<std::string>> aliases = parameter_aliases(choice);
  // An exact match in the first pass settles names that differ only in case: with parameters Km
  // and KM, "KM" finds the second, while "km" matches both in the second pass and gives nothing.
  // `twice` is raised only when the matches belong to different parameters, so two aliases of one
  // parameter do not clash.
  for (const bool exact : {true, false}) {
    std::optional<int> found;
    bool twice = false;
    for (std::size_t k = 0; k < aliases.size(); ++k) {
      for (const std::string& a : aliases[k]) {
        if (exact ? a == name : same_ignoring_case(a, name)) {
          twice = twice || (found && *found != static_cast<int>(k));
          found = static_cast<int>(k);
        }
      }
    }
    if (found && !twice) return found;
  }
  return std::nullopt;
}

// For parameters named Vmax and Km this gives "P1 or Vmax, P2 or Km".
[[nodiscard]] std::string known_names(const ModelChoice& choice) {
  std::string text;
  for (const std::vector<std::string>& names : parameter_aliases(choice)) {
    std::string one;
    for (const std::string& n : names) one += (one.empty() ? "" : " or ") + n;
    text += (text.empty() ? "" : ", ") + one;
  }
  return text;
}

// The --fix items as parameters of the chosen model: "" when they are, else the refusal.
[[nodiscard]] std::string check_fixed(const std::vector<std::string>& items, ModelChoice& choice) {
  const int np = choice.info().np;
  for (const std::string& item : items) {
    const std::size_t eq = item.find('=');
    // Only the first '=' splits the item, and an item starting with '=' has no name to look up.
    if (eq == std::string::npos || eq == 0) {
      return "--fix takes NAME=VALUE (a parameter's name or P-number, e.g. Vmax=3.4), not \"" +
             item + "\"";
    }
    const std::string name = item.substr(0, eq);
    const std::string text = item.substr(eq + 1);
    const std::optional<double> value = decimal_number(text);
    // The finite test also protects the bounds check further down: a NaN compares false both ways
    // and would pass as lying within them.
    if (!value || !std::isfinite(*value)) {
      return "--fix " + item + ": \"" + text + "\" is not a finite number";
    }
    const std::optional<int> index = parameter_index(choice, name);
    if (!index) {
      return "--fix " + item + ": the model has no parameter \"" + name +
             "\" (its parameters: " + known_names(choice) + ")";
    }
    // Duplicates are found by index, not by spelling, so P1=2 and Vmax=3 clash when Vmax is the
    // first parameter.
    for (const FixedParameter& f : choice.fixed) {
      if (f.index == *index) {
        return "--fix holds P" + std::to_string(*index + 1) + " twice (" + f.given + " and " +
               item + ")";
      }
    }
    const auto k = static_cast<std::size_t>(*index);
    // An empty list means that no such bound was given, and the size test then skips it. A value
    // equal to a bound is accepted: Vmax=0 passes with a lower bound of 0.
    const bool below = k < choice.lower.size() && *value < choice.lower[k];
    const bool above = k < choice.upper.size() && *value > choice.upper[k];
    if (below || above) {
      return "--fix " + item + " lies " + (below ? "below --lower's " : "above --upper's ") +
             shortest_text(below ? choice.lower[k] : choice.upper[k]) + " for P" +
             std::to_string(*index + 1);
    }
    choice.fixed.push_back(FixedParameter{*index, *value, item});
  }
  // Duplicates were refused above, so as many items as parameters means that each one is held.
  if (!choice.fixed.empty() && static_cast<int>(choice.fixed.size()) == np) {
    return "--fix holds every parameter of the model; at least one must be left to fit";
  }
  return "";
}

}  // namespace

std::optional<std::vector<double>> number_list(const std::string& text, std::string& bad) {
  std::vector<double> values;
  for (const std::string& item : split_list(text)) {
    const std::optional<double> v = decimal_number(item);
    // Reading stops at the first item that is no number; `bad` is written only then.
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
  // 0 stands for no model number; the range check above keeps a given number from being 0.
  c.choice.model = o.model.value_or(0);
  std::vector<std::string> equation_names;  // the parameters an equation names
  if (o.equation_given) {
    const NamedEquation named = rewrite_named_equation(o.equation, o.x_names);
    // A text that could not be rewritten is not passed on to check_equation; the message then
    // comes from the rewrite.
    const EquationCheck eq = named.ok ? check_equation(named.text) : EquationCheck{};
    if (!eq.ok) {
      c.error = "--equation: " + (named.ok ? eq.error : named.error);
      // The parser's message speaks of the rewritten text, which the user never typed, so that
      // text is shown with it.
      if (named.ok && named.rewritten) {
        c.error += " (in the equation's P/X form \"" + printable(named.text) + "\")";
      }
      c.equation_refused = true;
      return c;
    }
    c.choice.equation = eq.model;
    equation_names = named.parameters;
  }

  // Ties each option to its source text and its destination in the choice, so that one loop reads
  // all three lists and another checks their lengths.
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
    // A given --names list takes the place of the names found in the equation, which --fix then no
    // longer accepts; the P-numbers still work.
    c.choice.names = split_list(o.names);
  } else if (!equation_names.empty()) {
    c.choice.names = equation_names;
  }
  if (!o.units.empty()) {
    if (!c.choice.equation) {
      c.error = "--units gives the units of an equation's parameters: it needs --equation";
      return c;
    }
    std::string bad;
    const auto units = parse_units(o.units, c.choice.equation->np, bad);
    if (!units) {
      c.error = "--units: " + bad;
      return c;
    }
    c.choice.units = *units;
  }
  if (named) {
    const auto np = static_cast<std::size_t>(c.choice.info().np);
    // A length of 0 means not given and passes. Three start values for a model of two parameters
    // give "--start has 3 values, the model has 2 parameters". The lambda writes the error itself,
    // so callers only return.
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
  if (!o.fix.empty()) {
    if (!named) {
      c.error =
          "--fix needs --model or --equation (the data files' own models may differ in their "
          "parameters)";
      return c;
    }
    // This must follow the length checks, as check_fixed indexes the names and bounds by
    // parameter.
    c.error = check_fixed(o.fix, c.choice);
    if (!c.error.empty()) return c;
  }
  c.ok = true;
  return c;
}

std::string table_refusal(const ModelChoice& choice) {
  if (!choice.named()) {
    return "a table names no model: give --model N or --equation TEXT";
  }
  // A catalogue model passes without lists; an equation needs all three.
  if (choice.equation && (choice.start.empty() || choice.lower.empty() || choice.upper.empty())) {
    return "an equation fitted to a table needs --start, --lower and --upper";
  }
  return "";
}

}  // namespace rivo
