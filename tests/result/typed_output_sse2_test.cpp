/*
 * Holds the SSE2 conversion from double to int32 to the results of the scalar
 * ClampTruncateToInt32. The same value list goes first through the vector routine directly, then
 * through the array conversion with the vector level forced off and on. A last case converts a
 * buffer onto itself, where the order of reads and writes matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/testing/zav_test_control.h"
#include "result/typed_output.h"
#include "result/typed_output_vector.h"

namespace {

// The fixed values sit on both sides of the int32 limits; the seeded random ones reach past them,
// and the fixed seed keeps runs repeatable.
std::vector<double> Values() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v{0.0,          -0.0,          1.9,           -1.9,          2147483647.0, 2147483647.9,
                        2147483648.0, -2147483648.0, -2147483648.9, -2147483649.0, 3e9,          -3e9,
                        inf,          -inf,          std::nan(""),  1e300,         -1e-300,      0.5};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> wide(-5e9, 5e9);
  for (int i = 0; i < 200; ++i) v.push_back(wide(random));
  return v;
}

TEST(TypedOutputSse2, VectorFormEqualsScalarBitForBit) {
  const std::vector<double> v = Values();
  // Lengths 13 and 218 leave a remainder after groups of four or eight. NaN, at index 14, is
  // reached only by the full list.
  for (size_t n : {size_t{8}, size_t{13}, v.size()}) {
    std::vector<int32_t> vector_out(n, 99);
    ConvertDoublesToInt32Sse2(vector_out.data(), v.data(), static_cast<int64_t>(n));
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(vector_out[i], ClampTruncateToInt32(v[i])) << v[i];
    }
  }
  EXPECT_EQ(ClampTruncateToInt32(std::nan("")), std::numeric_limits<int32_t>::min());
}

TEST(TypedOutputSse2, ArrayConversionGivesSameValuesWithEitherForm) {
  const std::vector<double> v = Values();
  std::vector<int32_t> scalar(v.size());
  std::vector<int32_t> vector(v.size());
  zav_test::ResetPlatform();
  zav_test::ForceVectorLevel(0);
  EXPECT_FALSE(UseSse2Conversions());
  ConvertDoubleArrayToOutput(scalar.data(), kOutputInt32, v.data(), static_cast<int64_t>(v.size()));
  zav_test::ForceVectorLevel(1);
  EXPECT_TRUE(UseSse2Conversions());
  ConvertDoubleArrayToOutput(vector.data(), kOutputInt32, v.data(), static_cast<int64_t>(v.size()));
  // Undoes the forced level so that later tests do not inherit it.
  zav_test::ResetPlatform();
  EXPECT_EQ(scalar, vector);
}

TEST(TypedOutputSse2, ConversionInPlaceTakesTheElementPath) {
  // The 32-bit results written over their own input: the element path, front to back.
  std::vector<double> buffer{1.5, -2.5, 3.9, 4e10, -4e10, 6.1, 7.7, 8.2, 9.9};
  // Result i fills bytes 4i to 4i+3 and input i starts at byte 8i, so going forward overwrites
  // only doubles already read.
  ConvertDoubleArrayToOutput(buffer.data(), kOutputInt32, buffer.data(), 9);
  int32_t out[9];
  std::memcpy(out, buffer.data(), sizeof out);
  const int32_t expected[9] = {1, -2, 3, 2147483647, -2147483647 - 1, 6, 7, 8, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], expected[i]);
}

}  // namespace
