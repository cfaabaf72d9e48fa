# musl's libm (Debian 12's source package of musl 1.2.3, fetched by scripts/libm-source.sh),
# compiled into the static library rivo_libm with the project's own compiler and options. Every
# build, Linux's and the Windows cross build alike, compiles the same C files the same way: no
# fused multiply-add, IEEE double throughout, no call into the platform's libm. So the programs'
# elementary functions give the same bits on every platform (src/util/math_functions.hpp).
set(RIVO_MUSL_SOURCE "${CMAKE_SOURCE_DIR}/build/deps/musl" CACHE PATH
    "The unpacked source of Debian's musl package (scripts/libm-source.sh)")
if(NOT EXISTS "${RIVO_MUSL_SOURCE}/src/math/pow.c")
  message(FATAL_ERROR "No musl source in ${RIVO_MUSL_SOURCE}: run scripts/deps.sh, which fetches "
                      "Debian's source package of musl for the programs' mathematical functions.")
endif()

# The functions the programs call, and what they call in turn.
set(rivo_libm_files
    pow exp expm1 log log10 log1p sin cos tan asin acos atan sinh cosh tanh lgamma_r floor scalbn
    exp_data log_data pow_data __math_invalid __math_oflow __math_uflow __math_divzero __math_xflow
    __sin __cos __tan __rem_pio2 __rem_pio2_large __expo2)
list(TRANSFORM rivo_libm_files PREPEND "${RIVO_MUSL_SOURCE}/src/math/")
list(TRANSFORM rivo_libm_files APPEND ".c")

add_library(rivo_libm STATIC ${rivo_libm_files})
set_target_properties(rivo_libm PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_include_directories(rivo_libm PRIVATE "${RIVO_MUSL_SOURCE}/src/internal"
                                             "${RIVO_MUSL_SOURCE}/arch/generic")
# -fno-builtin: the compiler must not put its own idea of exp or pow in place of musl's code;
# -frounding-math as musl's own build; -fno-math-errno lets sqrt be the bare instruction.
target_compile_options(rivo_libm PRIVATE
  -idirafter "${CMAKE_CURRENT_LIST_DIR}/libm/include"
  -include "${CMAKE_CURRENT_LIST_DIR}/libm/musl_names.h"
  -fno-builtin -frounding-math -fno-math-errno)
