// The crest Shen filter: its normalisation at hand-worked smoothness values, the
// worked impulse response, and every path against a plain model of its definition
// (XX = S_Y(S_X(I) - I), YY the mirror, XY = D_Y(D_X(I)), scaled).
#include "filters/crest_shen_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "filters/shen_model.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::MakeImage;
using test::ModelImage;
using test::Samples;

using Pattern = std::function<double(std::int64_t, std::int64_t)>;

// The scalar passes; the 128-bit road has its own tests (crest_band_dispatch_test).
class CrestShenFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    // Level 0 keeps Compute on the scalar passes, whose rounding the fixed-point model below
    // reproduces bit for bit.
    zav_test::ForceVectorLevel(0);
  }
  void TearDown() override { zav_test::ResetPlatform(); }
};

TEST_F(CrestShenFilterTest, ScalarFactorsAtWorkedSmoothness) {
  struct Case {
    double smoothnessX, smoothnessY;
    int output;
    std::int64_t multiplier;
    int shift;
  };
  // At 50/50 both poles are 0.5, so the multiplier is (1/0.5 + 1) * 2^15 = 98304 with shift 15 + 6
  // = 21; output 2 carries a further 0.25/0.5 and halves it to 49152. At 0/0 the pole is 17/128
  // and the power drops to 2^14: 16384 * 128/17 + 16384 = 139745.88, truncated to 139745, with
  // shift 20.
  const Case cases[] = {
      {50.0, 50.0, 0, 98304, 21},
      {50.0, 50.0, 1, 98304, 21},
      {50.0, 50.0, 2, 49152, 21},
      {0.0, 0.0, 0, 139745, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smoothnessX << " output " << c.output);
    CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, c.smoothnessX, c.smoothnessY);
    filter.UpdateCrestShenPoles();
    const CrestShenFactors f = CrestShenScalarFactors(filter.poles.bX, filter.poles.bY, filter.poles.bmax, c.output);
    EXPECT_EQ(f.multiplier, c.multiplier);
    EXPECT_EQ(f.shift, c.shift);
  }
  // Poles are trunc(128 b) / 128 exactly: 64/128 at 50, 17/128 at 0, 115/128 at 100.
  for (const auto& [s, a] : {std::pair{50.0, 64}, std::pair{0.0, 17}, std::pair{100.0, 115}, std::pair{10.0, 23}}) {
    CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, s, -1.0);
    filter.UpdateCrestShenPoles();
    EXPECT_EQ(filter.aX, a);
    // Dividing a small integer by 128 is exact in single precision, so plain equality is the right
    // check.
    EXPECT_EQ(filter.poles.bX, static_cast<float>(a) / 128.0f);
  }
}

// The three second derivatives of an 8-bit source through the crest stage.
struct Seconds {
  std::vector<double> xx, yy, xy;
};

// Runs one full Compute on a fresh filter and returns the three outputs widened to double. The
// widening is exact for both output types, so callers can compare with ==. The source type is
// chosen apart from floatMode, which lets an 8-bit source feed the float passes. All buffers made
// here are freed here.
Seconds Filter(std::int64_t width, std::int64_t height, const Pattern& f, double sx, double sy, bool floatMode,
               bool floatSource = false) {
  CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(sx, sy, 1.0);
  const ZavId source =
      floatSource ? MakeImage<float>(width, height, ZAV_32F, f) : MakeImage<std::uint8_t>(width, height, ZAV_8U, f);
  const std::int64_t type = floatMode ? ZAV_32F : ZAV_16S;
  ZavId out[3];
  for (ZavId& image : out) image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, type, ZAV_ATTR_PROC, nullptr);
  // A non-fatal check, so the buffers below are still freed when Compute fails.
  EXPECT_TRUE(filter.Compute(source, out[0], out[1], out[2], 0, 0, 0, 0, nullptr, 0));
  Seconds s;
  std::vector<double>* dst[3] = {&s.xx, &s.yy, &s.xy};
  for (int k = 0; k < 3; ++k) *dst[k] = floatMode ? test::Pixels<float>(out[k]) : test::Pixels<std::int16_t>(out[k]);
  for (ZavId image : out) ZavBufferFree(image);
  ZavBufferFree(source);
  return s;
}

TEST_F(CrestShenFilterTest, ImpulseResponseAtSmoothness50) {
  const Seconds s = Filter(
      5, 5, [](auto x, auto y) { return x == 2 && y == 2 ? 255.0 : 0.0; }, 50.0, 50.0, false);
  // The tails are not mirror images (45, 90 on the left of the centre row, 99, 66 on the right),
  // so these numbers cannot be rebuilt from one half by symmetry.
  const std::vector<double> xx = {11, 23, -86, 25, 16,   23, 45, -173, 49, 33,   45, 90, -345,
                                  99, 66, 25,  49, -188, 54, 36, 16,   33, -125, 36, 24};
  // Opposite quadrants differ by one unit because the final shift rounds toward minus infinity:
  // the ideal value next to the centre is 255 * 3 * 0.25 * 0.25 = 47.8, which becomes 47 where it
  // is positive and -48 where it is negative.
  const std::vector<double> xy = {11, 23, 0,   -24, -12, 23, 47, 0,   -48, -24, 0,  0, 0,
                                  0,  0,  -24, -48, 0,   47, 23, -12, -24, 0,   23, 11};
  EXPECT_EQ(s.xx, xx);
  EXPECT_EQ(s.xy, xy);
  std::vector<double> transposed(25);
  // Image, impulse and smoothness are the same on both axes, so YY must be XX with rows and
  // columns exchanged.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      transposed[static_cast<std::size_t>(y * 5 + x)] = xx[static_cast<std::size_t>(x * 5 + y)];
  EXPECT_EQ(s.yy, transposed);
}

// Factors from their definition, with the widened single-precision poles.
struct ModelFactors {
  double multiplier;
  int shift;
};

// Finds the largest power of two p = 2^level that keeps the scaled accumulator under 2^30, then
// folds the gain into an integer multiplier. Multiplier over 2^shift comes to (1/b + 1) * f / 64,
// so level affects precision and headroom but not the gain. With both poles 0.5 and output 0: r =
// 1/3, bound = 10922.3, v = 32769, level = 15, and the result is {98304, 21}.
ModelFactors ModelScalarFactors(double bx, double by, int output) {
  const double b = std::max(bx, by);
  // The quotient is formed in single precision and only then widened; a double quotient could move
  // v across a power of two and change the level.
  const double r = static_cast<float>(static_cast<float>(b) / static_cast<float>(b + 1.0));
  const double bound = output == 2
                           ? b * 65534.0 * 0.25
                           : std::max(b * 32767.0 / (b + 1.0), (output == 0 ? (1.0 - by) * bx : (1.0 - bx) * b) *
                                                                   65534.0 / ((b + 1.0) * (b + 1.0)));
  const double v = std::floor(r * 1073741823.0 / bound);
  const int level = static_cast<int>(std::floor(std::log2(v)));
  const double p = std::ldexp(1.0, level);
  const double f = output == 2 ? 0.25 / b : 1.0;
  // Truncation, not rounding: 139745.88 has to give 139745.
  return {std::trunc((p / b + p) * f), level + 6};
}

// Pixel-wise a - b. With single set, each difference is rounded to float, as a pass that stores
// floats would leave it; the integer levels of the fixed-point model need no rounding.
ModelImage Subtract(const ModelImage& a, const ModelImage& b, bool single) {
  ModelImage out = a;
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = a.pixels[i] - b.pixels[i];
    if (single) out.pixels[i] = static_cast<float>(out.pixels[i]);
  }
  return out;
}

// Models the integer path. The order of the passes matters because each one rounds: XX smooths
// rows first and YY columns first. The first smoothing runs with factor 1 and shift 0, and the
// whole gain is applied in the second pass.
Seconds FixedModel(const ModelImage& in, double sx, double sy) {
  const int ax = static_cast<int>(test::ModelShenPole(sx, 1.0) * 128.0);
  const int ay = static_cast<int>(test::ModelShenPole(sy, 1.0) * 128.0);
  const double bx = ax / 128.0;
  const double by = ay / 128.0;
  ModelImage j = in;
  // Seven extra bits for the smoothing passes: 255 * 128 = 32640 still fits a signed 16-bit value.
  // Together with the 1/64 in the factors this gives XX a gain of 2/b + 2, or 6 at a pole of 0.5.
  for (double& v : j.pixels) v *= 128.0;
  const auto smooth = [](int a, double m, int k) {
    // Captured by value because the returned function outlives these parameters.
    return [=](const Samples& l) { return test::ModelSmoothing(l, a, m, k); };
  };
  const ModelFactors fxx = ModelScalarFactors(bx, by, 0);
  const ModelFactors fyy = ModelScalarFactors(bx, by, 1);
  const ModelFactors fxy = ModelScalarFactors(bx, by, 2);
  Seconds s;
  s.xx = test::ApplyToColumns(Subtract(test::ApplyToRows(j, smooth(ax, 1.0, 0)), j, false),
                              smooth(ay, fxx.multiplier, fxx.shift))
             .pixels;
  s.yy = test::ApplyToRows(Subtract(test::ApplyToColumns(j, smooth(ay, 1.0, 0)), j, false),
                           smooth(ax, fyy.multiplier, fyy.shift))
             .pixels;
  const auto rowDerivative = [ax](const Samples& l) { return test::ModelDerivative(l, ax); };
  const auto columnDerivative = [ay, fxy](const Samples& l) {
    return test::ModelDerivative(l, ay, true, fxy.multiplier, fxy.shift);
  };
  // XY starts from the unscaled samples, not from the image raised by 128, and takes its factor in
  // the column pass.
  s.xy = test::ApplyToColumns(test::ApplyToRows(in, rowDerivative), columnDerivative).pixels;
  return s;
}

// Models the float path, where no prescaling is needed and the gain 2/b + 2 goes straight into the
// second smoothing. The poles are still truncated to 128ths as in the fixed path, so both modes
// filter with the same poles.
Seconds FloatModel(const ModelImage& in, double sx, double sy) {
  const auto bx = static_cast<float>(static_cast<int>(test::ModelShenPole(sx, 1.0) * 128.0) / 128.0);
  const auto by = static_cast<float>(static_cast<int>(test::ModelShenPole(sy, 1.0) * 128.0) / 128.0);
  const double b = std::max(bx, by);
  const auto scale = static_cast<float>(2.0 / b + 2.0);
  const auto smooth = [](float p, float sc) {
    return [=](const Samples& l) { return test::ModelFloatSmoothing(l, p, sc); };
  };
  const auto derivative = [](float p) { return [=](const Samples& l) { return test::ModelFloatDerivative(l, p); }; };
  Seconds s;
  s.xx = test::ApplyToColumns(Subtract(test::ApplyToRows(in, smooth(bx, 1.0f)), in, true), smooth(by, scale)).pixels;
  s.yy = test::ApplyToRows(Subtract(test::ApplyToColumns(in, smooth(by, 1.0f)), in, true), smooth(bx, scale)).pixels;
  // The casts fix where single-precision rounding happens, which exact comparison depends on:
  // 0.25/b is rounded first, the product is taken in double, then rounded again. At a pole of 0.5
  // the result is 0.5 * 6 = 3.
  const auto c = static_cast<float>(static_cast<double>(static_cast<float>(0.25 / b)) * (2.0 / b + 2.0));
  s.xy = test::ApplyToColumns(test::ApplyToRows(in, derivative(bx)), derivative(by)).pixels;
  // Unlike XX and YY, the XY gain is applied after both passes, with the value rounded before and
  // after the multiplication.
  for (double& v : s.xy) v = static_cast<float>(static_cast<float>(v) * c);
  return s;
}

struct PatternCase {
  const char* name;
  std::int64_t width, height;
  Pattern f;
};

// Two of the images are not square, so a swapped width and height or a mixed-up axis shows. The
// ridge varies only along x, the impulse exposes the response itself, and the last pattern varies
// along both axes up to the borders.
const PatternCase kPatterns[] = {
    {"ridge", 13, 9, [](std::int64_t x, std::int64_t) { return std::abs(x - 6) <= 1 ? 40.0 : 200.0; }},
    {"impulse", 9, 9, [](std::int64_t x, std::int64_t y) { return x == 4 && y == 4 ? 255.0 : 0.0; }},
    {"noise", 17, 11,
     [](std::int64_t x, std::int64_t y) { return static_cast<double>((x * 37 + y * 91 + x * y * 13) % 256); }},
};

// Comparison is for equality in both modes, so a change in the order of operations or in a
// rounding step of the passes has to be mirrored in the models.
TEST_F(CrestShenFilterTest, FixedAndFloatPathsMatchTheirDefinition) {
  for (const PatternCase& p : kPatterns) {
    ModelImage in(p.width, p.height);
    for (std::int64_t y = 0; y < p.height; ++y)
      for (std::int64_t x = 0; x < p.width; ++x) in.at(x, y) = p.f(x, y);
    // The equal pairs cover both ends and the middle of the range. The unequal ones test the use
    // of the larger pole: at 10/0 it is the X pole, 23/128 against 17/128.
    for (const auto& [sx, sy] : {std::pair{50.0, 50.0}, std::pair{0.0, 0.0}, std::pair{100.0, 100.0},
                                 std::pair{10.0, 0.0}, std::pair{30.0, 70.0}}) {
      for (const bool floatMode : {false, true}) {
        SCOPED_TRACE(testing::Message() << p.name << " " << sx << "/" << sy << (floatMode ? " float" : " fixed"));
        const Seconds got = Filter(p.width, p.height, p.f, sx, sy, floatMode);
        const Seconds model = floatMode ? FloatModel(in, sx, sy) : FixedModel(in, sx, sy);
        EXPECT_EQ(got.xx, model.xx);
        EXPECT_EQ(got.yy, model.yy);
        EXPECT_EQ(got.xy, model.xy);
      }
    }
  }
}

TEST_F(CrestShenFilterTest, ConstantAndRowConstantImages) {
  for (const bool floatMode : {false, true}) {
    const Seconds flat = Filter(
        11, 8, [](auto, auto) { return 77.0; }, 50.0, 50.0, floatMode);
    for (const auto* v : {&flat.xx, &flat.yy, &flat.xy})
      for (double d : *v) EXPECT_EQ(d, 0.0);
  }
  // Constant along every row: all the response is in YY.
  const Seconds rows = Filter(
      11, 8, [](auto, auto y) { return y % 3 == 0 ? 200.0 : 20.0; }, 50.0, 50.0, false);
  for (std::size_t i = 0; i < rows.xx.size(); ++i) {
    EXPECT_EQ(rows.xx[i], 0.0);
    EXPECT_EQ(rows.xy[i], 0.0);
  }
  // Guards against an all-zero result, which would satisfy the two checks above.
  EXPECT_NE(*std::max_element(rows.yy.begin(), rows.yy.end()), 0.0);
}

// The pattern holds whole numbers from 0 to 255, which are exact in single precision, so both
// sources present the same samples to the float passes.
TEST_F(CrestShenFilterTest, FloatSourceMatchesItsEightBitTwin) {
  const Pattern f = kPatterns[2].f;
  const Seconds eight = Filter(17, 11, f, 40.0, 40.0, true);
  const Seconds single = Filter(17, 11, f, 40.0, 40.0, true, true);
  EXPECT_EQ(eight.xx, single.xx);
  EXPECT_EQ(eight.xy, single.xy);
}

TEST_F(CrestShenFilterTest, StageRefusesMissingInputsAndUnfilterableImages) {
  CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = MakeImage<std::uint8_t>(6, 6, ZAV_8U, [](auto, auto) { return 1; });
  const ZavId out = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 6, 6, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId small = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 6, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  // Id 0 stands for an absent image. A source is required, and so is at least one output.
  EXPECT_FALSE(filter.Compute(0, out, 0, 0, 0, 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(filter.Compute(source, 0, 0, 0, 0, 0, 0, 0, nullptr, 0));
  // A given output smaller than the source is not written past its end.
  EXPECT_FALSE(filter.Compute(source, small, 0, 0, 0, 0, 0, 0, nullptr, 0));
  // Another output index does nothing and succeeds.
  EXPECT_TRUE(filter.RunCrestShenDerivative(source, 0, out, false, 3));
  for (ZavId image : {source, out, small}) ZavBufferFree(image);
}

TEST_F(CrestShenFilterTest, AnalyticGainsAreProductsOfAxisGains) {
  CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, 30.0, 70.0);
  for (int k = 0; k < 3; ++k) {
    // Equality within a few units in the last place, since the product may be formed in a
    // different order.
    EXPECT_DOUBLE_EQ(filter.CrestShenOutputGain(k, 1), filter.CrestShenAxisGainX(k) * filter.CrestShenAxisGainY(k));
    EXPECT_GT(filter.CrestShenOutputGain(k, 0), 0.0);
  }
  EXPECT_EQ(filter.CrestShenOutputGain(3, 1), 0.0);
  EXPECT_EQ(filter.CrestShenOutputGain(3, 0), 0.0);
  // A negative Y smoothness means that Y follows X.
  EXPECT_DOUBLE_EQ(filter.CrestShenOutputGainAt(30.0, -1.0, 0), filter.CrestShenOutputGainAt(30.0, 30.0, 0));
}

}  // namespace
