// The parser's functions as one table: the name written in an equation, the code letter the fit's
// set-up rewrites that name into, the code the parser resolves the letter to, and the function
// itself. The name rewrite, the parser's letter set, the code lookup and the evaluation all read
// this table; nothing else lists the functions.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/math_functions.hpp"

namespace rivo {

// `none` is any text that is no code letter; its value is 0.0.
enum class FunctionCode : std::uint8_t {
  none,
  cosine,
  sine,
  tangent,
  hyperbolic_tangent,
  square_root,
  absolute_value,
  guarded_exponential,
  natural_log,
  log10,
  arc_cosine,
  arc_sine,
  arc_tangent,
};

namespace function_math {

inline double cosine(double x) { return math::cos(x); }
inline double sine(double x) { return math::sin(x); }
inline double tangent(double x) { return math::tan(x); }
inline double hyperbolic_tangent(double x) { return math::tanh(x); }
inline double square_root(double x) { return std::sqrt(x); }
inline double absolute_value(double x) { return std::fabs(x); }
// exp with its argument clamped to [-80, 80], so that a wild parameter cannot overflow the fit;
// an infinite argument of either sign gives e^80 and NaN gives 1.
inline double guarded_exponential(double x) {
  if (std::isnan(x)) return 1.0;
  if (std::isinf(x)) return math::exp(80.0);
  return math::exp(std::fmin(std::fmax(x, -80.0), 80.0));
}
inline double natural_log(double x) { return math::log(x); }
inline double log10(double x) { return math::log10(x); }
inline double arc_cosine(double x) { return math::acos(x); }
inline double arc_sine(double x) { return math::asin(x); }
inline double arc_tangent(double x) { return math::atan(x); }
inline double none(double) { return 0.0; }

}  // namespace function_math

struct FunctionEntry {
  std::string_view name;  // as written in an equation, upper case
  char letter;            // the parser's code letter
  FunctionCode code;
  double (*apply)(double);
};

// The rewrite takes the names that hold another name first (TANH before TAN, ACOS before COS),
// then the others, each group in this order.
inline constexpr std::array<FunctionEntry, 12> function_table{{
    {"COS", 'O', FunctionCode::cosine, function_math::cosine},
    {"SIN", 'P', FunctionCode::sine, function_math::sine},
    {"TAN", 'Q', FunctionCode::tangent, function_math::tangent},
    {"TANH", 'R', FunctionCode::hyperbolic_tangent, function_math::hyperbolic_tangent},
    {"SQRT", 'S', FunctionCode::square_root, function_math::square_root},
    {"ABS", 'T', FunctionCode::absolute_value, function_math::absolute_value},
    {"EXP", 'U', FunctionCode::guarded_exponential, function_math::guarded_exponential},
    {"LN", 'V', FunctionCode::natural_log, function_math::natural_log},
    {"LOG", 'W', FunctionCode::log10, function_math::log10},
    {"ACOS", 'X', FunctionCode::arc_cosine, function_math::arc_cosine},
    {"ASIN", 'Y', FunctionCode::arc_sine, function_math::arc_sine},
    {"ATAN", 'Z', FunctionCode::arc_tangent, function_math::arc_tangent},
}};

namespace detail {

inline constexpr auto function_letter_array = [] {
  std::array<char, function_table.size()> letters{};
  for (std::size_t i = 0; i < function_table.size(); ++i) letters[i] = function_table[i].letter;
  return letters;
}();

// The function of each code, `none` included, indexed by the code's value.
inline constexpr auto function_by_code = [] {
  std::array<double (*)(double), function_table.size() + 1> by_code{};
  by_code[0] = function_math::none;
  for (const FunctionEntry& entry : function_table) {
    by_code[static_cast<std::size_t>(entry.code)] = entry.apply;
  }
  return by_code;
}();

}  // namespace detail

// The function code letters: the parser's set of characters that start a function token.
inline constexpr std::string_view functions{detail::function_letter_array.data(),
                                            detail::function_letter_array.size()};

// True when `name` holds another function's name (and so must be rewritten before it).
[[nodiscard]] constexpr bool holds_another_name(std::string_view name) {
  for (const FunctionEntry& entry : function_table) {
    if (entry.name != name && name.find(entry.name) != std::string_view::npos) return true;
  }
  return false;
}

// The code of a trimmed token text: one code letter in either case, else `none`.
[[nodiscard]] constexpr FunctionCode function_code(std::string_view text) {
  if (text.size() != 1) return FunctionCode::none;
  const char c = text[0];
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  for (const FunctionEntry& entry : function_table) {
    if (entry.letter == upper) return entry.code;
  }
  return FunctionCode::none;
}

[[nodiscard]] inline double apply_function(FunctionCode code, double x) {
  return detail::function_by_code[static_cast<std::size_t>(code)](x);
}

}  // namespace rivo
