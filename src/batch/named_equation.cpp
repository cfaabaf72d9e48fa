// The rewrite works on the text as typed, before the fit's preparation (which drops blanks and
// turns letters to capitals): names are told apart as written, and what is left for the parser
// is the P/X form it has always read.
#include "batch/named_equation.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "feq_parser/functions.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace rivo {
namespace {

// The parser keeps a number in a token of this many characters.
constexpr std::size_t longest_number = 48;

// The casts to unsigned char in these helpers are needed because the <cctype> functions are
// undefined for negative char values, which bytes outside ASCII can have.
[[nodiscard]] bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
[[nodiscard]] bool starts_name(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
[[nodiscard]] bool in_name(char c) { return starts_name(c) || is_digit(c); }

[[nodiscard]] std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The name is put in capitals before the comparison, so "exp" and "Exp" both match a table entry
// EXP.
[[nodiscard]] bool is_function(std::string_view name) {
  const std::string u = upper(name);
  return std::any_of(function_table.begin(), function_table.end(),
                     [&](const FunctionEntry& e) { return e.name == u; });
}

[[nodiscard]] std::string function_list() {
  std::string names;
  for (const FunctionEntry& entry : function_table) {
    if (!names.empty()) names += ", ";
    names += entry.name;
  }
  return names;
}

// P1, X2, C3 (any letter case): a name of the P/X form.
[[nodiscard]] bool is_pxc_name(std::string_view name) {
  // Without this test a lone "C" or "P" would count as a P/X/C name, since all_of is true for an
  // empty range.
  if (name.size() < 2) return false;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return (letter == 'P' || letter == 'X' || letter == 'C') &&
         std::all_of(name.begin() + 1, name.end(), is_digit);
}

// The end of the number that starts at `i`: digits [. digits] [e|E [+|-] digits].
[[nodiscard]] std::size_t number_end(std::string_view s, std::size_t i) {
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    // The exponent is taken only when a digit follows. In "2e+Km" the number ends after the 2, and
    // the e is then read as a name.
    if (e < s.size() && is_digit(s[e])) {
      while (e < s.size() && is_digit(s[e])) ++e;
      return e;
    }
  }
  return i;
}

[[nodiscard]] std::string in_quotes(std::string_view s) { return "\"" + printable(s) + "\""; }

}  // namespace

// Drops the point from the mantissa and puts it back moved by the exponent. For "1.25e1" the
// digits are "125", the point stood at 1 and moves by 1, so the result is "12.5".
std::string digits_of_number(std::string_view number) {
  const std::size_t e_at = number.find_first_of("eE");
  if (e_at == std::string_view::npos) return std::string(number);
  const std::string_view mantissa = number.substr(0, e_at);
  const std::string_view exponent = number.substr(e_at + 1);
  const std::size_t point = mantissa.find('.');
  std::string digits(mantissa.substr(0, point));
  if (point != std::string_view::npos) digits += mantissa.substr(point + 1);
  long shift = 0;
  const bool negative = !exponent.empty() && exponent.front() == '-';
  for (const char c : exponent) {
    if (!is_digit(c)) continue;
    // The cap keeps `shift` from overflowing on a long exponent and limits how many zeros are
    // written below.
    shift = std::min(10 * shift + (c - '0'), 100000L);  // far beyond any number a token holds
  }
  if (negative) shift = -shift;
  // Where the point goes in `digits`.
  long at = static_cast<long>(point == std::string_view::npos ? mantissa.size() : point) + shift;
  std::string out;
  // The point falls before the first digit: "5e-9" gives at = 1 - 9 = -8, so eight zeros stand
  // between the point and the 5.
  if (at <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-at), '0') + digits;
  } else if (static_cast<std::size_t>(at) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(at) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(at)) + "." +
          digits.substr(static_cast<std::size_t>(at));
  }
  // Leading zeros of the whole part, but the one before a point.
  const std::size_t first = out.find_first_not_of('0');
  if (first == std::string::npos) return "0";
  // "0.05e1" has become "00.5" here; one zero is kept before the point, giving "0.5". "0.5e1" has
  // become "05" and gives "5".
  if (first > 0) out.erase(0, out[first] == '.' ? first - 1 : first);
  return out;
}

// Scans the text once from left to right, copying or replacing each number, name and other
// character in `out`, then checks what the names add up to. With S as the first X name, "v =
// Vmax*S/(Km + S)" becomes "Y = P1*X1/(P2 + X1)". The order of the tests on a name decides what it
// means.
NamedEquation rewrite_named_equation(std::string_view text,
                                     const std::vector<std::string>& x_names) {
  NamedEquation eq;
  const std::size_t equals = text.find('=');
  std::string out;
  std::vector<std::string>& parameters = eq.parameters;
  bool named = false;  // a name other than P/X/C, a function, PI or the left side's
  bool pxc_parameter = false;
  bool any_x = false;
  std::string left;  // the left side's name
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Numbers are tested before names so that the e of "5e-9" is not taken for a name. The digits
    // in a name such as k2 never get here, as the name's own loop consumes them.
    if (is_digit(c) || (c == '.' && i + 1 < text.size() && is_digit(text[i + 1]))) {
      const std::size_t end = number_end(text, i);
      const std::string_view number = text.substr(i, end - i);
      const std::string digits = digits_of_number(number);
      if (digits != number) {
        eq.rewritten = true;
        // Only numbers changed by the rewrite are measured: "1e60" becomes 61 characters and is
        // refused.
        if (digits.size() > longest_number) {
          eq.error = "the number " + in_quotes(number) + " has more than " +
                     std::to_string(longest_number) +
                     " characters written out in digits, more than the equation's numbers hold";
          return eq;
        }
      }
      out += digits;
      i = end;
      continue;
    }
    if (!starts_name(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && in_name(text[end])) ++end;
    const std::string name(text.substr(i, end - i));
    i = end;
    std::size_t next = end;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    // Blanks before the parenthesis are skipped, so "Km (S)" is refused as a call and not read as
    // a product.
    const bool call = next < text.size() && text[next] == '(';
    if (equals != std::string_view::npos && end <= equals) {
      left = name;  // the left side: Y by any name
      out += "Y";
      continue;
    }
    // Functions and PI come before the X names, so a column with such a name cannot be used as an
    // X.
    if (is_function(name) || upper(name) == "PI") {
      out += name;
      continue;
    }
    if (call) {
      eq.error = in_quotes(name) + " is followed by '(' but is no function; the functions are " +
                 function_list();
      return eq;
    }
    // X names match with exact case and come before the P/X/C test, so a column headed P1 can be
    // an X. An empty entry matches nothing but keeps its position: S in second place becomes X2.
    const auto x = std::find(x_names.begin(), x_names.end(), name);
    if (x != x_names.end()) {
      out += "X" + std::to_string(x - x_names.begin() + 1);
      named = true;
      any_x = true;
      continue;
    }
    if (is_pxc_name(name)) {
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      pxc_parameter = pxc_parameter || letter == 'P';
      any_x = any_x || letter == 'X';
      out += name;
      continue;
    }
    if (name == left) {
      eq.error = in_quotes(name) + " names Y (the left side) and cannot also stand on the right";
      return eq;
    }
    named = true;
    // A repeated name reuses its first number. push_back may move the elements, so `p` is set
    // again after it.
    auto p = std::find(parameters.begin(), parameters.end(), name);
    if (p == parameters.end()) {
      parameters.push_back(name);
      p = parameters.end() - 1;
    }
    out += "P" + std::to_string(p - parameters.begin() + 1);
  }
  eq.y_name = left;
  // A left side other than Y is enough to need the rewrite, even when the right side is already in
  // P/X form.
  if (!left.empty() && upper(left) != "Y") named = true;
  if (std::find(x_names.begin(), x_names.end(), left) != x_names.end() && !left.empty()) {
    eq.error = in_quotes(left) + " is the name of an X column (--x1 ... --x3) and cannot be Y";
    return eq;
  }
  eq.rewritten = eq.rewritten || named;
  if (!eq.rewritten) {
    eq.text = std::string(text);
    eq.ok = true;
    return eq;
  }
  // Named parameters are numbered from P1, so a P1 typed by the user would merge with the first of
  // them.
  if (pxc_parameter && !parameters.empty()) {
    eq.error = "the equation names parameters both by name (" + in_quotes(parameters.front()) +
               ") and as P1 ... P10: write them all one way";
    return eq;
  }
  // Without this, S in "v = Vmax*S/(Km + S)" would silently become the parameter P2.
  if (!parameters.empty() && !any_x) {
    std::string names;
    for (const std::string& p : parameters) names += (names.empty() ? "" : ", ") + in_quotes(p);
    eq.error = "the equation names no X column, so " + names +
               " would all be parameters: name the X columns with --x1 NAME (and --x2, --x3 "
               "NAME), as --x1 S for the substrate S";
    return eq;
  }
  if (parameters.size() > static_cast<std::size_t>(parameter_slots)) {
    eq.error = "the equation names " + std::to_string(parameters.size()) + " parameters; at most " +
               std::to_string(parameter_slots) + " can be fitted";
    return eq;
  }
  eq.text = out;
  eq.ok = true;
  return eq;
}

EquationColumns equation_columns(std::string_view equation,
                                 const std::vector<std::vector<std::string>>& headers) {
  EquationColumns columns;
  if (headers.empty()) return columns;
  // With no X names given, column names land among the parameters. The probe's `ok` is not
  // consulted, because the refusal for naming no X column is expected here and still leaves the
  // parameters and y_name filled.
  const NamedEquation probe = rewrite_named_equation(equation, {});
  const auto heads = [&](const std::string& name) {
    // Counts tables, not columns: a name that heads two columns of one table counts once.
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(), [&](const std::vector<std::string>& h) {
          return std::find(h.begin(), h.end(), name) != h.end();
        }));
  };
  const auto everywhere = [&](const std::string& name) { return heads(name) == headers.size(); };
  for (const std::string& name : probe.parameters) {
    const std::size_t n = heads(name);
    if (n == headers.size()) {
      columns.x.push_back(name);
    } else if (n > 0) {
      columns.error = in_quotes(name) + " heads a column of " + std::to_string(n) + " of the " +
                      std::to_string(headers.size()) +
                      " tables: it cannot be a column in one and a parameter in another; name "
                      "the X columns with --x1 NAME (and --x2, --x3 NAME)";
      return columns;
    }
  }
  // When too many names qualify, none is taken; the Y column is still looked for.
  if (columns.x.size() > static_cast<std::size_t>(max_x_columns)) columns.x.clear();
  if (!probe.y_name.empty() && everywhere(probe.y_name)) columns.y = probe.y_name;
  return columns;
}

}  // namespace rivo
