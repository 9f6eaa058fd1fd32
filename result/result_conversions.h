// Double-to-integer conversions with a defined answer for every input, NaN and values
// outside the target range included, as the typed output of result values needs them.
#ifndef ZEDGE_RESULT_RESULT_CONVERSIONS_H
#define ZEDGE_RESULT_RESULT_CONVERSIONS_H

#include <cmath>
#include <cstdint>
#include <limits>

// 2^63 - 2048: the largest double below 2^63, the saturation limit of 64-bit outputs.
inline constexpr double kInt64SaturationLimit = 9223372036854773760.0;
inline constexpr double kInt32Max = 2147483647.0;
inline constexpr double kInt32Min = -2147483648.0;

// Truncation toward zero; NaN and values outside the 64-bit range give the smallest
// 64-bit integer (the answer of the processor's own conversion).
inline int64_t TruncateToInt64(double v) {
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(v);
}

// Truncation toward zero to 32 bits; NaN and values outside the range give the smallest
// 32-bit integer.
inline int32_t TruncateToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(v);
}

// At or above 2^63 - 2048 the largest 64-bit integer; at or below its negative, or NaN,
// the smallest; otherwise truncation toward zero.
inline int64_t SaturatingToInt64(double v) {
  if (v >= kInt64SaturationLimit) {
    return std::numeric_limits<int64_t>::max();
  }
  if (!(v > -kInt64SaturationLimit)) {
    return std::numeric_limits<int64_t>::min();
  }
  return static_cast<int64_t>(v);
}

// The low 32 bits of a 64-bit integer, as a signed value.
inline int32_t LowInt32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Half away from zero: value + 0.5 when positive, else value - 0.5 (NaN stays NaN).
inline double AddRoundingHalf(double v) { return v > 0.0 ? v + 0.5 : v - 0.5; }

#endif
