// Finite kernels of the contour Shen filter and their sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/contour_shen_filter.h"
#include "filters/kernel_test_support.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::KernelBuffer;
using test::Pixel;

// The filter member is built before SetUp and destroyed after TearDown, so both platform resets
// run while it is alive. The tests that write kernels never call SetSmoothness and depend on the
// 50.0 given here for the pole of 0.5 in their expected taps.
class ShenKernelTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
  ContourShenFilter filter{ZAV_DEFAULT_SYSTEM, 50.0, -1.0};
};

struct SizeCase {
  double smoothness;
  std::int64_t bits;
  std::int64_t width;
  std::int64_t height;
};

TEST_F(ShenKernelTest, KernelSizes) {
  // Poles 0.5 at smoothness 50, 0.9 (single) at 100, e^-2 at 0.
  const SizeCase cases[] = {
      {50.0, 16, 31, 29}, {50.0, 8, 15, 13}, {50.0, 32, 41, 39}, {100.0, 16, 191, 189}, {0.0, 16, 11, 9}};
  for (const SizeCase& c : cases) {
    filter.SetSmoothness(c.smoothness, -1.0, 1.0);
    std::int64_t w = 0, h = 0;
    EXPECT_EQ(filter.KernelSize(0, c.bits, &w, &h, 3, 3), c.width) << c.smoothness << " " << c.bits;
    EXPECT_EQ(w, c.width) << c.smoothness << " " << c.bits;
    EXPECT_EQ(h, c.height) << c.smoothness << " " << c.bits;
    // Operation 1 swaps the sides, while the returned value, the larger side, stays c.width. The 3
    // x 3 minimum is below every listed size and has no effect.
    EXPECT_EQ(filter.KernelSize(1, c.bits, &w, &h, 3, 3), c.width);
    EXPECT_EQ(w, c.height);
    EXPECT_EQ(h, c.width);
  }
  filter.SetSmoothness(50.0, -1.0, 1.0);
  std::int64_t w = 0, h = 0;
  // Each side is raised to its own minimum: 31 x 29 with minimums 40 and 4 becomes 40 x 29.
  // Operation 5 below yields just the minimums, 3 x 7.
  EXPECT_EQ(filter.KernelSize(0, 16, &w, &h, 40, 4), 40);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 29);
  EXPECT_EQ(filter.KernelSize(5, 16, &w, &h, 3, 7), 7);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 7);
}

TEST_F(ShenKernelTest, SixteenBitKernelsInASmallBuffer) {
  // This buffer is smaller than the 31 x 29 kernel and takes its central taps without rescaling.
  // The returned 15 is the binary scale: beside the centre, 2/3 x 2^15 = 21845.3, less 0.5 and
  // truncated, gives 21844.
  const ZavId kernel = KernelBuffer(7, 5, ZAV_16S);
  EXPECT_EQ(filter.WriteKernelImage(kernel, 0), 15);
  const std::vector<std::vector<int>> rows = {{-1364, -2730, -5460, 0, 5460, 2730, 1364},
                                              {-2730, -5460, -10922, 0, 10922, 5460, 2730},
                                              {-5460, -10922, -21844, 0, 21844, 10922, 5460},
                                              {-2730, -5460, -10922, 0, 10922, 5460, 2730},
                                              {-1364, -2730, -5460, 0, 5460, 2730, 1364}};
  for (std::int64_t r = 0; r < 5; ++r)
    for (std::int64_t c = 0; c < 7; ++c) EXPECT_EQ(Pixel<std::int16_t>(kernel, c, r), rows[r][c]) << c << "," << r;
  EXPECT_EQ(filter.WriteKernelImage(kernel, 1), 15);
  // Operation 1 changes sign down the rows, so the zero line is now the middle row, 2, instead of
  // column 3.
  for (std::int64_t c = 0; c < 7; ++c) {
    EXPECT_EQ(Pixel<std::int16_t>(kernel, c, 2), 0.0);
    EXPECT_LT(Pixel<std::int16_t>(kernel, c, 0), 0.0);
    EXPECT_LT(Pixel<std::int16_t>(kernel, c, 1), 0.0);
    EXPECT_EQ(Pixel<std::int16_t>(kernel, c, 3), -Pixel<std::int16_t>(kernel, c, 1));
  }
  ZavBufferFree(kernel);
}

TEST_F(ShenKernelTest, FloatKernelHoldsTheRealTaps) {
  const ZavId kernel = KernelBuffer(7, 5, ZAV_32F);
  EXPECT_EQ(filter.WriteKernelImage(kernel, 0), 0);
  for (std::int64_t r = 0; r < 5; ++r)
    for (std::int64_t c = 0; c < 7; ++c) {
      // The centre is column 3, row 2. At c = 0, r = 0 the model gives -2/3 x 0.25 x 0.25 =
      // -0.0417, unscaled, which matches the returned shift of 0.
      const double dx = static_cast<double>(c - 3);
      const double dy = std::fabs(static_cast<double>(r - 2));
      const double model =
          dx == 0.0 ? 0.0 : (dx < 0 ? -1.0 : 1.0) * 2.0 / 3.0 * std::pow(0.5, std::fabs(dx) - 1.0) * std::pow(0.5, dy);
      EXPECT_FLOAT_EQ(Pixel<float>(kernel, c, r), static_cast<float>(model)) << c << "," << r;
    }
  ZavBufferFree(kernel);
}

// In 8 bits the taps are trunc(m - 0.5) with m the magnitude at 2^7 x 4 / bmax: 2/3 x 128
// x 0.5^(|dx| - 1 + |dy|) gives 85.3 -> 84, 42.7 -> 42, 21.3 -> 20 ... 1.33 -> 0.
TEST_F(ShenKernelTest, EightBitTapsDropEveryMagnitudeBelowOneAndAHalf) {
  const ZavId kernel = KernelBuffer(15, 1 + 2 * 6, ZAV_8S);
  ASSERT_EQ(filter.WriteKernelImage(kernel, 0), 7);
  // The loop walks the right half and checks the left through column 14 - c. At c = 14, r = 6 the
  // magnitude is 1.33, so even the outermost tap on the axis is 0.
  for (std::int64_t r = 0; r < 13; ++r)
    for (std::int64_t c = 8; c < 15; ++c) {
      const double m = 128.0 * 2.0 / 3.0 * std::pow(0.5, static_cast<double>(c - 8) + std::fabs(r - 6.0));
      EXPECT_EQ(Pixel<std::int8_t>(kernel, c, r), std::trunc(m - 0.5)) << c << "," << r;
      EXPECT_EQ(Pixel<std::int8_t>(kernel, 14 - c, r), -std::trunc(m - 0.5)) << c << "," << r;
    }
  ZavBufferFree(kernel);
}

}  // namespace
