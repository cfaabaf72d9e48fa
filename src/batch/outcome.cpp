// The names an outcome gives its input, its refusal and its parameters.
#include "batch/outcome.hpp"

#include "util/model_catalogue.hpp"
#include "util/text.hpp"

namespace rivo {

// Turns parts of an outcome into names for messages and reports: the kind of a refusal, the label
// of an input and the names of parameters. Names given with the outcome come before the
// catalogue's, and P1, P2 and so on fill in where neither has one. The functions only read their
// arguments.
std::string_view refusal_kind_name(const Refusal& r) {
  switch (r.kind) {
    case Refusal::Kind::not_a_file_name:
      return "not_a_file_name";
    case Refusal::Kind::import:
      return import_kind_name(r.import.kind);
    case Refusal::Kind::too_many_points:
      return "too_many_points";
    case Refusal::Kind::too_few_points:
      return "too_few_points";
    case Refusal::Kind::fit_stopped:
      return "fit_stopped";
    case Refusal::Kind::table:
      return "table";
    case Refusal::Kind::weight:
      return "weight";
    case Refusal::Kind::not_finite:
      return "not_finite";
    case Refusal::Kind::out_of_memory:
      return "out_of_memory";
    case Refusal::Kind::fixed_outside_bounds:
      return "fixed_outside_bounds";
  }
  return "";
}

std::string input_label(const FileOutcome& o) {
  if (!o.table || !o.table->named_curve()) return printable(o.name);
  // A named curve without a group column comes from --wide, and its group is the header of its Y
  // column.
  if (!o.table->group_column)
    return printable(o.name) + " (column " + printable(o.table->group) + ")";
  return printable(o.name) + " (" + printable(*o.table->group_column) + " = " +
         printable(o.table->group) + ")";
}

std::string parameter_name(const std::vector<std::string>& names, int number) {
  // Without the test for at least 1, number 0 would pass the size test and index before the first
  // name. With two names, 2 gives the second and 3 gives "P3".
  return number >= 1 && static_cast<std::size_t>(number) <= names.size()
             ? names[static_cast<std::size_t>(number - 1)]
             : "P" + std::to_string(number);
}

std::vector<std::string> parameter_names(const FileOutcome& o) {
  if (!o.names.empty()) return o.names;
  if (o.fitted) return parameter_names(o.run.problem);
  // Without a fit, the number of parameters is taken from the imported data.
  std::vector<std::string> names;
  for (int j = 1; j <= o.data.np; ++j) names.push_back("P" + std::to_string(j));
  return names;
}

std::vector<std::string> parameter_names(const FitProblem& p) {
  const bool catalogue = p.equation.empty() && p.model >= 1 && p.model <= highest_model;
  std::vector<std::string> names;
  for (int j = 1; j <= p.layout.np; ++j) {
    const auto k = static_cast<std::size_t>(j - 1);
    // The test of catalogue comes first, so model_entry() is asked only for numbers from 1 to
    // highest_model. Parameters of the layout beyond the entry's own count are named P<j>.
    const bool named = catalogue && j <= model_entry(p.model).np;
    names.push_back(named ? std::string(model_entry(p.model).parameter_names[k])
                          : "P" + std::to_string(j));
  }
  return names;
}

}  // namespace rivo
