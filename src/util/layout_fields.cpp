// The fields of the numeric layout codes (I, F, E, D, ES, G). Digits come from the exact binary
// value, rounded to nearest with ties to even, as std::to_chars produces them with a precision.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "util/layout.hpp"

namespace rivo {
namespace {

// A positive magnitude rounded to n significant digits: 0.d1d2...dn x 10^exponent, d1 != 0;
// zero gives n zeros and exponent 0. The digits of a field of ordinary precision stay in the
// object itself.
class Significant {
 public:
  Significant(double magnitude, int n) {
    const auto count = static_cast<std::size_t>(n);
    if (count + 16 > local_.size()) {
      spill_.resize(count + 16);
      buffer_ = spill_.data();
    }
    if (magnitude == 0.0) {
      std::fill_n(buffer_, count, '0');
      size_ = count;
      return;
    }
    // The text d[.ddd]e(+|-)xx, written at the buffer's end and its digits moved to the front.
    char* const text = buffer_ + 1;
    char* const last = buffer_ + (spill_.empty() ? local_.size() : spill_.size());
    const auto [end, error] =
        std::to_chars(text, last, magnitude, std::chars_format::scientific, n - 1);
    if (error != std::errc{}) throw std::logic_error("number field: digit buffer too small");
    const char* p = text;
    for (; p != end && *p != 'e'; ++p) {
      if (*p != '.') buffer_[size_++] = *p;
    }
    ++p;
    const bool negative = *p == '-';
    ++p;
    int power = 0;
    std::from_chars(p, end, power);
    exponent_ = (negative ? -power : power) + 1;
  }
  Significant(const Significant&) = delete;
  Significant& operator=(const Significant&) = delete;

  [[nodiscard]] std::string_view digits() const { return {buffer_, size_}; }
  [[nodiscard]] int exponent() const { return exponent_; }

 private:
  std::array<char, 64> local_{};
  std::string spill_;
  char* buffer_ = local_.data();
  std::size_t size_ = 0;
  int exponent_ = 0;
};

void append_asterisks(std::string& line, int w) { line.append(static_cast<std::size_t>(w), '*'); }

void append_right_aligned(std::string& line, std::string_view text, int w) {
  if (static_cast<int>(text.size()) > w) {
    append_asterisks(line, w);
    return;
  }
  line.append(static_cast<std::size_t>(w) - text.size(), ' ');
  line += text;
}

// Infinity and NaN look the same in every real-number code: appended, and true; false when the
// value is finite.
[[nodiscard]] bool append_special(std::string& line, double value, int w) {
  if (std::isnan(value)) {
    append_right_aligned(line, "NaN", w);
    return true;
  }
  if (std::isinf(value)) {
    const bool negative = std::signbit(value);
    const std::string_view full = negative ? "-Infinity" : "Infinity";
    const std::string_view brief = negative ? "-Inf" : "Inf";
    append_right_aligned(line, static_cast<int>(full.size()) <= w ? full : brief, w);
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

void append_i(std::string& line, std::int32_t value, int w) {
  if (w < 0) throw std::invalid_argument("integer field: bad width");
  const auto wide = static_cast<std::int64_t>(value);
  char buffer[16];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, wide);
  (void)error;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  if (w == 0) {
    line += text;
  } else {
    append_right_aligned(line, text, w);
  }
}

void append_f(std::string& line, double value, int w, int d) {
  check_width(w, d, 0);
  if (append_special(line, value, w)) return;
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
    append_asterisks(line, w);
    return;
  }
  const bool zero = optional_zero && needed < w;
  line.append(static_cast<std::size_t>(w - needed - (zero ? 1 : 0)), ' ');
  if (negative) line += '-';
  if (zero || !optional_zero) line += whole;
  line += '.';
  line += fraction;
}

void append_e(std::string& line, double value, int w, int d, char letter) {
  check_width(w, d, 1);
  if (append_special(line, value, w)) return;
  const bool negative = std::signbit(value);
  const int needed = (negative ? 1 : 0) + 1 + d + 4;
  if (needed > w) {
    append_asterisks(line, w);
    return;
  }
  const Significant rounded(std::fabs(value), d);
  const bool zero = needed < w;
  line.append(static_cast<std::size_t>(w - needed - (zero ? 1 : 0)), ' ');
  if (negative) line += '-';
  if (zero) line += '0';
  line += '.';
  line += rounded.digits();
  append_exponent(line, rounded.exponent(), letter);
}

void append_es(std::string& line, double value, int w, int d) {
  check_width(w, d, 0);
  if (append_special(line, value, w)) return;
  const bool negative = std::signbit(value);
  const int needed = (negative ? 1 : 0) + 2 + d + 4;
  if (needed > w) {
    append_asterisks(line, w);
    return;
  }
  const double magnitude = std::fabs(value);
  const Significant rounded(magnitude, d + 1);
  line.append(static_cast<std::size_t>(w - needed), ' ');
  if (negative) line += '-';
  line += rounded.digits()[0];
  line += '.';
  line += rounded.digits().substr(1);
  append_exponent(line, magnitude == 0.0 ? 0 : rounded.exponent() - 1, 'E');
}

// Fixed point when the value rounded to d significant digits lies in [0.1, 10^d), with as many
// decimals as leave d significant digits and four blanks where the exponent would stand;
// otherwise the exponent form. Deciding on the rounded digits is the exact form of the decade
// limits 10^(k-1)(1 - 0.5*10^-d): a tie at such a limit rounds up to the power of ten.
void append_g(std::string& line, double value, int w, int d) {
  check_width(w, d, 1);
  if (append_special(line, value, w)) return;
  if (w <= 4) {
    append_asterisks(line, w);
    return;
  }
  const double magnitude = std::fabs(value);
  int decimals = d - 1;
  if (magnitude != 0.0) {
    const int exponent = Significant(magnitude, d).exponent();
    if (exponent < 0 || exponent > d) {
      append_e(line, value, w, d, 'E');
      return;
    }
    decimals = d - exponent;
  }
  const std::size_t at = line.size();
  append_f(line, value, w - 4, decimals);
  if (line[at] == '*') {
    line.resize(at);
    append_asterisks(line, w);
    return;
  }
  line.append(4, ' ');
}

namespace {

template <class... Args>
[[nodiscard]] std::string field_of(void (*append)(std::string&, Args...), Args... args) {
  std::string field;
  append(field, args...);
  return field;
}

}  // namespace

std::string format_i(std::int32_t value, int w) { return field_of(append_i, value, w); }
std::string format_f(double value, int w, int d) { return field_of(append_f, value, w, d); }
std::string format_e(double value, int w, int d, char letter) {
  return field_of(append_e, value, w, d, letter);
}
std::string format_es(double value, int w, int d) { return field_of(append_es, value, w, d); }
std::string format_g(double value, int w, int d) { return field_of(append_g, value, w, d); }

}  // namespace rivo
