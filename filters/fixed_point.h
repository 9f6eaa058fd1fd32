// Integer helpers of the fixed-point filter passes: floor shifts of negative
// values, wrapping 64-bit products and the low 16 bits of a result.
#pragma once

#include <cstdint>

#include "framework/conversions.h"

namespace fixed_point {

// floor(value / 2^shift) for any sign.
constexpr std::int64_t FloorShift(std::int64_t value, int shift) { return ShiftRightArithmetic(value, shift); }

// Product and sum modulo 2^64, as the 64-bit normalisation gives them.
constexpr std::int64_t WrappingMultiply(std::int64_t a, std::int64_t b) {
  return ::WrappingMultiply<std::int64_t>(a, b);
}

constexpr std::int64_t WrappingAdd(std::int64_t a, std::int64_t b) { return ::WrappingAdd<std::int64_t>(a, b); }

// The low 16 bits of a value, as a signed 16-bit sample.
constexpr std::int16_t Low16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu));
}

}  // namespace fixed_point
