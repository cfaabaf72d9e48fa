// The elementary functions of the evaluation, the fit and the reports, from one implementation
// on every platform: musl's libm, compiled into the programs from Debian's source of it with the
// project's own options (cmake/libm.cmake). Each platform's own libm rounds some results
// differently in the last bit (glibc even picks its code path by processor), and one such bit
// in a Hill exponent is enough to make a fit's iteration log part; with these the same data give
// the same bits, and so the same printed digits, on Linux and on Windows.
//
// sqrt, fabs, floor, frexp, ldexp, fmin and fmax are exact in IEEE arithmetic (sqrt correctly
// rounded) and stay the standard library's.
#pragma once

extern "C" {
// musl's functions under the names cmake/libm/musl_names.h gives them.
double rivo_musl_pow(double, double);
double rivo_musl_exp(double);
double rivo_musl_log(double);
double rivo_musl_log10(double);
double rivo_musl_log1p(double);
double rivo_musl_sin(double);
double rivo_musl_cos(double);
double rivo_musl_tan(double);
double rivo_musl_asin(double);
double rivo_musl_acos(double);
double rivo_musl_atan(double);
double rivo_musl_sinh(double);
double rivo_musl_cosh(double);
double rivo_musl_tanh(double);
double rivo_musl_lgamma_r(double, int*);
}

namespace rivo::math {

[[nodiscard]] inline double pow(double x, double y) { return rivo_musl_pow(x, y); }
[[nodiscard]] inline double exp(double x) { return rivo_musl_exp(x); }
[[nodiscard]] inline double log(double x) { return rivo_musl_log(x); }
[[nodiscard]] inline double log10(double x) { return rivo_musl_log10(x); }
[[nodiscard]] inline double log1p(double x) { return rivo_musl_log1p(x); }
[[nodiscard]] inline double sin(double x) { return rivo_musl_sin(x); }
[[nodiscard]] inline double cos(double x) { return rivo_musl_cos(x); }
[[nodiscard]] inline double tan(double x) { return rivo_musl_tan(x); }
[[nodiscard]] inline double asin(double x) { return rivo_musl_asin(x); }
[[nodiscard]] inline double acos(double x) { return rivo_musl_acos(x); }
[[nodiscard]] inline double atan(double x) { return rivo_musl_atan(x); }
[[nodiscard]] inline double sinh(double x) { return rivo_musl_sinh(x); }
[[nodiscard]] inline double cosh(double x) { return rivo_musl_cosh(x); }
[[nodiscard]] inline double tanh(double x) { return rivo_musl_tanh(x); }
// ln|Γ(x)|. The reentrant form hands the sign back instead of storing it in the C library's one
// global signgam, so fits running side by side can call it at once.
[[nodiscard]] inline double lgamma(double x) {
  int sign = 0;
  return rivo_musl_lgamma_r(x, &sign);
}

}  // namespace rivo::math
