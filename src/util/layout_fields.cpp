// The fields of the numeric layout codes (I, F, E, D, ES, G). Digits come from the exact binary
// value, rounded to nearest with ties to even, as std::to_chars produces them with a precision.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#include "util/layout.hpp"

namespace rivo {
namespace {

// A positive magnitude rounded to n significant digits: 0.d1d2...dn x 10^exponent, d1 != 0;
// zero gives n zeros and exponent 0.
struct Significant {
  std::string digits;
  int exponent = 0;
};

[[nodiscard]] Significant round_significant(double magnitude, int n) {
  Significant result;
  if (magnitude == 0.0) {
    result.digits.assign(static_cast<std::size_t>(n), '0');
    return result;
  }
  std::string buffer(static_cast<std::size_t>(n) + 16, '\0');
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                          std::chars_format::scientific, n - 1);
  if (error != std::errc{}) throw std::logic_error("number field: digit buffer too small");
  // The text is d[.ddd]e(+|-)xx.
  result.digits.reserve(static_cast<std::size_t>(n));
  const char* p = buffer.data();
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') result.digits.push_back(*p);
  }
  ++p;
  const bool negative = *p == '-';
  ++p;
  int power = 0;
  std::from_chars(p, end, power);
  result.exponent = (negative ? -power : power) + 1;
  return result;
}

[[nodiscard]] std::string asterisks(int w) { return std::string(static_cast<std::size_t>(w), '*'); }

[[nodiscard]] std::string right_aligned(std::string_view text, int w) {
  if (static_cast<int>(text.size()) > w) return asterisks(w);
  std::string field(static_cast<std::size_t>(w) - text.size(), ' ');
  field += text;
  return field;
}

// Infinity and NaN look the same in every real-number code; false when the value is finite.
[[nodiscard]] bool special_field(double value, int w, std::string& field) {
  if (std::isnan(value)) {
    field = right_aligned("NaN", w);
    return true;
  }
  if (std::isinf(value)) {
    const bool negative = std::signbit(value);
    const std::string_view full = negative ? "-Infinity" : "Infinity";
    const std::string_view brief = negative ? "-Inf" : "Inf";
    field = right_aligned(static_cast<int>(full.size()) <= w ? full : brief, w);
    return true;
  }
  return false;
}

// The four characters after the digits: letter, sign and two digits, or for exponents beyond 99
// the sign and three digits with no letter.
void append_exponent(std::string& field, int exponent, char letter) {
  const int magnitude = std::abs(exponent);
  const char sign = exponent < 0 ? '-' : '+';
  if (magnitude <= 99) {
    field += letter;
    field += sign;
  } else {
    field += sign;
    field += static_cast<char>('0' + magnitude / 100);
  }
  field += static_cast<char>('0' + magnitude / 10 % 10);
  field += static_cast<char>('0' + magnitude % 10);
}

void check_width(int w, int d, int least_d) {
  if (w < 0 || d < least_d) throw std::invalid_argument("number field: bad width or digits");
}

}  // namespace

std::string format_i(std::int32_t value, int w) {
  if (w < 0) throw std::invalid_argument("integer field: bad width");
  const auto wide = static_cast<std::int64_t>(value);
  char buffer[16];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, wide);
  (void)error;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (w == 0) return std::string(text);
  return right_aligned(text, w);
}

std::string format_f(double value, int w, int d) {
  std::string field;
  append_f(field, value, w, d);
  return field;
}

void append_f(std::string& line, double value, int w, int d) {
  check_width(w, d, 0);
  std::string special;
  if (special_field(value, w, special)) {
    line += special;
    return;
  }
  const bool negative = std::signbit(value);
  // The largest finite double has 309 digits before the point.
  constexpr std::size_t room = 400;
  std::array<char, room> local;
  std::string spill;
  char* first = local.data();
  char* last = local.data() + local.size();
  if (static_cast<std::size_t>(d) + 330 > room) {
    spill.resize(static_cast<std::size_t>(d) + 330);
    first = spill.data();
    last = spill.data() + spill.size();
  }
  const auto [end, error] =
      std::to_chars(first, last, std::fabs(value), std::chars_format::fixed, d);
  if (error != std::errc{}) throw std::logic_error("fixed field: digit buffer too small");
  const std::string_view text(first, static_cast<std::size_t>(end - first));
  // The fixed form ends in the point and d digits (no point when d is 0).
  const std::string_view whole =
      text.substr(0, d > 0 ? text.size() - static_cast<std::size_t>(d) - 1 : text.size());
  const std::string_view fraction = d > 0 ? text.substr(whole.size() + 1) : std::string_view{};
  // Below 1 the zero before the point is optional, unless it would be the only digit.
  const bool optional_zero = whole == "0" && d > 0;
  const int needed =
      (negative ? 1 : 0) + (optional_zero ? 0 : static_cast<int>(whole.size())) + 1 + d;
  if (needed > w) {
    line.append(static_cast<std::size_t>(w), '*');
    return;
  }
  const bool zero = optional_zero && needed < w;
  line.append(static_cast<std::size_t>(w - needed - (zero ? 1 : 0)), ' ');
  if (negative) line += '-';
  if (zero || !optional_zero) line += whole;
  line += '.';
  line += fraction;
}

std::string format_e(double value, int w, int d, char letter) {
  check_width(w, d, 1);
  std::string field;
  if (special_field(value, w, field)) return field;
  const bool negative = std::signbit(value);
  const int needed = (negative ? 1 : 0) + 1 + d + 4;
  if (needed > w) return asterisks(w);
  const Significant rounded = round_significant(std::fabs(value), d);
  const bool zero = needed < w;
  field.assign(static_cast<std::size_t>(w - needed - (zero ? 1 : 0)), ' ');
  if (negative) field += '-';
  if (zero) field += '0';
  field += '.';
  field += rounded.digits;
  append_exponent(field, rounded.exponent, letter);
  return field;
}

std::string format_es(double value, int w, int d) {
  check_width(w, d, 0);
  std::string field;
  if (special_field(value, w, field)) return field;
  const bool negative = std::signbit(value);
  const int needed = (negative ? 1 : 0) + 2 + d + 4;
  if (needed > w) return asterisks(w);
  const double magnitude = std::fabs(value);
  const Significant rounded = round_significant(magnitude, d + 1);
  field.assign(static_cast<std::size_t>(w - needed), ' ');
  if (negative) field += '-';
  field += rounded.digits[0];
  field += '.';
  field.append(rounded.digits, 1);
  append_exponent(field, magnitude == 0.0 ? 0 : rounded.exponent - 1, 'E');
  return field;
}

// Fixed point when the value rounded to d significant digits lies in [0.1, 10^d), with as many
// decimals as leave d significant digits and four blanks where the exponent would stand;
// otherwise the exponent form. Deciding on the rounded digits is the exact form of the decade
// limits 10^(k-1)(1 - 0.5*10^-d): a tie at such a limit rounds up to the power of ten.
std::string format_g(double value, int w, int d) {
  check_width(w, d, 1);
  std::string field;
  if (special_field(value, w, field)) return field;
  if (w <= 4) return asterisks(w);
  const double magnitude = std::fabs(value);
  int decimals = d - 1;
  if (magnitude != 0.0) {
    const int exponent = round_significant(magnitude, d).exponent;
    if (exponent < 0 || exponent > d) return format_e(value, w, d);
    decimals = d - exponent;
  }
  field = format_f(value, w - 4, decimals);
  if (field.front() == '*') return asterisks(w);
  field.append(4, ' ');
  return field;
}

}  // namespace rivo
