// Checks the digits of the F, E, D, ES and G fields against an independent formulation: the exact
// decimal expansion of each double, worked out here with a small big-integer (mantissa times a
// power of two or five), rounded half-even by hand. Doubles come from a fixed-seed generator and
// from a list of hard cases (ties, subnormals, extreme exponents, values next to rounding limits).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "util/layout.hpp"

namespace rivo {
namespace {

// A non-negative value 0.digits x 10^point with digits[0] != '0'; zero has no digits.
struct Exact {
  std::string digits;
  int point = 0;
};

// Little-endian limbs in base 10^9.
using Big = std::vector<std::uint64_t>;
constexpr std::uint64_t limb_base = 1'000'000'000;

void multiply(Big& big, std::uint64_t factor) {  // factor < 2^32
  std::uint64_t carry = 0;
  for (std::uint64_t& limb : big) {
    const std::uint64_t product = limb * factor + carry;
    limb = product % limb_base;
    carry = product / limb_base;
  }
  while (carry != 0) {
    big.push_back(carry % limb_base);
    carry /= limb_base;
  }
}

void multiply_power(Big& big, std::uint64_t base, int count, std::uint64_t chunk, int per_chunk) {
  for (; count >= per_chunk; count -= per_chunk) multiply(big, chunk);
  for (; count > 0; --count) multiply(big, base);
}

std::string decimal(const Big& big) {
  std::string text = std::to_string(big.back());
  for (std::size_t i = big.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(big[i]);
    text += std::string(9 - limb.size(), '0') + limb;
  }
  return text;
}

Exact exact_decimal(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 52 & 0x7ff);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int power = -1074;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    power = biased - 1075;
  }
  if (mantissa == 0) return {};
  Big big{mantissa % limb_base, mantissa / limb_base};
  if (big.back() == 0) big.pop_back();
  // m x 2^q is the integer m 2^q, or for q < 0 the integer m 5^-q times 10^q.
  if (power >= 0) {
    multiply_power(big, 2, power, std::uint64_t{1} << 31, 31);
  } else {
    multiply_power(big, 5, -power, 1'220'703'125, 13);  // 5^13
  }
  Exact exact;
  exact.digits = decimal(big);
  exact.point = static_cast<int>(exact.digits.size()) + (power < 0 ? power : 0);
  exact.digits.erase(exact.digits.find_last_not_of('0') + 1);
  return exact;
}

// The first `keep` digits of the expansion (keep may be 0 or negative: nothing kept), rounded
// half-even on the digits dropped. The result may gain a digit by the carry.
std::string round_digits(const Exact& exact, int keep, bool& carried) {
  carried = false;
  const std::string& all = exact.digits;
  if (keep < 0) return "";
  std::string kept = all.substr(0, std::min<std::size_t>(keep, all.size()));
  kept.resize(static_cast<std::size_t>(keep), '0');
  bool up = false;
  if (static_cast<std::size_t>(keep) < all.size()) {
    const char first = all[static_cast<std::size_t>(keep)];
    const bool beyond =
        all.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) != std::string::npos;
    const bool last_odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    up = first > '5' || (first == '5' && (beyond || last_odd));
  }
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
      carried = true;
    } else {
      ++kept[i - 1];
    }
  }
  return kept;
}

// n significant digits and the exponent of 0.d1...dn x 10^e (zero: n zeros, e = 0).
std::pair<std::string, int> significant(double magnitude, int n) {
  const Exact exact = exact_decimal(magnitude);
  if (exact.digits.empty()) return {std::string(static_cast<std::size_t>(n), '0'), 0};
  bool carried = false;
  std::string digits = round_digits(exact, n, carried);
  if (carried) digits.pop_back();
  return {digits, exact.point + (carried ? 1 : 0)};
}

std::string exponent_part(int e, char letter) {
  const int a = std::abs(e);
  std::string part = a <= 99 ? std::string(1, letter) : "";
  part += e < 0 ? '-' : '+';
  const std::string number = std::to_string(a);
  part += std::string((a <= 99 ? 2 : 3) - number.size(), '0') + number;
  return part;
}

// The field texts without leading blanks, the zero before the point included where the form has
// one: the tested fields get one column more than these need.
std::string expected_e(double value, int d, char letter) {
  const auto [digits, e] = significant(std::fabs(value), d);
  return std::string(std::signbit(value) ? "-" : "") + "0." + digits + exponent_part(e, letter);
}

std::string expected_es(double value, int d) {
  const double magnitude = std::fabs(value);
  const auto [digits, e] = significant(magnitude, d + 1);
  return std::string(std::signbit(value) ? "-" : "") + digits[0] + "." + digits.substr(1) +
         exponent_part(magnitude == 0.0 ? 0 : e - 1, 'E');
}

std::string expected_f(double value, int d) {
  const Exact exact = exact_decimal(std::fabs(value));
  std::string units;  // the rounded value in units of 10^-d
  if (!exact.digits.empty()) {
    bool carried = false;
    units = round_digits(exact, exact.point + d, carried);
  }
  if (units.size() < static_cast<std::size_t>(d) + 1)
    units.insert(0, static_cast<std::size_t>(d) + 1 - units.size(), '0');
  const std::size_t whole = units.size() - static_cast<std::size_t>(d);
  return std::string(std::signbit(value) ? "-" : "") + units.substr(0, whole) + "." +
         units.substr(whole);
}

// True when 0.a x 10^pa >= 0.b x 10^pb for normalised non-empty digit strings.
bool at_least(const Exact& a, const std::string& b_digits, int b_point) {
  if (a.point != b_point) return a.point > b_point;
  const std::size_t n = std::max(a.digits.size(), b_digits.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = i < a.digits.size() ? a.digits[i] : '0';
    const char y = i < b_digits.size() ? b_digits[i] : '0';
    if (x != y) return x > y;
  }
  return true;
}

// The general form decided literally: with c = 1 - 0.5*10^-d = 0.99...95 (d nines), fixed point
// with d-k decimals when 10^(k-1) c <= N < 10^k c for some k in 0..d, else the exponent form.
std::string expected_g(double value, int w, int d) {
  const Exact exact = exact_decimal(std::fabs(value));
  const std::string blanks4(4, ' ');
  auto fixed = [&](int decimals) {
    const std::string core = expected_f(value, decimals);
    return std::string(static_cast<std::size_t>(w - 4) - core.size(), ' ') + core + blanks4;
  };
  if (exact.digits.empty()) return fixed(d - 1);
  const std::string c = std::string(static_cast<std::size_t>(d), '9') + "5";
  for (int k = 0; k <= d; ++k) {
    if (at_least(exact, c, k - 1) && !at_least(exact, c, k)) return fixed(d - k);
  }
  const std::string core = expected_e(value, d, 'E');
  return std::string(static_cast<std::size_t>(w) - core.size(), ' ') + core;
}

// The independent expansion itself, checked on values whose decimal form is known.
TEST(ExactDecimalTest, KnownExpansions) {
  EXPECT_EQ(exact_decimal(0.125).digits, "125");
  EXPECT_EQ(exact_decimal(0.125).point, 0);
  EXPECT_EQ(exact_decimal(2.5).digits, "25");
  EXPECT_EQ(exact_decimal(2.5).point, 1);
  EXPECT_EQ(exact_decimal(1024.0).digits, "1024");
  EXPECT_EQ(exact_decimal(0.1).digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(exact_decimal(0.1).point, 0);
  EXPECT_EQ(exact_decimal(std::ldexp(1.0, 70)).digits, "1180591620717411303424");
  const Exact tiny = exact_decimal(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(tiny.digits.substr(0, 10), "4940656458");
  EXPECT_EQ(tiny.point, -323);
  EXPECT_EQ(expected_f(2.5, 0), "2.");
  EXPECT_EQ(expected_f(0.5, 0), "0.");
  EXPECT_EQ(expected_f(0.9999996, 6), "1.000000");
  EXPECT_EQ(expected_f(-1e-9, 6), "-0.000000");
  EXPECT_EQ(expected_e(0.999999, 5, 'E'), "0.10000E+01");
  EXPECT_EQ(expected_es(1e300, 6), "1.000000+300");
}

std::vector<double> sample_doubles() {
  std::vector<double> values = {
      0.0,
      -0.0,
      0.125,
      2.5,
      0.5,
      1.5,
      -2.5,
      0.375,
      9.99996,
      0.999999,
      99999.6,
      99999.5,
      9.99995,
      0.0999995,
      0.09999951,
      1e300,
      -1e300,
      1e-300,
      1e-120,
      1e120,
      9.99999e99,
      1.7976931348623157e308,
      std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(),
      -std::numeric_limits<double>::denorm_min(),
      std::nextafter(0.125, 1.0),
      std::nextafter(0.125, 0.0),
      std::nextafter(2.5, 3.0),
      std::nextafter(2.5, 0.0),
      12345678.9,
      123.45,
      -0.000123456,
  };
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<std::uint64_t> bits;
  std::uniform_int_distribution<int> decade(-25, 25);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  std::uniform_int_distribution<int> small(1, 2'000'000);
  std::uniform_int_distribution<int> halvings(1, 12);
  for (int i = 0; i < 1500; ++i) {
    // Any finite double, and any subnormal.
    double any = std::bit_cast<double>(bits(random));
    if (std::isfinite(any)) values.push_back(any);
    values.push_back(std::bit_cast<double>(bits(random) & 0x800f'ffff'ffff'ffffULL));
    // Ordinary magnitudes, negative half the time.
    const double ordinary = unit(random) * std::pow(10.0, decade(random));
    values.push_back(i % 2 == 0 ? ordinary : -ordinary);
    // Exact binary fractions with short decimal forms: ties for some digit counts.
    values.push_back(std::ldexp(static_cast<double>(small(random)), -halvings(random)));
    // Integers and halves around powers of ten, and the neighbours of a short decimal.
    const double half = small(random) + 0.5;
    values.push_back(half);
    const double nines = std::pow(10.0, decade(random) / 3) * (1.0 - 0.5e-5);
    values.push_back(nines);
    values.push_back(std::nextafter(nines, 0.0));
    values.push_back(std::nextafter(nines, 1e300));
  }
  return values;
}

TEST(NumberFormatPropertyTest, FieldsCarryTheCorrectlyRoundedDigits) {
  std::mt19937_64 random(7);
  std::uniform_int_distribution<int> e_digits(1, 20);
  std::uniform_int_distribution<int> f_digits(0, 12);
  int checked = 0;
  for (const double value : sample_doubles()) {
    const int d = checked % 10 == 0 ? 17 + e_digits(random) : e_digits(random);
    const std::string e = expected_e(value, d, 'E');
    const int ew = static_cast<int>(e.size()) + 1;
    ASSERT_EQ(format_e(value, ew, d), " " + e) << "E of " << value;
    ASSERT_EQ(format_e(value, ew, d, 'D'), " " + expected_e(value, d, 'D')) << "D of " << value;
    // In exactly its width the field keeps the zero; one column less and the zero goes first.
    ASSERT_EQ(format_e(value, ew - 1, d), e) << "E in its width of " << value;
    const std::size_t zero = e.find('0');
    ASSERT_EQ(format_e(value, ew - 2, d), e.substr(0, zero) + e.substr(zero + 1))
        << "E without zero of " << value;

    const int sd = d - 1;
    const std::string es = expected_es(value, sd);
    ASSERT_EQ(format_es(value, static_cast<int>(es.size()) + 2, sd), "  " + es)
        << "ES of " << value;

    const int fd = f_digits(random);
    const std::string f = expected_f(value, fd);
    ASSERT_EQ(format_f(value, static_cast<int>(f.size()) + 2, fd), "  " + f) << "F of " << value;

    const int gd = e_digits(random) % 9 + 1;
    const int gw = gd + 8;
    ASSERT_EQ(format_g(value, gw, gd), expected_g(value, gw, gd)) << "G of " << value;
    ++checked;
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace rivo
