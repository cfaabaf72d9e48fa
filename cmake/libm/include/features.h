/* musl's data headers include <features.h> for its attribute macros, which musl_names.h defines;
 * where the C library has a <features.h> of its own (glibc), that one is found first. */
