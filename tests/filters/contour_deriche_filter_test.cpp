/*
 * Checks the Deriche derivative filter along with its gains and finite kernel images. The
 * derivative tests fill a synthetic source, run a direction into a 16-bit or float image, and
 * compare the result with pinned integers or with a double-precision model applied line by line.
 * The gain tests hold the gain functions against directly summed kernels, and the kernel tests
 * look at size, scaling and symmetry. Images are plain ids that the tests must free themselves.
 */
#include "filters/contour_deriche_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/deriche_gains.h"
#include "filters/deriche_model.h"
#include "filters/kernel_test_support.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::Inquire;
using test::KernelBuffer;
using test::MakeImage;
using test::Pixel;

// Armed allocation failures and similar test settings live outside the fixture, so the platform is
// reset on both sides of a test. TearDown also runs after an ASSERT has ended the test body early.
class ContourDericheFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

ZavId Alloc(std::int64_t w, std::int64_t h, std::int64_t type) {
  return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_PROC, nullptr);
}

// Columns 0-11 at 0, 12-23 at 255 (or the same turned by a quarter turn).
ZavId StepImage(bool vertical, std::int64_t type = ZAV_8U) {
  // The flag picks the coordinate compared with 12, so vertical = true makes the values change
  // along y while the edge itself runs horizontally: pixel (0, 12) is 255 and pixel (12, 0) is 0.
  const auto f = [vertical](std::int64_t x, std::int64_t y) { return (vertical ? y : x) >= 12 ? 255.0 : 0.0; };
  return type == ZAV_8U ? MakeImage<std::uint8_t>(24, 24, ZAV_8U, f) : MakeImage<float>(24, 24, ZAV_32F, f);
}

std::vector<int> Column(ZavId image, std::int64_t x) {
  std::vector<int> v;
  for (std::int64_t y = 0; y < Inquire(image, ZAV_BUFFER_SIZE_Y); ++y)
    v.push_back(static_cast<int>(Pixel<std::int16_t>(image, x, y)));
  return v;
}

std::vector<int> Row(ZavId image, std::int64_t y) {
  std::vector<int> v;
  for (std::int64_t x = 0; x < Inquire(image, ZAV_BUFFER_SIZE_X); ++x)
    v.push_back(static_cast<int>(Pixel<std::int16_t>(image, x, y)));
  return v;
}

TEST_F(ContourDericheFilterTest, ScalarXDerivativeOfAVerticalStep) {
  // Smoothness 50 gives alpha = 2 ln 2, so e = e^(-alpha) is 1/4 and the expected figures can be
  // worked by hand. The -1 makes Y use the smoothness of X.
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = StepImage(false);
  const ZavId x = Alloc(24, 24, ZAV_16S);
  const ZavId y = Alloc(24, 24, ZAV_16S);
  ASSERT_TRUE(filter.RunDericheDerivative(source, x, false, 0));
  ASSERT_TRUE(filter.RunDericheDerivative(source, y, false, 1));
  // The ideal answer on both sides of the step is 4 * 255 = 1020, since the smoothing carries a
  // factor 4 and the derivative weights on one side sum to 1. The integer passes lose a little to
  // rounding, so most rows settle at 1016.
  std::vector<int> edge(24, 1016);
  edge[0] = 1020;
  edge[1] = 1018;
  edge[2] = 1017;
  edge[22] = 1015;
  edge[23] = 1014;
  EXPECT_EQ(Column(x, 11), edge);
  EXPECT_EQ(Column(x, 12), edge);
  const std::vector<int> row0 = Row(x, 0);
  const std::vector<int> row11 = Row(x, 11);
  // With e = 1/4 the share of 1020 left one pixel further out is 1 - (1 - e)^2 = 7/16, or 446.25,
  // and after that 5/32, or 159.4; row 0 reads 446 and 159.
  const std::vector<int> outwards0 = {446, 159, 51, 15, 4, 1, 0, 0, 0, 0, 0};
  const std::vector<int> outwards11 = {444, 158, 51, 15, 4, 1, 0, 0, 0, 0, 0};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(row0[10 - i], outwards0[i]) << i;
    EXPECT_EQ(row0[13 + i], outwards0[i]) << i;
    EXPECT_EQ(row11[10 - i], outwards11[i]) << i;
    EXPECT_EQ(row11[13 + i], outwards11[i]) << i;
  }
  for (std::int64_t r = 0; r < 24; ++r) EXPECT_EQ(Row(y, r), std::vector<int>(24, 0)) << r;
  for (const ZavId id : {source, x, y}) ZavBufferFree(id);
}

TEST_F(ContourDericheFilterTest, ScalarYDerivativeOfAHorizontalStep) {
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = StepImage(true);
  const ZavId x = Alloc(24, 24, ZAV_16S);
  const ZavId y = Alloc(24, 24, ZAV_16S);
  ASSERT_TRUE(filter.RunDericheDerivative(source, x, false, 0));
  ASSERT_TRUE(filter.RunDericheDerivative(source, y, false, 1));
  // These are not the X figures turned round: here the columns are differentiated before the rows
  // are smoothed, so the integer rounding falls elsewhere and the interior settles at 1015 instead
  // of 1016.
  std::vector<int> edge(24, 1015);
  edge[0] = 1018;
  edge[1] = edge[2] = edge[22] = edge[23] = 1016;
  EXPECT_EQ(Row(y, 11), edge);
  EXPECT_EQ(Row(y, 12), edge);
  // The last rows read -1: the column b2 is -1023, and the row smoothing rounds down.
  const std::vector<int> down = {0,    0,   0,   0,  0,  1, 4, 15, 51, 159, 445, 1018,
                                 1018, 445, 159, 51, 15, 4, 1, 0,  0,  -1,  -1,  -1};
  EXPECT_EQ(Column(y, 0), down);
  for (std::int64_t r = 0; r < 24; ++r) EXPECT_EQ(Row(x, r), std::vector<int>(24, 0)) << r;
  for (const ZavId id : {source, x, y}) ZavBufferFree(id);
}

// Lines, corners and checkerboards at every smoothness end within +-1023 (the step's 1020
// is the largest response an 8-bit source can give).
TEST_F(ContourDericheFilterTest, IntegerResultsStayWithin1023) {
  using Pattern = double (*)(std::int64_t, std::int64_t);
  const Pattern patterns[] = {
      [](std::int64_t x, std::int64_t) { return x == 8 ? 255.0 : 0.0; },
      [](std::int64_t x, std::int64_t y) { return x >= 8 && y >= 8 ? 255.0 : 0.0; },
      [](std::int64_t x, std::int64_t y) { return ((x / 2 + y / 2) % 2) * 255.0; },
  };
  const ZavId out = Alloc(16, 16, ZAV_16S);
  for (const Pattern pattern : patterns) {
    const ZavId source = MakeImage<std::uint8_t>(16, 16, ZAV_8U, pattern);
    for (int s = 0; s <= 100; s += 10) {
      ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
      filter.SetSmoothness(s, -1.0, 1.0);
      for (const int direction : {0, 1}) {
        ASSERT_TRUE(filter.RunDericheDerivative(source, out, false, direction));
        for (const double v : test::Pixels<std::int16_t>(out)) ASSERT_LE(std::fabs(v), 1023.0) << s;
      }
    }
    ZavBufferFree(source);
  }
  ZavBufferFree(out);
}

// The float slots against the exact recursions: X smooths the columns (factor 4) and
// differentiates the rows, Y the other way round; from 8-bit and float sources alike.
TEST_F(ContourDericheFilterTest, FloatDerivativesMatchTheDoubleModel) {
  const std::int64_t w = 13;
  const std::int64_t h = 9;
  // The values are whole numbers from 0 to 255, so the 8-bit and float sources hold the same
  // picture: x = 5, y = 3 gives 185 + 273 + 15 = 473, hence 217.
  const auto f = [](std::int64_t x, std::int64_t y) { return static_cast<double>((x * 37 + y * 91 + x * y) % 256); };
  for (const bool floatSource : {false, true}) {
    ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    filter.SetSmoothness(30.0, 70.0, 1.0);
    const ZavId source = floatSource ? MakeImage<float>(w, h, ZAV_32F, f) : MakeImage<std::uint8_t>(w, h, ZAV_8U, f);
    const ZavId x = Alloc(w, h, ZAV_32F);
    const ZavId y = Alloc(w, h, ZAV_32F);
    ASSERT_TRUE(filter.RunDericheDerivative(source, x, true, 0));
    ASSERT_TRUE(filter.RunDericheDerivative(source, y, true, 1));
    // Alpha is narrowed to float before it enters the double recursions, so the model works from
    // the single-precision value. Smoothness 30 belongs to passes along rows, 70 to passes along
    // columns.
    const float ax = static_cast<float>(DericheAlpha(30.0, 1.0));
    const float ay = static_cast<float>(DericheAlpha(70.0, 1.0));
    // Model images, [row][column].
    std::vector<test::DericheSamples> mx(h, test::DericheSamples(w)), my(h, test::DericheSamples(w));
    for (std::int64_t c = 0; c < w; ++c) {
      test::DericheSamples col(h);
      for (std::int64_t r = 0; r < h; ++r) col[r] = f(c, r);
      const test::DericheSamples s = test::ModelDericheSmoothing(col, ay);
      const test::DericheSamples d = test::ModelDericheDerivative(col, ay);
      for (std::int64_t r = 0; r < h; ++r) {
        // The factor 4 goes in here for X but only at the comparison for Y. The passes are linear,
        // so its place makes no difference beyond double rounding.
        mx[r][c] = 4.0 * s[r];
        my[r][c] = d[r];
      }
    }
    for (std::int64_t r = 0; r < h; ++r) {
      const test::DericheSamples dx = test::ModelDericheDerivative(mx[r], ax);
      const test::DericheSamples sy = test::ModelDericheSmoothing(my[r], ax);
      for (std::int64_t c = 0; c < w; ++c) {
        EXPECT_NEAR(Pixel<float>(x, c, r), dx[c], 0.01) << floatSource << " x " << c << "," << r;
        EXPECT_NEAR(Pixel<float>(y, c, r), 4.0 * sy[c], 0.01) << floatSource << " y " << c << "," << r;
      }
    }
    for (const ZavId id : {source, x, y}) ZavBufferFree(id);
  }
}

TEST_F(ContourDericheFilterTest, FloatAndIntegerPathsAgreeOnTheStep) {
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = StepImage(false);
  const ZavId xi = Alloc(24, 24, ZAV_16S);
  const ZavId xf = Alloc(24, 24, ZAV_32F);
  ASSERT_TRUE(filter.RunDericheDerivative(source, xi, false, 0));
  ASSERT_TRUE(filter.RunDericheDerivative(source, xf, true, 0));
  // The tolerance of 6 leaves room for the integer path's rounding loss: its lowest edge value,
  // 1014 in the last row, lies 6 below the ideal 1020.
  for (std::int64_t r = 0; r < 24; ++r)
    for (std::int64_t c = 0; c < 24; ++c)
      EXPECT_NEAR(Pixel<std::int16_t>(xi, c, r), Pixel<float>(xf, c, r), 6.0) << c << "," << r;
  for (const ZavId id : {source, xi, xf}) ZavBufferFree(id);
}

TEST_F(ContourDericheFilterTest, OtherDirectionsAndUnusableImages) {
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = StepImage(false);
  const ZavId out = MakeImage<std::int16_t>(24, 24, ZAV_16S, [](std::int64_t, std::int64_t) { return 77.0; });
  // Direction 2 counts as success but writes nothing, with either flag; the 77 stored beforehand
  // would reveal a stray write.
  for (const bool floatFlag : {false, true}) EXPECT_TRUE(filter.RunDericheDerivative(source, out, floatFlag, 2));
  EXPECT_EQ(Pixel<std::int16_t>(out, 5, 5), 77.0);
  // Integer mode takes 8-bit sources only; a destination smaller than the source is refused.
  const ZavId source16 = MakeImage<std::int16_t>(24, 24, ZAV_16S, [](std::int64_t, std::int64_t) { return 1.0; });
  const ZavId small = Alloc(20, 24, ZAV_16S);
  EXPECT_FALSE(filter.RunDericheDerivative(source16, out, false, 0));
  EXPECT_FALSE(filter.RunDericheDerivative(source, small, false, 0));
  EXPECT_FALSE(filter.RunDericheDerivative(source, small, true, 1));
  EXPECT_EQ(Pixel<std::int16_t>(out, 5, 5), 77.0);
  for (const ZavId id : {source, out, source16, small}) ZavBufferFree(id);
}

TEST_F(ContourDericheFilterTest, ColourSourceIsFilteredBandByBand) {
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId colour = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 24, 24, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId one = StepImage(false);
  // The views share the pixels of the colour image, so filling them fills its bands: 0, the step,
  // and 80. The two flat bands must answer zero, which would expose any leak from the middle one.
  for (std::int64_t band = 0; band < 3; ++band) {
    const ZavId view = ZavBufferChildColor(colour, band, nullptr);
    if (band == 1)
      ZavBufferCopy(one, view);
    else
      ZavBufferClear(view, static_cast<double>(40 * band));
    ZavBufferFree(view);
  }
  ZavId slot = 0;
  ASSERT_TRUE(filter.ComputeDericheDerivative(colour, &slot, true, false, 0, false, false));
  ASSERT_EQ(Inquire(slot, ZAV_BUFFER_BANDS), 3);
  const ZavId single = Alloc(24, 24, ZAV_16S);
  ASSERT_TRUE(filter.RunDericheDerivative(one, single, false, 0));
  for (std::int64_t r = 0; r < 24; r += 5)
    for (std::int64_t c = 0; c < 24; ++c) {
      EXPECT_EQ(Pixel<std::int16_t>(slot, c, r, 0), 0.0);
      EXPECT_EQ(Pixel<std::int16_t>(slot, c, r, 1), Pixel<std::int16_t>(single, c, r));
      EXPECT_EQ(Pixel<std::int16_t>(slot, c, r, 2), 0.0);
    }
  FreeImageAndParent(slot);
  for (const ZavId id : {colour, one, single}) ZavBufferFree(id);
}

// A band that cannot be filtered ends the run: the bands after it are left as they were.
TEST_F(ContourDericheFilterTest, AFailedBandLeavesTheLaterBandsUntouched) {
  const ZavId colour = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 24, 24, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  ZavBufferClear(colour, 90.0);
  bool sawMiddleFailure = false;
  // Each pass lets one more allocation through before a single one fails, which moves the failure
  // point through the run band by band. The output is allocated before the failure is armed, so
  // the test's own buffer is not hit. Once skip exceeds the allocations made, the run succeeds and
  // the order checks do not apply.
  for (std::int64_t skip = 0; skip < 12; ++skip) {
    const ZavId out = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 24, 24, ZAV_16S, ZAV_ATTR_PROC, nullptr);
    ZavBufferClear(out, 77.0);
    ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    ZavId slot = out;
    zav_test::FailBufferAllocations(skip, 1);
    const bool ok = filter.ComputeDericheDerivative(colour, &slot, true, false, 0, true, false);
    zav_test::FailBufferAllocations(0, 0);
    bool untouched[3];
    // The source is flat, so a filtered band no longer reads 77 at this pixel; 77 therefore marks
    // a band that was not reached.
    for (std::int64_t band = 0; band < 3; ++band) untouched[band] = Pixel<std::int16_t>(out, 3, 3, band) == 77.0;
    if (!ok) {
      // Read as an implication: if band 1 was left alone, band 2 must have been too. The next line
      // says the same of bands 0 and 1.
      EXPECT_TRUE(!untouched[1] || untouched[2]) << skip;
      EXPECT_TRUE(!untouched[0] || untouched[1]) << skip;
      sawMiddleFailure = sawMiddleFailure || (!untouched[0] && untouched[1]);
    }
    ZavBufferFree(out);
  }
  // Without this check the loop could pass even if no failure had ever landed between the first
  // and second band.
  EXPECT_TRUE(sawMiddleFailure);
  ZavBufferFree(colour);
}

// --- Gains ---------------------------------------------------------------------------------

TEST(DericheGains, AlphaAtWorkedSmoothnessValues) {
  // The three values fit alpha = -2 ln(base): a base of e^-2 gives 4, 0.5 gives 2 ln 2, and 0.9
  // gives 0.2107. A larger smoothness means a smaller alpha and so a wider kernel.
  EXPECT_EQ(DericheAlpha(0.0, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(DericheAlpha(50.0, 1.0), 2.0 * std::log(2.0));
  EXPECT_DOUBLE_EQ(DericheAlpha(100.0, 1.0), 0.21072103131565256);
  EXPECT_NEAR(DericheAlpha(9.999, 1.0), DericheAlpha(10.0, 1.0), 1e-4);
  EXPECT_EQ(DericheAlpha(std::nan(""), 1.0), 4.0);
  // A base raised to a large power falls below e^-2: alpha holds at 4.0.
  EXPECT_EQ(DericheAlpha(30.0, 0.1), 4.0);
  EXPECT_LT(DericheAlpha(120.0, 1.0), 0.0);
}

// Sums of squares of the sampled kernels, from their definitions: the smoothing kernel
// k (alpha |n| + 1) e^(-alpha |n|) and the derivative kernel (c / 2) n e^(-alpha |n|) with
// c = (1 - e)^2 / e.
double ModelGain(double smoothness, bool derivative) {
  const double alpha = DericheAlpha(smoothness, 1.0);
  const double e = std::exp(-alpha);
  // k is the reciprocal of the sum of (alpha |n| + 1) e^(-alpha |n|) over all n, so the smoothing
  // weights add up to 1 and a flat signal keeps its level.
  const double k = (1.0 - e) * (1.0 - e) / (2.0 * alpha * e + 1.0 - e * e);
  const double c = (1.0 - e) * (1.0 - e) / e;
  double sum = 0.0;
  // The smallest alpha used is about 0.21 at smoothness 100, where e^(-alpha * 5000) already
  // underflows to zero in a double, so cutting the sum here loses nothing.
  for (int n = -5000; n <= 5000; ++n) {
    const double v = derivative ? 0.5 * c * n * std::exp(-alpha * std::abs(n))
                                : k * (alpha * std::abs(n) + 1.0) * std::exp(-alpha * std::abs(n));
    sum += v * v;
  }
  return sum;
}

TEST(DericheGains, AnalyticGainsAreSumsOfSquares) {
  // Worked by hand with e = 1/4: c is 9/4, and the gain is c^2 / 2 times the sum of n^2 / 16^n for
  // n >= 1, which is 81/32 * 272/3375 = 0.204.
  EXPECT_NEAR(DericheFirstDerivativeGain(50.0), 0.204, 1e-15);
  EXPECT_NEAR(DericheSmoothingGain(50.0), 0.2186425051451135, 1e-15);
  for (const double s : {0.0, 10.0, 35.0, 80.0, 100.0}) {
    EXPECT_NEAR(DericheFirstDerivativeGain(s), ModelGain(s, true), 1e-12 * ModelGain(s, true)) << s;
    EXPECT_NEAR(DericheSmoothingGain(s), ModelGain(s, false), 1e-12) << s;
  }
}

TEST(DericheGains, GainSlotsOfTheFilter) {
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(30.0, 60.0, 1.0);
  const double g1x = DericheFirstDerivativeGain(30.0), g0x = DericheSmoothingGain(30.0);
  const double g1y = DericheFirstDerivativeGain(60.0), g0y = DericheSmoothingGain(60.0);
  EXPECT_EQ(filter.DericheOutputGain(0, 1), g1x * g0y);
  EXPECT_EQ(filter.DericheOutputGain(1, 1), g0x * g1y);
  EXPECT_EQ(filter.DericheOutputGain(2, 1), 0.0);
  EXPECT_EQ(filter.DericheOutputGain(2, 0), 0.0);
  EXPECT_EQ(filter.DericheAxisGainX(0), g1x);
  EXPECT_EQ(filter.DericheAxisGainX(1), g0x);
  EXPECT_EQ(filter.DericheAxisGainY(0), g0y);
  EXPECT_EQ(filter.DericheAxisGainY(1), g1y);
  EXPECT_EQ(filter.DericheAxisGainY(2), 0.0);
  // Only -1 and NaN make Y follow X. Another negative number such as -2 is used as a smoothness of
  // its own, which is why its gain must differ.
  EXPECT_EQ(filter.DericheOutputGainAt(40.0, -1.0, 0), filter.DericheOutputGainAt(40.0, 40.0, 0));
  EXPECT_EQ(filter.DericheOutputGainAt(40.0, std::nan(""), 1), filter.DericheOutputGainAt(40.0, 40.0, 1));
  EXPECT_NE(filter.DericheOutputGainAt(40.0, -2.0, 0), filter.DericheOutputGainAt(40.0, 40.0, 0));
  EXPECT_EQ(filter.DericheOutputGainAt(40.0, 40.0, 3), 0.0);
}

// --- Finite kernels ------------------------------------------------------------------------

struct KernelSizeCase {
  double smoothness;
  std::int64_t bits;
  std::int64_t width;
  std::int64_t height;
};

TEST(DericheKernels, KernelSizes) {
  const KernelSizeCase cases[] = {{50.0, 16, 19, 17}, {50.0, 8, 11, 7}, {20.0, 16, 9, 7}, {80.0, 16, 45, 41}};
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  for (const KernelSizeCase& c : cases) {
    filter.SetSmoothness(c.smoothness, -1.0, 1.0);
    std::int64_t w = 0, h = 0;
    EXPECT_EQ(filter.KernelSize(0, c.bits, &w, &h, 3, 3), c.width) << c.smoothness;
    EXPECT_EQ(w, c.width) << c.smoothness;
    EXPECT_EQ(h, c.height) << c.smoothness;
    EXPECT_EQ(filter.KernelSize(1, c.bits, &w, &h, 3, 3), c.width);
    EXPECT_EQ(w, c.height);
    EXPECT_EQ(h, c.width);
    // The last two arguments are lower limits for width and height, and the result is the larger
    // final side. Smoothness 50 at 16 bits has its 19 raised to 25, while the 45 of smoothness 80
    // stays.
    EXPECT_EQ(filter.KernelSize(0, c.bits, &w, &h, 25, 51), 51);
    EXPECT_EQ(w, std::max<std::int64_t>(25, c.width));
    EXPECT_EQ(h, 51);
  }
  // Every smoothness the context accepts ends with an odd size.
  for (int s = 0; s <= 100; ++s) {
    filter.SetSmoothness(s, -1.0, 1.0);
    std::int64_t w = 0, h = 0;
    filter.KernelSize(0, 16, &w, &h, 3, 3);
    EXPECT_EQ(w % 2, 1);
    EXPECT_GE(h, 3);
  }
}

TEST(DericheKernels, SixteenBitXKernelOfSmoothnessFifty) {
  zav_test::ResetPlatform();
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId kernel = KernelBuffer(19, 17, ZAV_16S);
  // The returned 15 is the scaling exponent: the peak weight 0.77615 times 2^15 is 25432.8, which
  // fits a 16-bit sample, whereas 2^16 would give about 50865 and overflow it.
  EXPECT_EQ(filter.WriteKernelImage(kernel, 0), 15);
  // Entry i belongs to distance n = i + 1 and is the truncated 4 k c n / 4^n * 32768, with c =
  // 9/4. For n = 2 that is 12716.4, stored as 12716.
  const int centre[] = {25432, 12716, 4768, 1589, 496, 149, 43, 12, 3};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Pixel<std::int16_t>(kernel, 10 + i, 8), centre[i]) << i;
    EXPECT_EQ(Pixel<std::int16_t>(kernel, 8 - i, 8), -centre[i]) << i;
  }
  for (const std::int64_t r : {0, 16}) {
    const std::vector<int> row = Row(kernel, r);
    // Eight rows from the centre the smoothing weight falls to (8 alpha + 1) / 65536, about
    // 0.000184 of its peak. The 25432.8 becomes 4.69 and the 12716.4 becomes 2.35, stored as 4 and
    // 2; further out the values truncate to 0.
    std::vector<int> expected(19, 0);
    expected[7] = -2;
    expected[8] = -4;
    expected[10] = 4;
    expected[11] = 2;
    EXPECT_EQ(row, expected) << r;
  }
  for (std::int64_t r = 0; r < 17; ++r) {
    EXPECT_EQ(Pixel<std::int16_t>(kernel, 9, r), 0.0);
    for (std::int64_t c = 0; c < 19; ++c) {
      EXPECT_EQ(Pixel<std::int16_t>(kernel, c, r), -Pixel<std::int16_t>(kernel, 18 - c, r));
      EXPECT_EQ(Pixel<std::int16_t>(kernel, c, r), Pixel<std::int16_t>(kernel, c, 16 - r));
    }
  }
  // The float kernel is the integer one over 2^s, up to the truncation.
  const ZavId floatKernel = KernelBuffer(19, 17, ZAV_32F);
  EXPECT_EQ(filter.WriteKernelImage(floatKernel, 0), 0);
  for (std::int64_t r = 0; r < 17; ++r)
    for (std::int64_t c = 0; c < 19; ++c)
      EXPECT_NEAR(Pixel<float>(floatKernel, c, r), Pixel<std::int16_t>(kernel, c, r) / 32768.0, 1.0 / 32768.0);
  ZavBufferFree(kernel);
  ZavBufferFree(floatKernel);
}

TEST(DericheKernels, YKernelPutsTheDerivativeDownTheColumns) {
  zav_test::ResetPlatform();
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(30.0, 70.0, 1.0);
  const ZavId kernel = KernelBuffer(9, 11, ZAV_32F);
  ASSERT_EQ(filter.WriteKernelImage(kernel, 1), 0);
  // Derivative along Y with alpha Y, smoothing along X with alpha X, times 4.
  const double ax = static_cast<float>(DericheAlpha(30.0, 1.0));
  const double ay = static_cast<float>(DericheAlpha(70.0, 1.0));
  const double ex = std::exp(-ax), ey = std::exp(-ay);
  const double kx = (1 - ex) * (1 - ex) / (2 * ax * ex + 1 - ex * ex);
  // The kernel image uses the full c, while ModelGain uses c / 2. With the full c the weights c n
  // e^n over n >= 1 sum to 1, which together with the factor 4 gives the 1020 of a 255 step.
  const double cy = (1 - ey) * (1 - ey) / ey;
  for (std::int64_t r = 0; r < 11; ++r)
    for (std::int64_t c = 0; c < 9; ++c) {
      const double dx = std::abs(c - 4), dy = r - 5;
      const double model = 4.0 * kx * (ax * dx + 1.0) * std::pow(ex, dx) * cy * dy * std::pow(ey, std::abs(dy));
      EXPECT_NEAR(Pixel<float>(kernel, c, r), model, 1e-6) << c << "," << r;
    }
  ZavBufferFree(kernel);
}

}  // namespace
