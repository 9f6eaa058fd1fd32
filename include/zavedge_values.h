/* Edge finder module: values shared by the context and result vocabularies.
 * Compiles as C and C++. */
#ifndef ZAVEDGE_VALUES_H
#define ZAVEDGE_VALUES_H

/* Special values; the platform's application header defines the first three too. */
#ifndef Z_DEFAULT
#define Z_DEFAULT 0x10000000
#endif
#ifndef Z_ENABLE
#define Z_ENABLE (-9997)
#endif
#ifndef Z_DISABLE
#define Z_DISABLE (-9999)
#endif
#define Z_ANY 0x11000000 /* any direction or polarity */
#define Z_SAME (-1)
#define Z_SAME_OR_REVERSE 5 /* neighbour search: the same or the reverse polarity, either direction */

/* Context kinds (answer of Z_CONTEXT_KIND). */
#define Z_CONTOUR 2048
#define Z_CREST 2049

/* Output width of a request type (bits 36 to 39). */
#define Z_TYPE_INT32 0x3000000000ULL
#define Z_TYPE_DOUBLE 0x5000000000ULL
#define Z_TYPE_INT64_TRUNCATE 0x6000000000ULL /* 64-bit integer, truncating */
#define Z_TYPE_INT64 0x8000000000ULL          /* 64-bit integer, rounding */

/* Calculation time-out control of contexts and results: milliseconds, or Z_DISABLE. */
#define Z_TIMEOUT 2077

#endif
