#include "filters/crest_shen_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/crest_shen_filter.h"
#include "filters/kernel_test_support.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::KernelBuffer;
using test::Pixel;

class CrestShenKernelTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
  const CrestShenPoles half{0.5f, 0.5f, 0.5f};
};

struct SizeCase {
  std::int64_t output;
  std::int64_t bits;
  std::int64_t width;
  std::int64_t height;
};

// Poles 0.5 on both axes (g = 6).
TEST_F(CrestShenKernelTest, KernelSizes) {
  const SizeCase cases[] = {{0, 16, 27, 25}, {1, 16, 25, 27}, {2, 16, 31, 31}, {0, 8, 11, 9}, {2, 8, 15, 15}};
  for (const SizeCase& c : cases) {
    std::int64_t w = 0, h = 0;
    EXPECT_EQ(ComputeCrestShenKernelSize(half, c.output, c.bits, &w, &h, 3, 3), std::max(c.width, c.height));
    EXPECT_EQ(w, c.width) << c.output << " " << c.bits;
    EXPECT_EQ(h, c.height) << c.output << " " << c.bits;
  }
  std::int64_t w = 0, h = 0;
  EXPECT_EQ(ComputeCrestShenKernelSize(half, 0, 16, &w, &h, 3, 40), 40);
  EXPECT_EQ(w, 27);
  EXPECT_EQ(ComputeCrestShenKernelSize(half, 3, 16, &w, &h, 5, 7), 7);
  EXPECT_EQ(w, 5);
}

// Integer XX and YY kernels sum to exactly zero, XY kernels are zero on the centre row
// and column with the signs of the quadrants; also for unequal poles.
TEST_F(CrestShenKernelTest, IntegerKernelsBalance) {
  const CrestShenPoles poles[] = {half, {0.25f, 0.625f, 0.625f}};
  for (const CrestShenPoles& p : poles) {
    for (const std::int64_t output : {0, 1, 2}) {
      for (const std::int64_t type : {ZAV_8S, ZAV_16S, ZAV_32S}) {
        const ZavId kernel = KernelBuffer(9, 7, type);
        const std::int64_t s = BuildCrestShenKernelImage(p, kernel, output);
        double sum = 0.0, positive = 0.0, negative = 0.0;
        for (std::int64_t r = 0; r < 7; ++r)
          for (std::int64_t c = 0; c < 9; ++c) {
            const double v = type == ZAV_8S    ? Pixel<std::int8_t>(kernel, c, r)
                             : type == ZAV_16S ? Pixel<std::int16_t>(kernel, c, r)
                                               : Pixel<std::int32_t>(kernel, c, r);
            sum += v;
            (v > 0 ? positive : negative) += v;
            if (output != 2) continue;
            if (r == 3 || c == 4) {
              EXPECT_EQ(v, 0.0);
            } else if (v != 0.0) {
              EXPECT_EQ(v > 0, (r < 3) == (c < 4)) << c << "," << r;
            }
          }
        if (output != 2) {
          EXPECT_EQ(sum, 0.0) << output << " " << type;
        }
        EXPECT_GT(s, 0);
        EXPECT_NEAR(positive, -negative, 0.02 * positive + 2.0) << output << " " << type;
        ZavBufferFree(kernel);
      }
    }
  }
  // The scale exponents at 16 bits: XX by g, XY by its own factor 3.
  const ZavId kernel = KernelBuffer(27, 25, ZAV_16S);
  EXPECT_EQ(BuildCrestShenKernelImage(half, kernel, 0), 14);
  EXPECT_EQ(BuildCrestShenKernelImage(half, kernel, 2), 17);
  ZavBufferFree(kernel);
}

// The float kernels from their definition: rows of g ky bY^|dy| times the normalised
// smoothing profile minus a unit impulse (XX), and the product of two first-derivative
// profiles (XY), then balanced.
TEST_F(CrestShenKernelTest, FloatKernelsFollowTheirDefinition) {
  const CrestShenPoles p{0.375f, 0.625f, 0.625f};
  const double g = 2.0 + 2.0 / 0.625;
  const double kx = (1.0 - 0.375) / 1.375, ky = (1.0 - 0.625) / 1.625;
  for (const std::int64_t output : {0, 2}) {
    const ZavId kernel = KernelBuffer(11, 9, ZAV_32F);
    EXPECT_EQ(BuildCrestShenKernelImage(p, kernel, output), 0);
    std::vector<double> model;
    double positive = 0.0, negative = 0.0;
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 11; ++c) {
        const int dx = c - 5, dy = r - 4;
        const double sx = std::pow(0.375, std::abs(dx)), sy = std::pow(0.625, std::abs(dy));
        double v = 0.0;
        if (output == 0)
          v = g * ky * sy * (kx * sx - (dx == 0 ? 1.0 : 0.0));
        else if (dx != 0 && dy != 0)
          v = (dx * dy > 0 ? 1.0 : -1.0) * g * 0.25 / 0.625 * (1 - 0.375) * (1 - 0.625) * sx * sy;
        model.push_back(v);
        (v > 0 ? positive : negative) += v;
      }
    const double ratio = positive / -negative;
    const double d = (1.0 - ratio) / (1.0 + ratio);
    double kp = 0.0, kn = 0.0;
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 11; ++c) {
        const double m = model[r * 11 + c];
        const double balanced = m * (m > 0 ? 1.0 + d : 1.0 - d);
        const double v = Pixel<float>(kernel, c, r);
        EXPECT_NEAR(v, balanced, 1e-6 * std::fabs(g)) << output << " " << c << "," << r;
        (v > 0 ? kp : kn) += v;
      }
    EXPECT_NEAR(kp, -kn, 1e-5);
    ZavBufferFree(kernel);
  }
}

// The integer XX and YY kernels of the highest smoothness, at the size each bit depth
// asks for: the float kernel of the same size at the scale 2^s with every tap rounded
// down or up, mirror-symmetric, summing to exactly zero, the centre a negative tap within
// a few units of its float value (it takes what the rounding of the others leaves). An
// 8-bit centre once wrapped above 99.8 and took up to 200 units of truncation loss below.
TEST_F(CrestShenKernelTest, IntegerKernelsAreTheirFloatKernelsRounded) {
  for (const std::int64_t bits : {8, 16}) {
    for (int hundredths = 9500; hundredths <= 10000; ++hundredths) {
      CrestShenFilter filter(0x7F000003, hundredths * 0.01, -1.0);
      for (const std::int64_t output : {0, 1}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, smoothness " << hundredths * 0.01 << ", output " << output);
        std::int64_t w = 0, h = 0;
        filter.KernelSize(output, bits, &w, &h, 3, 3);
        const ZavId integer = KernelBuffer(w, h, bits == 8 ? ZAV_8S : ZAV_16S);
        const ZavId single = KernelBuffer(w, h, ZAV_32F);
        const int s = static_cast<int>(filter.WriteKernelImage(integer, output));
        ASSERT_EQ(filter.WriteKernelImage(single, output), 0);
        ASSERT_GT(s, 0);
        const std::vector<double> taps =
            bits == 8 ? test::Pixels<std::int8_t>(integer) : test::Pixels<std::int16_t>(integer);
        const std::vector<double> floats = test::Pixels<float>(single);
        const auto tap = [&](std::int64_t c, std::int64_t r) { return taps[static_cast<std::size_t>(r * w + c)]; };
        const std::size_t centre = static_cast<std::size_t>((h / 2) * w + w / 2);
        double sum = 0.0, worst = 0.0;
        for (std::int64_t r = 0; r < h; ++r)
          for (std::int64_t c = 0; c < w; ++c) {
            const double v = tap(c, r);
            sum += v;
            ASSERT_EQ(v, tap(w - 1 - c, r)) << c << "," << r;
            ASSERT_EQ(v, tap(c, h - 1 - r)) << c << "," << r;
            const auto i = static_cast<std::size_t>(r * w + c);
            if (i != centre) worst = std::max(worst, std::fabs(v - std::ldexp(floats[i], s)));
          }
        EXPECT_LT(worst, 1.0);
        EXPECT_EQ(sum, 0.0);
        EXPECT_LT(taps[centre], 0.0);
        EXPECT_NEAR(taps[centre], std::ldexp(floats[centre], s), 3.0);
        ZavBufferFree(integer);
        ZavBufferFree(single);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_F(CrestShenKernelTest, SmallAndUnsupportedBuffers) {
  const ZavId small = KernelBuffer(2, 5, ZAV_16S);
  EXPECT_EQ(BuildCrestShenKernelImage(half, small, 0), 0);
  EXPECT_EQ(Pixel<std::int16_t>(small, 1, 3), -1.0);
  const ZavId unsigned8 = KernelBuffer(5, 5, ZAV_8U);
  ZavBufferClear(unsigned8, 9.0);
  EXPECT_EQ(BuildCrestShenKernelImage(half, unsigned8, 0), 0);
  EXPECT_EQ(Pixel<std::uint8_t>(unsigned8, 2, 2), 9.0);
  EXPECT_EQ(BuildCrestShenKernelImage(half, 0, 1), 0);
  ZavBufferFree(small);
  ZavBufferFree(unsigned8);
}

}  // namespace
