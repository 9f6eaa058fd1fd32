// The crest Deriche filter: its alphas, the scale of its outputs (twice the second
// difference) on quadratic images in fixed point and float, the limits of the
// fixed-point outputs, and its noise gains.
#include "filters/crest_deriche_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "filters/deriche_gains.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::MakeImage;

using Pattern = std::function<double(std::int64_t, std::int64_t)>;

// The scalar passes; the 128-bit road has its own tests (crest_band_dispatch_test).
class CrestDericheFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    zav_test::ForceVectorLevel(0);
  }
  void TearDown() override { zav_test::ResetPlatform(); }
};

struct Seconds {
  std::vector<double> xx, yy, xy;
};

constexpr std::int64_t kSide = 41;

Seconds Filter(const Pattern& f, bool floatMode, bool floatSource = false, double smoothness = 50.0) {
  CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(smoothness, -1.0, 1.0);
  const ZavId source =
      floatSource ? MakeImage<float>(kSide, kSide, ZAV_32F, f) : MakeImage<std::uint8_t>(kSide, kSide, ZAV_8U, f);
  const std::int64_t type = floatMode ? ZAV_32F : ZAV_16S;
  ZavId out[3];
  for (ZavId& image : out) image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kSide, kSide, type, ZAV_ATTR_PROC, nullptr);
  EXPECT_TRUE(filter.Compute(source, out[0], out[1], out[2], 0, 0, 0, 0, nullptr, 0));
  Seconds s;
  std::vector<double>* dst[3] = {&s.xx, &s.yy, &s.xy};
  for (int k = 0; k < 3; ++k) *dst[k] = floatMode ? test::Pixels<float>(out[k]) : test::Pixels<std::int16_t>(out[k]);
  for (ZavId image : out) ZavBufferFree(image);
  ZavBufferFree(source);
  return s;
}

double At(const std::vector<double>& v, std::int64_t x, std::int64_t y) {
  return v[static_cast<std::size_t>(y * kSide + x)];
}

TEST_F(CrestDericheFilterTest, AlphasAtSmoothness50) {
  CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.UpdateCrestDericheAlphas();
  EXPECT_EQ(filter.alphaX, 1.3862943649291992f);
  EXPECT_EQ(static_cast<float>(static_cast<double>(filter.alphaX) * 1.6), 2.2180709838867188f);
}

// Response of one derivative pass to a unit ramp: the recursion's numerator (1 - e)^2
// over its steady state, 2 (1 + e) / (1 - e) with e = exp(-alpha') of the widened alpha.
double RampGain(double smoothness) {
  const auto widened = static_cast<float>(static_cast<double>(static_cast<float>(DericheAlpha(smoothness, 1.0))) * 1.6);
  const double e = std::exp(-static_cast<double>(widened));
  return 2.0 * (1.0 + e) / (1.0 - e);
}

// A quadratic image: XX is 2 G^2 times the second difference along x, YY the same
// along y, XY 2 G^2 times the mixed difference (G the ramp gain of a derivative pass),
// in fixed point and float alike. The smoothing pass keeps a constant.
TEST_F(CrestDericheFilterTest, OutputsFollowTheRampGainOfTheDerivativePasses) {
  struct Case {
    const char* name;
    Pattern f;
    double xx, yy, xy;  // second and mixed differences
  };
  const Case cases[] = {
      {"parabola along x", [](auto x, auto) { return 0.625 * (x - 20.0) * (x - 20.0); }, 1.25, 0.0, 0.0},
      {"parabola along y", [](auto, auto y) { return 0.625 * (y - 20.0) * (y - 20.0); }, 0.0, 1.25, 0.0},
      {"saddle", [](auto x, auto y) { return 120.0 + 0.25 * (x - 20.0) * (y - 20.0); }, 0.0, 0.0, 0.25},
  };
  const double scale = 2.0 * RampGain(50.0) * RampGain(50.0);
  EXPECT_NEAR(scale, 12.38, 0.01);
  for (const Case& c : cases) {
    for (const bool floatMode : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (floatMode ? " float" : " fixed"));
      // The fixed-point path reads the pattern rounded to 8 bits.
      const Seconds s =
          floatMode ? Filter(c.f, true, true) : Filter([&](auto x, auto y) { return std::round(c.f(x, y)); }, false);
      const double tolerance = floatMode ? 1e-3 : 1.5;
      for (std::int64_t y = 14; y <= 26; y += 3) {
        for (std::int64_t x = 14; x <= 26; x += 3) {
          EXPECT_NEAR(At(s.xx, x, y), scale * c.xx, tolerance) << x << "," << y;
          EXPECT_NEAR(At(s.yy, x, y), scale * c.yy, tolerance) << x << "," << y;
          EXPECT_NEAR(At(s.xy, x, y), scale * c.xy, tolerance) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(CrestDericheFilterTest, ConstantImageAndEightBitTwinOfAFloatSource) {
  for (const bool floatMode : {false, true}) {
    const Seconds flat = Filter([](auto, auto) { return 90.0; }, floatMode);
    for (const auto* v : {&flat.xx, &flat.yy, &flat.xy})
      for (double d : *v) EXPECT_NEAR(d, 0.0, floatMode ? 1e-3 : 1.0);
  }
  const Pattern noise = [](auto x, auto y) { return static_cast<double>((x * 37 + y * 91 + x * y * 13) % 256); };
  const Seconds eight = Filter(noise, true);
  const Seconds single = Filter(noise, true, true);
  for (std::size_t i = 0; i < eight.xx.size(); ++i) {
    EXPECT_NEAR(eight.xx[i], single.xx[i], 1e-3 * (1.0 + std::fabs(single.xx[i])));
    EXPECT_FLOAT_EQ(static_cast<float>(eight.yy[i]), static_cast<float>(single.yy[i]));
  }
}

// The strongest 8-bit patterns (a bright line, a bright corner) at the sharpest
// smoothness: the fixed-point outputs stay within -1023..1023 and follow the float ones
// to within the fixed-point rounding.
TEST_F(CrestDericheFilterTest, FixedPointFollowsFloatWithinTheLimits) {
  const Pattern strong = [](auto x, auto y) { return x == 10 || (x > 25 && y > 25) ? 255.0 : 0.0; };
  for (const double smoothness : {0.0, 50.0, 100.0}) {
    SCOPED_TRACE(smoothness);
    const Seconds fixed = Filter(strong, false, false, smoothness);
    const Seconds single = Filter(strong, true, false, smoothness);
    for (const auto& [f, g] :
         {std::pair{&fixed.xx, &single.xx}, std::pair{&fixed.yy, &single.yy}, std::pair{&fixed.xy, &single.xy}}) {
      for (std::size_t i = 0; i < f->size(); ++i) {
        EXPECT_LE(std::fabs((*f)[i]), 1023.0);
        EXPECT_NEAR((*f)[i], (*g)[i], 8.0 + 0.03 * std::fabs((*g)[i])) << i;
      }
    }
  }
}

TEST_F(CrestDericheFilterTest, StageAnswersAndGains) {
  CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, 30.0, 70.0);
  const ZavId source = MakeImage<std::uint8_t>(6, 6, ZAV_8U, [](auto, auto) { return 1; });
  const ZavId out = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 6, 6, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  // Nothing to do is a success for this filter.
  EXPECT_TRUE(filter.Compute(0, out, 0, 0, 0, 0, 0, 0, nullptr, 0));
  EXPECT_TRUE(filter.Compute(source, 0, 0, 0, 0, 0, 0, 0, nullptr, 0));
  EXPECT_TRUE(filter.RunCrestDericheDerivative(source, out, false, 3));
  for (ZavId image : {source, out}) ZavBufferFree(image);
  // XY is the product of the first-derivative gains; XX and YY take the sampled
  // second-derivative kernel in place of a missing formula, so they are not 0.
  EXPECT_DOUBLE_EQ(filter.CrestDericheOutputGain(2, 1),
                   DericheFirstDerivativeGain(30.0) * DericheFirstDerivativeGain(70.0));
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(filter.CrestDericheOutputGain(k, 1), 0.0);
    EXPECT_DOUBLE_EQ(filter.CrestDericheOutputGain(k, 1),
                     filter.CrestDericheAxisGainX(k) * filter.CrestDericheAxisGainY(k));
  }
  EXPECT_EQ(filter.CrestDericheOutputGain(3, 1), 0.0);
  // A sharper filter (lower smoothness) passes more noise.
  EXPECT_GT(DericheSecondDerivativeGain(10.0), DericheSecondDerivativeGain(90.0));
}

}  // namespace
