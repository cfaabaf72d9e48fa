// The libraries of elementary functions compared by math_accuracy and math_bench, and the
// arguments each function gets: the ranges the models, the fit and the reports use.
//   glibc   the platform's libm on Linux (what the programs used before)
//   musl    musl's libm as the programs compile it in (util/math_functions.hpp)
//   SLEEF   Debian's libsleef, the deterministic scalar functions with a 1-ulp bound (u10purec)
#pragma once

#include <sleef.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <random>
#include <string_view>
#include <vector>

#include "util/math_functions.hpp"

namespace rivo::bench {

// Every function as one of two arguments; the one-argument functions ignore the second.
using Function = double (*)(double, double);

struct Arguments {
  std::vector<double> x;
  std::vector<double> y;
};

enum class Spread { uniform, log_uniform };

// `n` arguments of one function, drawn from a fixed seed: x in [lo, hi] (log-uniform for values
// over decades), y in [y_lo, y_hi].
struct Range {
  Spread spread;
  double lo;
  double hi;
  double y_lo = 0.0;
  double y_hi = 0.0;

  [[nodiscard]] Arguments draw(std::size_t n, std::uint64_t seed) const {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Arguments a;
    a.x.reserve(n);
    a.y.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double u = unit(random);
      a.x.push_back(spread == Spread::uniform
                        ? lo + (hi - lo) * u
                        : std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * u));
      a.y.push_back(y_lo + (y_hi - y_lo) * unit(random));
    }
    return a;
  }
};

struct Candidate {
  std::string_view name;
  Range range;
  std::string_view range_text;
  Function glibc;
  Function musl;
  Function sleef;
};

#define RIVO_UNARY(f) [](double x, double) { return f(x); }

inline const std::array<Candidate, 15> candidates{{
    {"pow",
     {Spread::log_uniform, 1e-3, 1e3, 0.3, 4.0},
     "x 1e-3..1e3, y 0.3..4",
     [](double x, double y) { return std::pow(x, y); },
     [](double x, double y) { return math::pow(x, y); },
     [](double x, double y) { return Sleef_powd1_u10purec(x, y); }},
    {"exp",
     {Spread::uniform, -80.0, 80.0},
     "-80..80",
     RIVO_UNARY(std::exp),
     RIVO_UNARY(math::exp),
     RIVO_UNARY(Sleef_expd1_u10purec)},
    {"log",
     {Spread::log_uniform, 1e-6, 1e6},
     "1e-6..1e6",
     RIVO_UNARY(std::log),
     RIVO_UNARY(math::log),
     RIVO_UNARY(Sleef_logd1_u10purec)},
    {"log10",
     {Spread::log_uniform, 1e-6, 1e6},
     "1e-6..1e6",
     RIVO_UNARY(std::log10),
     RIVO_UNARY(math::log10),
     RIVO_UNARY(Sleef_log10d1_u10purec)},
    {"log1p",
     {Spread::uniform, -0.999999, 0.0},
     "-1..0",
     RIVO_UNARY(std::log1p),
     RIVO_UNARY(math::log1p),
     RIVO_UNARY(Sleef_log1pd1_u10purec)},
    {"sin",
     {Spread::uniform, -10.0, 10.0},
     "-10..10",
     RIVO_UNARY(std::sin),
     RIVO_UNARY(math::sin),
     RIVO_UNARY(Sleef_sind1_u10purec)},
    {"cos",
     {Spread::uniform, -10.0, 10.0},
     "-10..10",
     RIVO_UNARY(std::cos),
     RIVO_UNARY(math::cos),
     RIVO_UNARY(Sleef_cosd1_u10purec)},
    {"tan",
     {Spread::uniform, -10.0, 10.0},
     "-10..10",
     RIVO_UNARY(std::tan),
     RIVO_UNARY(math::tan),
     RIVO_UNARY(Sleef_tand1_u10purec)},
    {"atan",
     {Spread::uniform, -100.0, 100.0},
     "-100..100",
     RIVO_UNARY(std::atan),
     RIVO_UNARY(math::atan),
     RIVO_UNARY(Sleef_atand1_u10purec)},
    {"asin",
     {Spread::uniform, -1.0, 1.0},
     "-1..1",
     RIVO_UNARY(std::asin),
     RIVO_UNARY(math::asin),
     RIVO_UNARY(Sleef_asind1_u10purec)},
    {"acos",
     {Spread::uniform, -1.0, 1.0},
     "-1..1",
     RIVO_UNARY(std::acos),
     RIVO_UNARY(math::acos),
     RIVO_UNARY(Sleef_acosd1_u10purec)},
    {"sinh",
     {Spread::uniform, -20.0, 20.0},
     "-20..20",
     RIVO_UNARY(std::sinh),
     RIVO_UNARY(math::sinh),
     RIVO_UNARY(Sleef_sinhd1_u10purec)},
    {"cosh",
     {Spread::uniform, -20.0, 20.0},
     "-20..20",
     RIVO_UNARY(std::cosh),
     RIVO_UNARY(math::cosh),
     RIVO_UNARY(Sleef_coshd1_u10purec)},
    {"tanh",
     {Spread::uniform, -20.0, 20.0},
     "-20..20",
     RIVO_UNARY(std::tanh),
     RIVO_UNARY(math::tanh),
     RIVO_UNARY(Sleef_tanhd1_u10purec)},
    {"lgamma",
     {Spread::uniform, 0.5, 600.0},
     "0.5..600",
     RIVO_UNARY(std::lgamma),
     RIVO_UNARY(math::lgamma),
     RIVO_UNARY(Sleef_lgammad1_u10purec)},
}};

#undef RIVO_UNARY

struct Library {
  std::string_view name;
  Function Candidate::*function;
};

inline constexpr std::array<Library, 3> libraries{
    {{"glibc", &Candidate::glibc}, {"musl", &Candidate::musl}, {"SLEEF-u10", &Candidate::sleef}}};

}  // namespace rivo::bench
