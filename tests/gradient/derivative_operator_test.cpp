/*
 * Checks what ContourDerivativeOperator does around its filtering: how parameters settle, which
 * processor flags it takes, how it clears a border, rates a kernel and takes a source image. The
 * tests read the operator's public fields after calls on small images filled from a formula, so
 * expected values can be exact. Forced processor features, replaced buffer answers and injected
 * allocation failures live in the platform, so they must be set before the call that meets them.
 * The tests free the images they allocate, and the operator frees the copy it made.
 */
#include "gradient/derivative_operator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gradient/contour_derivative_operator.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::Inquire;
using test::MakeImage;
using test::Pixel;

// Resetting on both sides keeps a forced feature or a pending allocation failure out of the next
// test, even when an assertion ends a test early.
class DerivativeOperatorTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// A negative or NaN smoothnessY means the same as X, while 0.0 is a value of its own and stays.
// NaN has to be caught separately, since a comparison such as y < 0 is false for it.
TEST_F(DerivativeOperatorTest, SmoothnessYFollowsXWhenNegativeOrNan) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 40.0, -1.0);
  EXPECT_EQ(op.smoothnessY, 40.0);
  op.SetSmoothness(70.0, 0.0, 2.0);
  EXPECT_EQ(op.smoothnessX, 70.0);
  EXPECT_EQ(op.smoothnessY, 0.0);
  EXPECT_EQ(op.scale, 2.0);
  op.SetSmoothness(30.0, std::nan(""), 1.0);
  EXPECT_EQ(op.smoothnessY, 30.0);
  EXPECT_EQ(ContourDerivativeOperator(ZAV_DEFAULT_SYSTEM, 10.0, std::nan("")).smoothnessY, 10.0);
}

TEST_F(DerivativeOperatorTest, ConstructionDefaults) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  EXPECT_EQ(op.maxKernelSize, 0u);
  EXPECT_EQ(op.scale, 1.0);
  EXPECT_EQ(op.dataMode, 2u);
  EXPECT_EQ(op.releaseTemporaries, 1);
  EXPECT_EQ(op.borderMode, kBorderAutomatic);
  EXPECT_EQ(op.clearOutputBorders, 1);
  EXPECT_EQ(op.kernelOriginX, Z_DEFAULT);
  EXPECT_EQ(op.source, 0);
  EXPECT_EQ(op.derivativeXExternal, 1);
  EXPECT_EQ(op.Kind(), 1);
  EXPECT_FALSE(op.ClassAnswer());
  std::int64_t sx = 0, sy = 0;
  EXPECT_EQ(op.KernelSize(0, 8, &sx, &sy, 3, 3), 3);
  EXPECT_EQ(sx, 3);
  EXPECT_EQ(sy, 3);
  EXPECT_EQ(op.WriteKernelImage(0, 0), 0);
}

TEST_F(DerivativeOperatorTest, ProcessorFlagsFollowTheFeatureAnswers) {
  zav_test::ForceProcessorFeature(ZAV_SYS_CPU_SSE2, Z_DISABLE);
  zav_test::ForceProcessorFeature(ZAV_SYS_CPU_SSSE3, Z_DISABLE);
  zav_test::ForceProcessorFeature(ZAV_SYS_CPU_SSE41, Z_DISABLE);
  zav_test::ForceProcessorFeature(ZAV_SYS_CPU_AVX2, Z_DISABLE);
  // The features are forced off before this line because the constructor already reads them; a
  // later change is picked up by calling RefreshProcessorFlags.
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  EXPECT_EQ(op.processorFeatures, (ProcessorFlags{0, 0, 0, 0}));
  // This half runs only where the processor has SSE4.1. AVX2 stays disabled, which is why the
  // 256-bit flag must remain 0.
  if (zav_test::ProcessorHasSse41()) {
    zav_test::ForceProcessorFeature(ZAV_SYS_CPU_SSE41, Z_ENABLE);
    op.RefreshProcessorFlags();
    EXPECT_EQ(op.processorFeatures[kProcessor128Bit], 1);
    EXPECT_EQ(op.processorFeatures[kProcessor256Bit], 0);
  }
}

// A 0/1 map of which pixels ClearImageBorder left alone.
std::vector<double> ClearedMap(std::int64_t width, std::int64_t height, std::uint64_t border) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId image = MakeImage<std::int16_t>(width, height, ZAV_16S, [](auto, auto) { return 1; });
  op.ClearImageBorder(image, border);
  std::vector<double> map = test::Pixels<std::int16_t>(image);
  ZavBufferFree(image);
  return map;
}

TEST_F(DerivativeOperatorTest, ClearImageBorder) {
  struct Case {
    std::int64_t width, height;
    std::uint64_t border;
    std::int64_t kept;  // pixels left at 1
  };
  // For a border b above 0, kept is (width - 2b) x (height - 2b) when both factors are positive,
  // else 0: 10 x 10 with b = 2 leaves 6 x 6 = 36.
  const Case cases[] = {
      {6, 5, 0, 0},           // width 0 clears the whole image
      {6, 5, 3, 0},           // 2w equal to the width
      {8, 4, 2, 0},           // 2w equal to the height
      {3, 3, 1, 1},           // only the centre stays
      {10, 10, 2, 36},        // a 2-pixel frame
      {7, 9, 1000000, 0},     // far wider than the image
      {7, 9, UINT64_MAX, 0},  // 2w would wrap
  };
  for (const Case& c : cases) {
    const std::vector<double> map = ClearedMap(c.width, c.height, c.border);
    std::int64_t kept = 0;
    for (std::int64_t y = 0; y < c.height; ++y) {
      for (std::int64_t x = 0; x < c.width; ++x) {
        const bool inside =
            c.border > 0 && x >= static_cast<std::int64_t>(c.border) && y >= static_cast<std::int64_t>(c.border) &&
            x < c.width - static_cast<std::int64_t>(c.border) && y < c.height - static_cast<std::int64_t>(c.border);
        const double v = map[static_cast<std::size_t>(y * c.width + x)];
        kept += v != 0.0;
        // Cases that keep nothing are judged by the count alone. The map test would mislead there:
        // UINT64_MAX becomes -1 in the casts above, which makes inside true for the entire image.
        if (c.kept > 0) {
          EXPECT_EQ(v, inside ? 1.0 : 0.0) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(kept, c.kept) << c.width << "x" << c.height << " border " << c.border;
  }
}

// The gain is the sum of squared taps over the square of the sum of absolute taps. The Sobel taps
// give 12 and 8, so 12 / 64; a plain signed sum would be 0 and leave nothing to divide by.
TEST_F(DerivativeOperatorTest, KernelNoiseGainByTapType) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const int sobel[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  const auto tap = [&sobel](std::int64_t x, std::int64_t y) { return sobel[y][x]; };
  const ZavId signed8 = MakeImage<std::int8_t>(3, 3, ZAV_8S, tap);
  EXPECT_EQ(op.KernelNoiseGain(signed8), 12.0 / 64.0);
  const ZavId signed16 = MakeImage<std::int16_t>(3, 3, ZAV_16S, tap);
  EXPECT_EQ(op.KernelNoiseGain(signed16), 12.0 / 64.0);
  // Halving the taps leaves the gain alone, as 3 / 16 equals 12 / 64.
  const ZavId floats = MakeImage<float>(3, 3, ZAV_32F, [&tap](auto x, auto y) { return 0.5f * tap(x, y); });
  EXPECT_EQ(op.KernelNoiseGain(floats), 3.0 / 16.0);  // 3 / (4 x 4)
  // Unsigned taps: sum 1 + 2 + 3 + 4 = 10, squares 30.
  const ZavId unsigned8 = MakeImage<std::uint8_t>(2, 2, ZAV_8U, [](auto x, auto y) { return 1 + x + 2 * y; });
  EXPECT_EQ(op.KernelNoiseGain(unsigned8), 30.0 / 100.0);
  const ZavId unsigned16 = MakeImage<std::uint16_t>(2, 2, ZAV_16U, [](auto x, auto y) { return 1 + x + 2 * y; });
  EXPECT_EQ(op.KernelNoiseGain(unsigned16), 30.0 / 100.0);
  // A 32-bit integer kernel answers NaN, which a caller can tell apart from the 0.0 given for
  // image id 0.
  const ZavId other = MakeImage<std::int32_t>(3, 3, ZAV_32S, tap);
  EXPECT_TRUE(std::isnan(op.KernelNoiseGain(other)));
  EXPECT_EQ(op.KernelNoiseGain(0), 0.0);
  for (ZavId image : {signed8, signed16, floats, unsigned8, unsigned16, other}) {
    ZavBufferFree(image);
  }
}

TEST_F(DerivativeOperatorTest, SetSourceImageTracksSizeAndBandLayout) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  EXPECT_FALSE(op.SetSourceImage(0));
  EXPECT_EQ(op.source, 0);

  const ZavId a = MakeImage<std::uint8_t>(8, 6, ZAV_8U, [](auto x, auto) { return x; });
  const ZavId b = MakeImage<std::uint8_t>(9, 6, ZAV_8U, [](auto x, auto) { return x; });
  // Same 9 x 6 size as b, so the sizeChanged seen after switching to it comes from the band count.
  const ZavId colour = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 9, 6, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ASSERT_TRUE(op.SetSourceImage(a));
  EXPECT_EQ(op.sizeChanged, 1);
  EXPECT_EQ(op.width, 8);
  EXPECT_EQ(op.height, 6);
  ASSERT_TRUE(op.SetSourceImage(a));
  EXPECT_EQ(op.sizeChanged, 0);
  ASSERT_TRUE(op.SetSourceImage(b));
  EXPECT_EQ(op.sizeChanged, 1);
  ASSERT_TRUE(op.SetSourceImage(colour));
  EXPECT_EQ(op.sizeChanged, 1) << "one band to three";
  EXPECT_EQ(op.singleBandSource, 0);
  EXPECT_EQ(Inquire(op.source, ZAV_BUFFER_BANDS), 3);
  for (ZavId image : {a, b, colour}) {
    ZavBufferFree(image);
  }
}

TEST_F(DerivativeOperatorTest, ASourceThatCannotBeUsedInPlaceIsCopiedAndTheCopyFreed) {
  const ZavId image = MakeImage<std::uint8_t>(5, 4, ZAV_8U, [](auto x, auto y) { return x + 10 * y; });
  zav_test::SetBufferAnswer(image, ZAV_BUFFER_IN_PLACE, 0);
  // Taken after the image exists, so a difference of 1 from here on is the operator's copy.
  const std::int64_t live = zav_test::LiveBufferCount();
  {
    ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    ASSERT_TRUE(op.SetSourceImage(image));
    EXPECT_NE(op.source, image);
    EXPECT_EQ(op.ownsSourceCopy, 1);
    EXPECT_EQ(Pixel<std::uint8_t>(op.source, 3, 2), 23.0);
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
    ASSERT_TRUE(op.SetSourceImage(image));  // the first copy goes, a new one comes
    EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
  }
  EXPECT_EQ(zav_test::LiveBufferCount(), live) << "the copy is freed at destruction";
  EXPECT_EQ(Inquire(image, ZAV_BUFFER_SIZE_X), 5) << "the caller's image is never freed";

  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  // No allocation is let through first, so the copy made by the next call fails. Its true answer
  // comes with source at 0, so source tells whether there is an image to work on.
  zav_test::FailBufferAllocations(0);
  EXPECT_TRUE(op.SetSourceImage(image)) << "a failed copy still answers true";
  EXPECT_EQ(op.source, 0);
  EXPECT_EQ(op.sizeChanged, 1);
  ZavBufferFree(image);
}

}  // namespace
