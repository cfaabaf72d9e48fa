// Reading the counts off the names keeps one rule for the user: what the equation uses is what
// is fitted. The trial build goes through the same preparation, name substitution and parser as
// the fit, so an equation accepted here builds there without a message.
#include "batch/equation.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <sstream>

#include "data_input/data_import.hpp"
#include "driver/fit_setup.hpp"
#include "feq_parser/equation_parser.hpp"
#include "feq_parser/token.hpp"
#include "fitting/evaluator.hpp"
#include "fitting/fit_problem.hpp"
#include "util/console.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

struct NameKind {
  char letter;
  int highest;  // names run from 1 to this
};
constexpr std::array<NameKind, 3> name_kinds{
    {{'P', parameter_slots}, {'X', max_x_columns}, {'C', max_constants}}};

[[nodiscard]] std::string names_rule() {
  return "the names are P1 to P10 (parameters), X1 to X3 (data columns) and C1, C2, C3 "
         "(the constants 1.0, 2.0 and 3.0)";
}

// The name a parser letter stands for, with the counts of the trial build.
[[nodiscard]] std::string name_of_letter(char letter, const EquationModel& m) {
  const auto at = indepvars.find(letter);
  if (at == std::string_view::npos) return "";
  const int k = static_cast<int>(at);
  if (k < m.np) return "P" + std::to_string(k + 1);
  if (k < m.np + m.nx) return "X" + std::to_string(k - m.np + 1);
  if (k < m.np + m.nx + m.nc) return "C" + std::to_string(k - m.np - m.nx + 1);
  return "";
}

// The function a code letter stands for, when the equation writes that function's name (a
// letter the user typed is named as typed).
[[nodiscard]] std::string function_of_letter(char letter, std::string_view used) {
  for (const FunctionEntry& entry : function_table) {
    if (entry.letter == letter && used.find(entry.name) != std::string_view::npos) {
      return std::string(entry.name);
    }
  }
  return "";
}

// The parser's line without the layout's leading blank; a message that ends on one of the
// parser's letters names the equation's name too. The warnings of its stacks speak of the
// parser's insides: the user reads what in the equation makes them.
[[nodiscard]] std::string parser_message(std::string line, const EquationModel& m,
                                         std::string_view used) {
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  line.erase(0, line.find_first_not_of(' '));
  if (line == warn_pop_numberstack || line == warn_peek_numberstack) {
    return "an operator or a function has nothing to work on (as after the \"*\" of \"P1*\", "
           "or in \"()\")";
  }
  if (line == warn_pop_tokenstack || line == warn_peek_tokenstack) {
    return "a ')' has no '(' before it";
  }
  if (line.size() >= 2 && line[line.size() - 2] == ' ') {
    std::string name = name_of_letter(line.back(), m);
    if (name.empty()) name = function_of_letter(line.back(), used);
    if (!name.empty()) line += " (" + name + ")";
  }
  return line;
}

// The first number of the equation that is not digits with at most one point, as the parser
// took it ("1.2.3"); empty when there is none.
[[nodiscard]] std::string unreadable_number(const Equationparser& parser) {
  for (const Token& token : parser.infix().tokens()) {
    if (token.kind != TokenKind::number) continue;
    const std::string_view t = trimmed(token.text);
    const auto points = std::count(t.begin(), t.end(), '.');
    if (points > 1 || t == ".") return std::string(t);
  }
  return "";
}

}  // namespace

// The names of the parser's functions, blank-separated, from its one function table.
[[nodiscard]] static std::string function_names() {
  std::string names;
  for (const FunctionEntry& entry : function_table) {
    if (!names.empty()) names += ' ';
    names += entry.name;
  }
  return names;
}

std::string equation_syntax() {
  return "An equation reads \"Y = <expression>\", for example \"Y = P2*X1/(P1 + X1)\".\n"
         "Names: P1 to P10 (parameters), X1 to X3 (data columns), C1, C2, C3 (1.0, 2.0, 3.0),\n"
         "or names of your own: the left side names Y, the names given to --x1 ... --x3 are\n"
         "the X columns and any other name is a parameter (\"v = Vmax*S/(Km + S)\" with --x1 S).\n"
         "Numbers may have an exponent (0.001 or 1E-3). Operators: + - * / ^ and\n"
         "parentheses. Functions: " +
         function_names() + ".";
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  if (text.find_first_not_of(" \t") == std::string_view::npos) return items;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    std::string_view item =
        text.substr(from, comma == std::string_view::npos ? text.npos : comma - from);
    const auto first = item.find_first_not_of(" \t");
    item = first == std::string_view::npos
               ? std::string_view{}
               : item.substr(first, item.find_last_not_of(" \t") - first + 1);
    items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return items;
}

EquationCheck check_equation(std::string_view text) {
  EquationCheck check;
  // The fit's preparation drops blanks (and control characters) only after cutting the text to
  // its length: dropped first, nothing after a run of blanks is ever cut off.
  std::string& kept = check.model.text;
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
               [](char c) { return static_cast<unsigned char>(c) > ' '; });
  if (kept.empty()) {
    check.error = "the equation is empty";
    return check;
  }
  if (kept.size() > text_length) {
    check.error = "the equation is longer than " + std::to_string(text_length) +
                  " characters (blanks not counted)";
    return check;
  }
  const std::string shown = prepared_equation(kept);
  const std::string_view used = trimmed(shown);

  // Every letter P, X or C followed by digits is a name; its number must be in range.
  std::array<std::array<bool, parameter_slots + 1>, name_kinds.size()> seen{};
  for (std::size_t i = 0; i < used.size(); ++i) {
    const auto kind = std::find_if(name_kinds.begin(), name_kinds.end(),
                                   [&](const NameKind& k) { return k.letter == used[i]; });
    if (kind == name_kinds.end() || i + 1 >= used.size() ||
        !std::isdigit(static_cast<unsigned char>(used[i + 1]))) {
      continue;
    }
    std::size_t end = i + 1;
    while (end < used.size() && std::isdigit(static_cast<unsigned char>(used[end]))) ++end;
    const std::string digits(used.substr(i + 1, end - i - 1));
    const int number = digits.size() <= 2 && digits.front() != '0' ? std::stoi(digits) : 0;
    if (number < 1 || number > kind->highest) {
      check.error =
          "\"" + std::string(used.substr(i, end - i)) + "\" is not a name: " + names_rule();
      return check;
    }
    seen[static_cast<std::size_t>(kind - name_kinds.begin())][static_cast<std::size_t>(number)] =
        true;
    i = end - 1;
  }
  const auto highest = [&](std::size_t kind) {
    int h = 0;
    for (int k = 1; k <= name_kinds[kind].highest; ++k) {
      if (seen[kind][static_cast<std::size_t>(k)]) h = k;
    }
    return h;
  };
  EquationModel& m = check.model;
  m.np = highest(0);
  m.nx = std::max(1, highest(1));
  m.nc = highest(2);
  // The parser ignores a "(" that is never closed; in a typed equation it is a slip whose
  // reading nobody can be sure of.
  const auto opened = std::count(used.begin(), used.end(), '(');
  const auto closed = std::count(used.begin(), used.end(), ')');
  if (opened > closed) {
    check.error = "the equation has more '(' than ')': " + std::to_string(opened - closed) +
                  (opened - closed == 1 ? " is" : " are") + " not closed";
    return check;
  }

  // The trial build and one evaluation, exactly as the fit's set-up makes them.
  std::string eqn = shown;
  replace_function_names(eqn);
  ParserEvaluator model(eqn, VarsLayout{m.np, m.nx, m.nc});
  std::vector<double> vars(static_cast<std::size_t>(m.np + m.nx + m.nc), 1.0);
  std::copy_n(constant_values.begin(), m.nc, vars.end() - m.nc);
  bool number_unread = false;
  try {
    static_cast<void>(model.value(vars));
  } catch (const FatalStop&) {
    number_unread = true;  // the free read's stop, which names no number
  }
  const std::string lines = number_unread ? std::string() : model.take_printed();
  if (!lines.empty()) {
    std::istringstream in(lines);
    std::string first;
    std::getline(in, first);
    check.error = parser_message(first, m, used);
    return check;
  }
  std::ostringstream quiet;
  const Equationparser parser = construct_equationparser(
      model.substituted_equation(),
      indepvars.substr(0, static_cast<std::size_t>(m.np + m.nx + m.nc)), quiet);
  if (number_unread) {
    const std::string number = unreadable_number(parser);
    check.error = number.empty() ? std::string("a number of the equation cannot be read")
                                 : "\"" + number + "\" is not a number";
    check.error += " (numbers are digits with one decimal point, such as 0.5 or 12.0)";
    return check;
  }
  // A function token of several letters (SQRTX becomes "SX") has no code and evaluates to 0.0
  // without a message.
  for (const Token& token : parser.infix().tokens()) {
    if (token.kind == TokenKind::function &&
        function_code(trimmed(token.text)) == FunctionCode::none) {
      check.error = "a function name is not one of " + function_names() + " (the parser reads \"" +
                    std::string(trimmed(token.text)) + "\" there, which has no value)";
      return check;
    }
  }
  // The parser's own complaints come first: "Vmax" is a function letter to it, not a name.
  if (m.np == 0) {
    check.error = "the equation has no parameter to fit (P1 ... P10)";
    return check;
  }
  for (int k = 1; k < m.np; ++k) {
    if (!seen[0][static_cast<std::size_t>(k)]) {
      check.error = "P" + std::to_string(k) + " does not occur in the equation, but P" +
                    std::to_string(m.np) +
                    " does: number the parameters from P1 on without a gap (a parameter "
                    "that does not occur cannot be fitted)";
      return check;
    }
  }
  check.ok = true;
  return check;
}

}  // namespace rivo
