/* The byte-order macros musl's libm.h reads, for a platform whose C headers have no <endian.h>
 * (MinGW-w64); where the C library has one (glibc), that one is found first. */
#ifndef RIVO_ENDIAN_H
#define RIVO_ENDIAN_H
#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define __BYTE_ORDER __LITTLE_ENDIAN
#else
#define __BYTE_ORDER __BIG_ENDIAN
#endif
#endif
