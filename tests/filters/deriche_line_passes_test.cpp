/*
 * Tests the Deriche derivative and smoothing passes along rows and columns, in fixed point and in
 * float. A smoothness is turned into a single-precision alpha, and the passes run on short
 * synthetic lines. Their output is compared with hand-worked values or with a double-precision
 * model of the recursions. The same samples are laid out once as a row and once as a column, so
 * one model line serves both directions. Output buffers often start at 77, so that an element left
 * unwritten, or written when it should not be, shows up.
 */
#include "filters/deriche_line_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/deriche_gains.h"
#include "filters/deriche_model.h"

namespace {

const FilterKernelSet kKernels;

float AlphaOf(double smoothness) { return static_cast<float>(DericheAlpha(smoothness, 1.0)); }

TEST(DericheCoefficients, FixedPointSetsAtSmoothnessFifty) {
  const float alpha = AlphaOf(50.0);
  // Fatal, because the expected integers below are worked out for exp(-alpha) = 1/4: 9216/2^14 =
  // (3/4)^2, 8192/2^14 = 2/4 and 1024/2^14 = 1/16.
  ASSERT_EQ(std::exp(-alpha), 0.25f);
  const DericheDerivativeCoefficients row = DericheRowDerivativeCoefficients(alpha, 14);
  EXPECT_EQ(row.a, 9216);
  EXPECT_EQ(row.b1, 8192);
  EXPECT_EQ(row.b2, -1024);
  // The double exp(-2 alpha) lies just below 1/16, so the column b2 truncates to -1023.
  const DericheDerivativeCoefficients column = DericheColumnDerivativeCoefficients(alpha, 14);
  EXPECT_EQ(column.a, 9216);
  EXPECT_EQ(column.b1, 8192);
  EXPECT_EQ(column.b2, -1023);

  // Expected values are integers on a scale of 2^9 here, so 255 and -32 stand for about 1/2 and
  // -1/16. The row set below differs in places, 256 against 255 for one, so the two sets cannot be
  // exchanged.
  const DericheColumnSmoothingCoefficients cs = DericheColumnSmoothingCoefficientsFor(alpha);
  EXPECT_EQ(cs.a0, 176);
  EXPECT_EQ(cs.a1, 17);
  EXPECT_EQ(cs.a2, 105);
  EXPECT_EQ(cs.a3, -10);
  EXPECT_EQ(cs.b1, 255);
  EXPECT_EQ(cs.b2, -32);
  EXPECT_EQ(cs.p, 344);
  EXPECT_EQ(cs.m, 167);

  const DericheRowSmoothingCoefficients rs = DericheRowSmoothingCoefficientsFor(alpha);
  EXPECT_EQ(rs.a0, 176);
  EXPECT_EQ(rs.a1f, 49);
  EXPECT_EQ(rs.a2, 105);
  EXPECT_EQ(rs.c, -54);
  EXPECT_EQ(rs.b1, 256);
  EXPECT_EQ(rs.b2, -32);
  EXPECT_EQ(rs.d, -64);
  EXPECT_EQ(rs.p, 22035);
  EXPECT_EQ(rs.m, 10732);
}

TEST(DericheFixedPointPasses, RowDerivativeOfAStepRow) {
  std::vector<std::uint8_t> row(24, 0);
  for (int i = 12; i < 24; ++i) row[i] = 255;
  std::vector<std::int16_t> out(24, 77);
  DericheRowDerivative(kKernels, row.data(), out.data(), 24, 1, 24, 24, AlphaOf(50.0), 14, 5);
  // Each value is 32 times the right-hand response minus the left-hand one. At column 12 the right
  // side has settled at 255 and the left is 0, giving 32 * 255 = 8160. At column 13 the left has
  // reached 255 * 9/16, which leaves 255 * 7/16 * 32 = 3570. The step mirrors onto columns 11 down
  // to 0 with the same sign.
  const std::vector<std::int16_t> right = {8160, 3570, 1275, 414, 127, 38, 11, 3, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(out[12 + i], right[i]) << "column " << 12 + i;
    EXPECT_EQ(out[11 - i], right[i]) << "column " << 11 - i;
  }
}

// A line of a derivative pass read along the recursion, for rows and columns alike.
template <typename Pass>
std::vector<double> ColumnLine(const std::vector<std::uint8_t>& line, Pass pass) {
  const auto n = static_cast<std::int64_t>(line.size());
  std::vector<std::int16_t> out(line.size(), 77);
  pass(line.data(), out.data(), n);
  return {out.begin(), out.end()};
}

// The fixed-point passes stay within a few units of the exact recursions, at both ends of
// odd and even lines, for the shortest lines, and at low and high smoothness.
TEST(DericheFixedPointPasses, FollowTheExactRecursionsOnEveryLineLength) {
  for (const double smoothness : {0.0, 50.0, 90.0}) {
    const float alpha = AlphaOf(smoothness);
    // Lengths 2 and 3 are almost all border handling, while 24 and 25 give the recursion room to
    // settle on an even and an odd line.
    for (const std::int64_t n : {2, 3, 4, 7, 24, 25}) {
      std::vector<std::uint8_t> x(static_cast<std::size_t>(n));
      test::DericheSamples xd(x.size());
      for (std::int64_t i = 0; i < n; ++i) {
        x[i] = static_cast<std::uint8_t>((i * 53 + 17) % 256);
        xd[i] = x[i];
      }
      const std::string where = "smoothness " + std::to_string(smoothness) + " length " + std::to_string(n);
      // Derivatives: 32 x the exact next-minus-previous response.
      const test::DericheSamples dModel = test::ModelDericheDerivative(xd, alpha);
      std::vector<std::int16_t> rowOut(x.size()), colOut(x.size());
      // The row call sees n columns by 1 row with a stride of n; the column call sees 1 column by
      // n rows with a stride of 1. Both therefore read the same memory in the same order.
      DericheRowDerivative(kKernels, x.data(), rowOut.data(), n, 1, n, n, alpha, 14, 5);
      DericheColumnDerivative(kKernels, x.data(), colOut.data(), 1, n, 1, 1, alpha, 14, 5);
      for (std::int64_t i = 0; i < n; ++i) {
        // The outputs carry a scale of 32, so a tolerance of 4 is an eighth of a grey level.
        EXPECT_NEAR(rowOut[i], 32.0 * dModel[i], 4.0) << where << " row derivative at " << i;
        EXPECT_NEAR(colOut[i], 32.0 * dModel[i], 4.0) << where << " column derivative at " << i;
      }
      // Smoothings of a 16-bit line of 32 x the samples, factor 0.125: the 9-bit
      // coefficients give a gain up to 1 % below 1.
      std::vector<std::int16_t> x16(x.size());
      test::DericheSamples x16d(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        // The largest value is 32 * 255 = 8160, well inside 16 bits.
        x16[i] = static_cast<std::int16_t>(32 * x[i]);
        x16d[i] = x16[i];
      }
      const test::DericheSamples sModel = test::ModelDericheSmoothing(x16d, alpha);
      DericheRowSmoothing(kKernels, x16.data(), rowOut.data(), n, 1, n, n, alpha, 0.125f);
      DericheColumnSmoothing(kKernels, x16.data(), colOut.data(), 1, n, 1, 1, alpha, 0.125f);
      for (std::int64_t i = 0; i < n; ++i) {
        // The relative slack is taken from the model before the 0.125 factor: a level of 6400
        // expects 800 within 2 + 64.
        EXPECT_NEAR(rowOut[i], 0.125 * sModel[i], 2.0 + 0.01 * std::fabs(sModel[i]))
            << where << " row smoothing at " << i;
        EXPECT_NEAR(colOut[i], 0.125 * sModel[i], 2.0 + 0.01 * std::fabs(sModel[i]))
            << where << " column smoothing at " << i;
      }
    }
  }
}

TEST(DericheFixedPointPasses, ConstantLines) {
  const float alpha = AlphaOf(50.0);
  // Rows: A + B1 + B2 = 2^14, so a constant line differentiates to exactly zero, also on
  // the later rows that start from the steady state.
  std::vector<std::uint8_t> flat(3 * 10, 200);
  std::vector<std::int16_t> out(flat.size(), 77);
  // Three rows are used so that rows after the first are covered as well.
  DericheRowDerivative(kKernels, flat.data(), out.data(), 10, 3, 10, 10, alpha, 14, 5);
  for (const std::int16_t v : out) EXPECT_EQ(v, 0);
  // The smoothings return about the constant times the factor.
  std::vector<std::int16_t> level(10 * 10, 6400);
  DericheColumnSmoothing(kKernels, level.data(), out.data(), 10, 3, 10, 10, alpha, 0.125f);
  // 6400 * 0.125 = 800, and the allowed 6 leaves room for a gain shortfall of 0.75 %.
  for (std::size_t i = 0; i < 30; ++i) EXPECT_NEAR(out[i], 800, 6) << i;
  DericheRowSmoothing(kKernels, level.data(), out.data(), 10, 3, 10, 10, alpha, 0.125f);
  for (std::size_t i = 0; i < 30; ++i) EXPECT_NEAR(out[i], 800, 6) << i;
}

// The column smoothing truncates the scaled sum toward zero, the row smoothing rounds it
// toward minus infinity: a small negative level ends at 0 in one and -1 in the other.
TEST(DericheFixedPointPasses, SmoothingsRoundNegativeSumsDifferently) {
  const float alpha = AlphaOf(50.0);
  std::vector<std::int16_t> level(4 * 4, -4);
  std::vector<std::int16_t> out(level.size(), 77);
  // The scaled level is -4 * 0.125 = -0.5, halfway between the two roundings, so a change of
  // rounding in either pass is caught.
  DericheColumnSmoothing(kKernels, level.data(), out.data(), 4, 4, 4, 4, alpha, 0.125f);
  for (const std::int16_t v : out) EXPECT_EQ(v, 0);
  DericheRowSmoothing(kKernels, level.data(), out.data(), 4, 4, 4, 4, alpha, 0.125f);
  for (const std::int16_t v : out) EXPECT_EQ(v, -1);
}

// The float passes against the exact recursions: equal up to single-precision rounding.
TEST(DericheFloatPasses, MatchTheDoubleModel) {
  for (const double smoothness : {0.0, 50.0, 100.0}) {
    const float alpha = AlphaOf(smoothness);
    for (const std::int64_t n : {2, 3, 16, 33}) {
      std::vector<std::uint8_t> x8(static_cast<std::size_t>(n));
      std::vector<float> xf(x8.size());
      test::DericheSamples xd(x8.size());
      for (std::int64_t i = 0; i < n; ++i) {
        x8[i] = static_cast<std::uint8_t>((i * 97 + 5) % 256);
        xf[i] = x8[i];
        xd[i] = x8[i];
      }
      const test::DericheSamples d = test::ModelDericheDerivative(xd, alpha);
      const test::DericheSamples s = test::ModelDericheSmoothing(xd, alpha);
      std::vector<float> out(x8.size());
      const std::string where = "smoothness " + std::to_string(smoothness) + " length " + std::to_string(n);
      // Reads out by reference, so each call judges whatever pass ran last and has to follow that
      // pass directly. The tolerance grows with the factor: 0.0255 at factor 1 and 0.102 at factor
      // 4.
      auto expectAll = [&](const test::DericheSamples& model, double factor, const char* what) {
        for (std::int64_t i = 0; i < n; ++i)
          EXPECT_NEAR(out[i], factor * model[i], 1e-4 * 255.0 * std::fabs(factor)) << where << " " << what << " " << i;
      };
      DericheFloatRowDerivative(kKernels, xf.data(), out.data(), n, 1, n, n, alpha);
      expectAll(d, 1.0, "row derivative");
      // The 8-bit line holds the same values as the float line, so the same model applies to both
      // entry points.
      DericheFloatRowDerivativeFrom8Bit(kKernels, x8.data(), out.data(), n, 1, n, n, alpha);
      expectAll(d, 1.0, "row derivative from 8 bits");
      DericheFloatColumnDerivative(kKernels, xf.data(), out.data(), 1, n, 1, 1, alpha, 2.0f);
      expectAll(d, 2.0, "column derivative");
      DericheFloatColumnDerivativeFrom8Bit(kKernels, x8.data(), out.data(), 1, n, 1, 1, alpha, 2.0f);
      expectAll(d, 2.0, "column derivative from 8 bits");
      DericheFloatColumnSmoothing(kKernels, xf.data(), out.data(), 1, n, 1, 1, alpha, 4.0f);
      expectAll(s, 4.0, "column smoothing");
      DericheFloatColumnSmoothingFrom8Bit(kKernels, x8.data(), out.data(), 1, n, 1, 1, alpha, 4.0f);
      expectAll(s, 4.0, "column smoothing from 8 bits");
      DericheFloatRowSmoothing(kKernels, xf.data(), out.data(), n, 1, n, n, alpha, 4.0f);
      expectAll(s, 4.0, "row smoothing");
    }
  }
}

// Rows get width 1 and columns height 1, each with four lines. The four passes share one output
// buffer without a reset, so a write by any one of them breaks the final check, unless a later one
// restores 77.
TEST(DericheLinePasses, LinesShorterThanTwoSamplesAreLeftAlone) {
  const float alpha = AlphaOf(50.0);
  std::vector<std::uint8_t> x8(4, 9);
  std::vector<std::int16_t> x16(4, 9);
  std::vector<std::int16_t> out(4, 77);
  DericheRowDerivative(kKernels, x8.data(), out.data(), 1, 4, 1, 1, alpha, 14, 5);
  DericheColumnDerivative(kKernels, x8.data(), out.data(), 4, 1, 4, 4, alpha, 14, 5);
  DericheRowSmoothing(kKernels, x16.data(), out.data(), 1, 4, 1, 1, alpha, 0.125f);
  DericheColumnSmoothing(kKernels, x16.data(), out.data(), 4, 1, 4, 4, alpha, 0.125f);
  for (const std::int16_t v : out) EXPECT_EQ(v, 77);
}

}  // namespace
