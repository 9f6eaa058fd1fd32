// Conversions and integer arithmetic with defined results: double to integer
// (NaN and out of range included), saturating casts, shifts of negative values,
// and additions and products that never overflow a signed type.
//
// C++ leaves a double-to-integer conversion undefined when the value does not fit
// and signed overflow undefined always; the optimiser may assume neither happens.
// Every such conversion and every calculation that may overflow in the module goes
// through these helpers so the result is the same in every build.
#ifndef ZEDGE_FRAMEWORK_CONVERSIONS_H
#define ZEDGE_FRAMEWORK_CONVERSIONS_H

#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace conversions_detail {

constexpr bool IsNan(double value) { return value != value; }

// 2^bits as a double, exact for every width used here.
constexpr double PowerOfTwo(int bits) {
  double result = 1.0;
  for (int i = 0; i < bits; ++i) result *= 2.0;
  return result;
}

// True when the truncation of value toward zero is a value of Int.
template <std::integral Int>
constexpr bool TruncationFits(double value) {
  if (IsNan(value)) return false;
  constexpr int kBits = std::numeric_limits<Int>::digits;  // value bits, sign excluded
  constexpr double kUpper = PowerOfTwo(kBits);             // first value that does not fit
  if constexpr (std::is_signed_v<Int>) {
    // −2^bits itself fits, and so does anything within (−2^bits − 1, −2^bits) that
    // truncates to it; for 64 bits −2^63 − 1 rounds to −2^63, hence both tests.
    return (value >= -kUpper || value > -kUpper - 1.0) && value < kUpper;
  } else {
    return value > -1.0 && value < kUpper;
  }
}

}  // namespace conversions_detail

// ---------------------------------------------------------------------------
// Double to integer

// Truncation toward zero as the x86-64 conversion instruction gives it: a NaN or a
// value whose truncation does not fit answers the type's "indefinite" value, the
// smallest value of the type (0x8000000000000000 for 64 bits, 0x80000000 for 32).
// Use it where the stored behaviour of a plain cast must be kept.
template <std::signed_integral Int>
constexpr Int TruncateOrIndefinite(double value) {
  if (!conversions_detail::TruncationFits<Int>(value)) return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

constexpr int64_t TruncateToInt64(double value) { return TruncateOrIndefinite<int64_t>(value); }
constexpr int32_t TruncateToInt32(double value) { return TruncateOrIndefinite<int32_t>(value); }

// Truncation toward zero held at the ends of the type: a value below the range
// gives the smallest value, above it the largest, and NaN the smallest (as the
// indefinite value of the conversion instruction would).
template <std::integral Int>
constexpr Int SaturatingTruncate(double value) {
  if (conversions_detail::IsNan(value)) return std::numeric_limits<Int>::min();
  if (conversions_detail::TruncationFits<Int>(value)) return static_cast<Int>(value);
  return value < 0.0 ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

// The saturating 64-bit conversion of the inquiry and result paths. Its bounds are
// ±9223372036854773760.0 (2^63 − 2048), so those two values and the one double
// between them and 2^63 (2^63 − 1024) also saturate, and NaN gives the smallest value.
constexpr int64_t SaturatingToInt64(double value) {
  constexpr double kBound = 9223372036854773760.0;
  if (conversions_detail::IsNan(value) || value <= -kBound) return std::numeric_limits<int64_t>::min();
  if (value >= kBound) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(value);
}

constexpr int32_t SaturatingToInt32(double value) { return SaturatingTruncate<int32_t>(value); }

// ---------------------------------------------------------------------------
// Integer to integer

// The value held within the range of To.
template <std::integral To, std::integral From>
constexpr To SaturatingCast(From value) {
  if (std::cmp_less(value, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
  if (std::cmp_greater(value, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  return static_cast<To>(value);
}

// The low bits of a value, read as the signed type (modulo 2^bits); defined in
// C++20 and written out so the intent shows at the call.
constexpr int32_t Low32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// ---------------------------------------------------------------------------
// Shifts

// value × 2^shift modulo 2^64, for any sign. A shift count below 0 counts as 0 and
// one above 63 gives 0 (every bit shifted out).
constexpr int64_t ShiftLeft(int64_t value, int shift) {
  if (shift <= 0) return value;
  if (shift > 63) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
}

constexpr int32_t ShiftLeft32(int32_t value, int shift) {
  if (shift <= 0) return value;
  if (shift > 31) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
}

// floor(value / 2^shift) for any sign: the arithmetic shift. A shift count below 0
// counts as 0 and one above 63 counts as 63 (0 or −1).
constexpr int64_t ShiftRightArithmetic(int64_t value, int shift) {
  if (shift <= 0) return value;
  if (shift > 63) shift = 63;
  // Since C++20 the shift of a negative value is defined as exactly this floor
  // (one instruction in the filter loops, where a hand-made sign fill cost a
  // third of the row passes).
  return value >> shift;
}

constexpr int32_t ShiftRightArithmetic32(int32_t value, int shift) {
  return static_cast<int32_t>(ShiftRightArithmetic(value, shift > 31 ? 31 : shift));
}

// ---------------------------------------------------------------------------
// Addition and product without signed overflow

// Modulo 2^bits, as the machine's adder and multiplier give them.
template <std::signed_integral Int>
constexpr Int WrappingAdd(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}

template <std::signed_integral Int>
constexpr Int WrappingSubtract(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}

template <std::signed_integral Int>
constexpr Int WrappingMultiply(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  // The product is formed in at least unsigned int so narrow types do not promote to int.
  using Wide = std::conditional_t<(sizeof(U) < sizeof(unsigned)), unsigned, U>;
  return static_cast<Int>(static_cast<U>(static_cast<Wide>(static_cast<U>(a)) * static_cast<Wide>(static_cast<U>(b))));
}

// The exact sum or product when it fits: answers false, and leaves *result
// untouched, when it would overflow.
template <std::integral Int>
constexpr bool CheckedAdd(Int a, Int b, Int* result) {
  Int sum{};
  if (__builtin_add_overflow(a, b, &sum)) return false;
  *result = sum;
  return true;
}

template <std::integral Int>
constexpr bool CheckedMultiply(Int a, Int b, Int* result) {
  Int product{};
  if (__builtin_mul_overflow(a, b, &product)) return false;
  *result = product;
  return true;
}

// The exact sum or product held at the ends of the type.
template <std::integral Int>
constexpr Int SaturatingAdd(Int a, Int b) {
  Int sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b < Int{0} ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

template <std::integral Int>
constexpr Int SaturatingMultiply(Int a, Int b) {
  Int product{};
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < Int{0}) != (b < Int{0}) ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
}

#endif
