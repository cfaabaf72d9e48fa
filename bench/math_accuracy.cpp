// The accuracy of each library's elementary functions against MPFR (200-bit arithmetic, rounded
// once to double): over a million seeded arguments per function in the ranges the programs use,
// the largest error in units in the last place, the share of results that are not the correctly
// rounded double, and the share that differ from glibc's. Usage: math_accuracy [COUNT]
// (1000000 by default). Not a test: it takes about a minute.
#include <mpfr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "math_candidates.hpp"

namespace {

using rivo::bench::Candidate;

constexpr mpfr_prec_t precision = 200;

// The exact value of the candidate's function at (x, y), to `precision` bits.
void reference(const Candidate& c, double x, double y, mpfr_t out) {
  mpfr_t mx;
  mpfr_t my;
  mpfr_init2(mx, 53);
  mpfr_init2(my, 53);
  mpfr_set_d(mx, x, MPFR_RNDN);
  mpfr_set_d(my, y, MPFR_RNDN);
  const std::string_view n = c.name;
  const mpfr_rnd_t r = MPFR_RNDN;
  if (n == "pow") mpfr_pow(out, mx, my, r);
  if (n == "exp") mpfr_exp(out, mx, r);
  if (n == "log") mpfr_log(out, mx, r);
  if (n == "log10") mpfr_log10(out, mx, r);
  if (n == "log1p") mpfr_log1p(out, mx, r);
  if (n == "sin") mpfr_sin(out, mx, r);
  if (n == "cos") mpfr_cos(out, mx, r);
  if (n == "tan") mpfr_tan(out, mx, r);
  if (n == "atan") mpfr_atan(out, mx, r);
  if (n == "asin") mpfr_asin(out, mx, r);
  if (n == "acos") mpfr_acos(out, mx, r);
  if (n == "sinh") mpfr_sinh(out, mx, r);
  if (n == "cosh") mpfr_cosh(out, mx, r);
  if (n == "tanh") mpfr_tanh(out, mx, r);
  if (n == "lgamma") {
    int sign = 0;
    mpfr_lgamma(out, &sign, mx, r);
  }
  mpfr_clear(mx);
  mpfr_clear(my);
}

// |value - exact| in units of the last place of the correctly rounded result.
double ulp_error(double value, const mpfr_t exact, double rounded) {
  if (value == rounded) return 0.0;  // also covers equal infinities
  if (!std::isfinite(value) || !std::isfinite(rounded)) return INFINITY;
  const int e = rounded == 0.0 ? -1074 : std::max(std::ilogb(rounded) - 52, -1074);
  mpfr_t d;
  mpfr_init2(d, precision);
  mpfr_sub_d(d, exact, value, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  mpfr_mul_2si(d, d, -e, MPFR_RNDN);
  const double ulps = mpfr_get_d(d, MPFR_RNDN);
  mpfr_clear(d);
  return ulps;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  std::printf(
      "%zu arguments per function; max error in ulp, %% not correctly rounded, "
      "%% differing from glibc\n\n",
      count);
  std::printf("%-7s %-22s", "", "arguments");
  for (const auto& lib : rivo::bench::libraries) std::printf(" | %-27s", lib.name.data());
  std::printf("\n");
  std::uint64_t seed = 20240611;
  for (const Candidate& c : rivo::bench::candidates) {
    const rivo::bench::Arguments a = c.range.draw(count, seed++);
    struct Tally {
      double max_ulp = 0.0;
      std::size_t wrong = 0;
      std::size_t not_glibc = 0;
    };
    std::array<Tally, rivo::bench::libraries.size()> tally{};
    mpfr_t exact;
    mpfr_init2(exact, precision);
    for (std::size_t i = 0; i < count; ++i) {
      reference(c, a.x[i], a.y[i], exact);
      const double rounded = mpfr_get_d(exact, MPFR_RNDN);
      const double glibc = c.glibc(a.x[i], a.y[i]);
      for (std::size_t k = 0; k < rivo::bench::libraries.size(); ++k) {
        const double v = (c.*rivo::bench::libraries[k].function)(a.x[i], a.y[i]);
        tally[k].max_ulp = std::max(tally[k].max_ulp, ulp_error(v, exact, rounded));
        if (v != rounded) ++tally[k].wrong;
        if (v != glibc) ++tally[k].not_glibc;
      }
    }
    mpfr_clear(exact);
    std::printf("%-7s %-22s", c.name.data(), c.range_text.data());
    const double percent = 100.0 / static_cast<double>(count);
    for (const Tally& t : tally) {
      std::printf(" | %5.3f %8.4f%% %8.4f%%", t.max_ulp, t.wrong * percent, t.not_glibc * percent);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
