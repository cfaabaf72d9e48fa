/* Forced into every file of musl's libm that cmake/libm.cmake compiles. It takes the place of
 * musl's own internal headers, so the files compile against the platform's C headers (glibc's or
 * MinGW-w64's), and it gives every function and table a name of its own, so that none can meet
 * the platform's libm at link time and the compiler treats none as the standard function it
 * knows. The C++ side declares the entry points in src/util/math_functions.hpp. */
#ifndef RIVO_MUSL_NAMES_H
#define RIVO_MUSL_NAMES_H

#include <float.h>
#include <math.h>
#include <stdint.h>

/* musl's attribute macros: nothing is exported from a static library that needs hiding, and no
 * alias is wanted. */
#define hidden
#define weak_alias(old, new)

/* One code path on every processor: no fused multiply-add even where the target has one. */
#undef __FP_FAST_FMA

/* Exact operations in IEEE arithmetic, as instructions rather than calls into the platform's
 * libm (whose sqrt may round twice through the x87 unit). */
#define sqrt(x) __builtin_sqrt(x)
#define fabs(x) __builtin_fabs(x)

/* The entry points. */
#define pow rivo_musl_pow
#define exp rivo_musl_exp
#define expm1 rivo_musl_expm1
#define log rivo_musl_log
#define log10 rivo_musl_log10
#define log1p rivo_musl_log1p
#define sin rivo_musl_sin
#define cos rivo_musl_cos
#define tan rivo_musl_tan
#define asin rivo_musl_asin
#define acos rivo_musl_acos
#define atan rivo_musl_atan
#define sinh rivo_musl_sinh
#define cosh rivo_musl_cosh
#define tanh rivo_musl_tanh
#define floor rivo_musl_floor
#define scalbn rivo_musl_scalbn
#define __lgamma_r rivo_musl_lgamma_r

/* musl's internal functions and tables (every name its libm.h declares, used or not). */
#define __rem_pio2_large rivo_musl_internal_rem_pio2_large
#define __rem_pio2 rivo_musl_internal_rem_pio2
#define __rem_pio2f rivo_musl_internal_rem_pio2f
#define __rem_pio2l rivo_musl_internal_rem_pio2l
#define __sin rivo_musl_internal_sin
#define __cos rivo_musl_internal_cos
#define __tan rivo_musl_internal_tan
#define __sindf rivo_musl_internal_sindf
#define __cosdf rivo_musl_internal_cosdf
#define __tandf rivo_musl_internal_tandf
#define __sinl rivo_musl_internal_sinl
#define __cosl rivo_musl_internal_cosl
#define __tanl rivo_musl_internal_tanl
#define __expo2 rivo_musl_internal_expo2
#define __expo2f rivo_musl_internal_expo2f
#define __polevll rivo_musl_internal_polevll
#define __p1evll rivo_musl_internal_p1evll
#define __signgam rivo_musl_internal_signgam
#define __lgammaf_r rivo_musl_internal_lgammaf_r
#define __math_xflow rivo_musl_internal_math_xflow
#define __math_uflow rivo_musl_internal_math_uflow
#define __math_oflow rivo_musl_internal_math_oflow
#define __math_divzero rivo_musl_internal_math_divzero
#define __math_invalid rivo_musl_internal_math_invalid
#define __math_invalidl rivo_musl_internal_math_invalidl
#define __math_xflowf rivo_musl_internal_math_xflowf
#define __math_uflowf rivo_musl_internal_math_uflowf
#define __math_oflowf rivo_musl_internal_math_oflowf
#define __math_divzerof rivo_musl_internal_math_divzerof
#define __math_invalidf rivo_musl_internal_math_invalidf
#define __exp_data rivo_musl_internal_exp_data
#define __log_data rivo_musl_internal_log_data
#define __pow_log_data rivo_musl_internal_pow_log_data

/* The platform's <math.h> declared the standard names; these are the renamed ones that musl's
 * files call each other by. */
double pow(double, double);
double exp(double);
double expm1(double);
double log(double);
double log10(double);
double log1p(double);
double sin(double);
double cos(double);
double tan(double);
double asin(double);
double acos(double);
double atan(double);
double sinh(double);
double cosh(double);
double tanh(double);
double floor(double);
double scalbn(double, int);
double __lgamma_r(double, int*);

#endif
