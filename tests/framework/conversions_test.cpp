/*
 * Fixes what the numeric helpers return where plain C++ would be undefined or would surprise:
 * doubles out of range, NaN, mixed signedness, oversized shifts and signed overflow. Three
 * policies run side by side and must not be swapped: the truncating and wrapping forms give a
 * fixed or modular result, the saturating forms go to the nearest limit, and the checked forms
 * report failure. The expected values are mostly limits and their neighbours, where the policies
 * part.
 */
#include "framework/conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// One input with the result of four conversions, so a row shows where they differ: 3e9 fits 64
// bits, but as 32 bits it truncates to kMin32 and saturates to kMax32.
struct DoubleCase {
  double value;
  int64_t truncated64;  // x86 form: indefinite value when it does not fit
  int64_t saturated64;  // the inquiry form with bounds ±(2^63 − 2048)
  int32_t truncated32;
  int32_t saturated32;
};

TEST(Conversions, DoubleToIntegerTable) {
  const DoubleCase cases[] = {
      {0.0, 0, 0, 0, 0},
      {-0.0, 0, 0, 0, 0},
      {2.7, 2, 2, 2, 2},
      {-2.7, -2, -2, -2, -2},
      {-9999.0, -9999, -9999, -9999, -9999},
      {3e9, 3000000000, 3000000000, kMin32, kMax32},
      {-3e9, -3000000000, -3000000000, kMin32, kMin32},
      {2147483647.9, 2147483647, 2147483647, kMax32, kMax32},
      {2147483648.0, 2147483648, 2147483648, kMin32, kMax32},
      {-2147483648.9, -2147483648, -2147483648, kMin32, kMin32},
      {-2147483649.0, -2147483649, -2147483649, kMin32, kMin32},
      // 2^63 − 2048, 2^63 − 1024, 2^63, −2^63
      {9223372036854773760.0, 9223372036854773760, kMax64, kMin32, kMax32},
      {9223372036854774784.0, 9223372036854774784, kMax64, kMin32, kMax32},
      {9223372036854775808.0, kMin64, kMax64, kMin32, kMax32},
      {-9223372036854775808.0, kMin64, kMin64, kMin32, kMin32},
      {-9223372036854773760.0, -9223372036854773760, kMin64, kMin32, kMin32},
      {-9223372036854771712.0, -9223372036854771712, -9223372036854771712, kMin32, kMin32},
      {1e300, kMin64, kMax64, kMin32, kMax32},
      {-1e300, kMin64, kMin64, kMin32, kMin32},
      {kInf, kMin64, kMax64, kMin32, kMax32},
      {-kInf, kMin64, kMin64, kMin32, kMin32},
      {kNan, kMin64, kMin64, kMin32, kMin32},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TruncateToInt64(c.value), c.truncated64);
    // The bounds are inclusive and lie inside the real range: 2^63 − 2048 would fit but already
    // gives kMax64, while −(2^63 − 4096) passes unchanged. NaN goes to the minimum.
    EXPECT_EQ(SaturatingToInt64(c.value), c.saturated64);
    // The fraction is dropped before the range counts, so 2147483647.9 still fits and gives
    // kMax32, while 2147483648.0 gives kMin32.
    EXPECT_EQ(TruncateToInt32(c.value), c.truncated32);
    EXPECT_EQ(SaturatingToInt32(c.value), c.saturated32);
  }
}

TEST(Conversions, SaturatingTruncateToUnsignedAndNarrow) {
  EXPECT_EQ(SaturatingTruncate<uint8_t>(-0.9), 0);
  EXPECT_EQ(SaturatingTruncate<uint8_t>(-1.0), 0);
  EXPECT_EQ(SaturatingTruncate<uint8_t>(255.9), 255);
  EXPECT_EQ(SaturatingTruncate<uint8_t>(256.0), 255);
  EXPECT_EQ(SaturatingTruncate<int16_t>(-40000.0), -32768);
  // 2^64 − 2048 is the largest double below 2^64 and comes through unchanged, so this form has no
  // early bound like that of SaturatingToInt64.
  EXPECT_EQ(SaturatingTruncate<uint64_t>(18446744073709549568.0), 18446744073709549568u);
  EXPECT_EQ(SaturatingTruncate<uint64_t>(18446744073709551616.0), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(SaturatingTruncate<uint32_t>(kNan), 0u);
}

TEST(Conversions, SaturatingCastBetweenIntegers) {
  EXPECT_EQ(SaturatingCast<int32_t>(int64_t{3000000000}), kMax32);
  EXPECT_EQ(SaturatingCast<int32_t>(int64_t{-3000000000}), kMin32);
  EXPECT_EQ(SaturatingCast<int32_t>(int64_t{-7}), -7);
  EXPECT_EQ(SaturatingCast<uint8_t>(-1), 0);
  EXPECT_EQ(SaturatingCast<uint8_t>(300), 255);
  // Source and target differ in signedness here; a plain comparison would convert one side and
  // could take a negative value for a huge one.
  EXPECT_EQ(SaturatingCast<int64_t>(std::numeric_limits<uint64_t>::max()), kMax64);
  EXPECT_EQ(SaturatingCast<uint64_t>(kMin64), 0u);
  // Low32 wraps instead of saturating: 3000000000 − 2^32 = -1294967296.
  EXPECT_EQ(Low32(3000000000), -1294967296);
  EXPECT_EQ(Low32(4294967295), -1);
  EXPECT_EQ(Low32(-2147483648), kMin32);
}

TEST(Conversions, ShiftsOfNegativeValuesAndLargeCounts) {
  EXPECT_EQ(ShiftLeft(-3, 2), -12);
  EXPECT_EQ(ShiftLeft(kMin64, 1), 0);
  EXPECT_EQ(ShiftLeft(int64_t{1} << 62, 1), kMin64);
  // A count of the full width or more shifts out all bits, and a negative count leaves the value
  // alone; the built-in operator defines neither.
  EXPECT_EQ(ShiftLeft(5, 64), 0);
  EXPECT_EQ(ShiftLeft(5, -1), 5);
  EXPECT_EQ(ShiftLeft32(-1, 31), kMin32);
  EXPECT_EQ(ShiftLeft32(-1, 32), 0);
  // The arithmetic right shift is a floor division by 2^shift.
  for (int64_t v : {int64_t{-7}, int64_t{-8}, int64_t{-1}, int64_t{0}, int64_t{7}, kMin64, kMax64}) {
    for (int s : {0, 1, 3, 62, 63}) {
      SCOPED_TRACE(testing::Message() << v << " >> " << s);
      // Long double is used because a double would round kMax64 up to 2^63. The floor matters for
      // negative values: -7 >> 1 is -4, not -3.
      const long double exact = std::floor(static_cast<long double>(v) / std::ldexp(1.0L, s));
      EXPECT_EQ(ShiftRightArithmetic(v, s), static_cast<int64_t>(exact));
    }
  }
  // Counts past the width leave just the sign: -1 for negative values, 0 for the others.
  EXPECT_EQ(ShiftRightArithmetic(-5, 200), -1);
  EXPECT_EQ(ShiftRightArithmetic(5, 200), 0);
  EXPECT_EQ(ShiftRightArithmetic32(-5, 40), -1);
  EXPECT_EQ(ShiftRightArithmetic32(kMin32, 31), -1);
}

TEST(Conversions, ArithmeticWithoutSignedOverflow) {
  EXPECT_EQ(WrappingAdd(kMax64, int64_t{1}), kMin64);
  EXPECT_EQ(WrappingSubtract(kMin64, int64_t{1}), kMax64);
  // 1.2e19 − 2^64 = -6446744073709551616.
  EXPECT_EQ(WrappingMultiply(int64_t{3000000000}, int64_t{4000000000}), int64_t{-6446744073709551616});
  EXPECT_EQ(WrappingMultiply(kMin32, int32_t{-1}), kMin32);
  EXPECT_EQ(WrappingMultiply(int16_t{300}, int16_t{300}), int16_t{24464});  // 90000 − 65536

  // The 42 shows that a failed CheckedAdd leaves the output untouched.
  int64_t out = 42;
  EXPECT_FALSE(CheckedAdd(kMax64, int64_t{1}, &out));
  EXPECT_EQ(out, 42);
  EXPECT_TRUE(CheckedAdd(kMax64, int64_t{-1}, &out));
  EXPECT_EQ(out, kMax64 - 1);
  uint64_t bytes = 0;
  EXPECT_FALSE(CheckedMultiply(uint64_t{1} << 32, uint64_t{1} << 32, &bytes));
  EXPECT_TRUE(CheckedMultiply(uint64_t{1} << 31, uint64_t{1} << 32, &bytes));
  EXPECT_EQ(bytes, uint64_t{1} << 63);

  EXPECT_EQ(SaturatingAdd(kMax64, int64_t{5}), kMax64);
  EXPECT_EQ(SaturatingAdd(kMin64, int64_t{-5}), kMin64);
  EXPECT_EQ(SaturatingAdd(int64_t{-5}, int64_t{7}), 2);
  // The sign of the true result picks the limit: +2^63 is one too large and gives kMax64, and the
  // negative overflow below gives kMin64.
  EXPECT_EQ(SaturatingMultiply(kMin64, int64_t{-1}), kMax64);
  EXPECT_EQ(SaturatingMultiply(kMax64, int64_t{-2}), kMin64);
  EXPECT_EQ(SaturatingMultiply(int32_t{-65536}, int32_t{65536}), kMin32);
  EXPECT_EQ(SaturatingMultiply(int32_t{-6}, int32_t{7}), -42);
}

// Undefined behaviour is not allowed in a constant expression, so these lines would not compile if
// the out-of-range value reached a raw cast.
static_assert(SaturatingToInt64(1e300) == kMax64, "usable in constant expressions");
static_assert(TruncateToInt32(-2.5) == -2);

}  // namespace
