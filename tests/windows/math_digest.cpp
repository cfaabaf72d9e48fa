// Prints, for each elementary function of util/math_functions.hpp, a digest of its results over a
// million arguments drawn from a fixed seed in and around the ranges the programs use. The
// Windows suite compares the digests of the Windows build with those of the Linux build: equal
// digests mean the same bits for every one of those arguments.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "util/math_functions.hpp"

namespace {

// xorshift64: the same numbers on every platform, from any standard library.
struct Draws {
  std::uint64_t state = 88172645463325252ULL;
  double unit() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) * 0x1p-53;
  }
};

struct Case {
  const char* name;
  double (*f)(double, double);  // of two values in [0, 1)
};

namespace m = rivo::math;

const std::array<Case, 15> cases{{
    {"pow", [](double a, double b) { return m::pow(m::exp(-16.0 + 32.0 * a), -5.0 + 10.0 * b); }},
    {"exp", [](double a, double) { return m::exp(-750.0 + 1460.0 * a); }},
    {"log", [](double a, double b) { return m::log(a * m::exp(-700.0 + 1400.0 * b)); }},
    {"log10", [](double a, double b) { return m::log10(a * m::exp(-700.0 + 1400.0 * b)); }},
    {"log1p", [](double a, double) { return m::log1p(-1.0 + 4.0 * a); }},
    {"sin", [](double a, double) { return m::sin(-1e4 + 2e4 * a); }},
    {"cos", [](double a, double) { return m::cos(-1e4 + 2e4 * a); }},
    {"tan", [](double a, double) { return m::tan(-1e4 + 2e4 * a); }},
    {"asin", [](double a, double) { return m::asin(-1.0 + 2.0 * a); }},
    {"acos", [](double a, double) { return m::acos(-1.0 + 2.0 * a); }},
    {"atan", [](double a, double b) { return m::atan((a - 0.5) * m::exp(-30.0 + 60.0 * b)); }},
    {"sinh", [](double a, double) { return m::sinh(-720.0 + 1440.0 * a); }},
    {"cosh", [](double a, double) { return m::cosh(-720.0 + 1440.0 * a); }},
    {"tanh", [](double a, double) { return m::tanh(-30.0 + 60.0 * a); }},
    {"lgamma", [](double a, double) { return m::lgamma(-50.0 + 1050.0 * a); }},
}};

}  // namespace

int main() {
  constexpr int count = 1000000;
  for (const Case& c : cases) {
    Draws draws;
    std::uint64_t digest = 14695981039346656037ULL;  // FNV-1a over the results' bits
    for (int i = 0; i < count; ++i) {
      const double a = draws.unit();
      const double b = draws.unit();
      digest ^= std::bit_cast<std::uint64_t>(c.f(a, b));
      digest *= 1099511628211ULL;
    }
    std::printf("%-7s %016llx\n", c.name, static_cast<unsigned long long>(digest));
  }
  return 0;
}
