/*
 * Checks the recursive Shen derivative filter against models built from its definition. A pattern
 * goes both into an image for the filter and into a double-precision model, which differentiates
 * along one axis and then smooths along the other; the two pictures must usually agree exactly.
 * Separate models cover the fixed-point, float and vector roads, because their roundings differ.
 * Other tests cover colour bands, ownership of the filter's own images, refused images, poles and
 * gains, and the process exit when a kernel buffer cannot be had.
 */
#include "filters/contour_shen_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "filters/shen_line_passes.h"
#include "filters/shen_model.h"
#include "filters/shen_poles.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::Inquire;
using test::MakeImage;
using test::ModelImage;
using test::Pixel;
using test::Samples;

using Pattern = std::function<double(std::int64_t, std::int64_t)>;

class ContourShenFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// Holds the pattern unrounded as doubles, so a pattern compared with an 8-bit source has to yield
// whole numbers from 0 to 255.
ModelImage ModelOf(std::int64_t width, std::int64_t height, const Pattern& f) {
  ModelImage m(width, height);
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      m.at(x, y) = f(x, y);
    }
  }
  return m;
}

// The fixed-point derivative from its definition: derivative along the axis,
// then smoothing along the other axis with the wide factors.
ModelImage FixedModel(const ModelImage& in, double smoothness, int direction) {
  const double pole = test::ModelShenPole(smoothness, 1.0);
  const int a = static_cast<int>(pole * 128.0);
  const float b = static_cast<float>(pole);
  // v bounds the power of two from which m is made, so that 255 * a * m stays within 1073741823.
  // For pole 0.5, a is 64, v is 32896, level is 15, m is 65536 and the shift is 20, a net factor
  // of 1/16.
  const double v = std::floor((1073741823.0 / 255.0) / a * static_cast<double>(b));
  const int level = static_cast<int>(std::floor(std::log2(v)));
  const double m = std::trunc(std::ldexp(1.0, level) / static_cast<double>(b));
  const auto derivative = [a](const Samples& line) { return test::ModelDerivative(line, a); };
  const auto smoothing = [a, m, level](const Samples& line) { return test::ModelSmoothing(line, a, m, level + 5); };
  // The inner call runs first, so the derivative is taken and rounded before the smoothing.
  // Swapping the two passes would change the integer results.
  return direction == 0 ? test::ApplyToColumns(test::ApplyToRows(in, derivative), smoothing)
                        : test::ApplyToRows(test::ApplyToColumns(in, derivative), smoothing);
}

ModelImage FloatModel(const ModelImage& in, double smoothness, int direction) {
  const float b = static_cast<float>(test::ModelShenPole(smoothness, 1.0));
  // For b = 0.5 the scale is 8. It is computed in double and then narrowed once, as an exact
  // comparison would show a different rounding in the last bit.
  const float scale = static_cast<float>(4.0 / static_cast<double>(b));
  const auto derivative = [b](const Samples& line) { return test::ModelFloatDerivative(line, b); };
  const auto smoothing = [b, scale](const Samples& line) { return test::ModelFloatSmoothing(line, b, scale); };
  return direction == 0 ? test::ApplyToColumns(test::ApplyToRows(in, derivative), smoothing)
                        : test::ApplyToRows(test::ApplyToColumns(in, derivative), smoothing);
}

// X and Y derivatives of an 8-bit pattern through the gradient stage.
struct Derivatives {
  std::vector<double> x, y;
};

// Runs one pattern through a new filter and returns both pictures row by row, so pixel (x, y) is
// at y * width + x. The type of the output images selects fixed point or float. EXPECT is used
// inside because ASSERT cannot return from a function with a result.
Derivatives Filter(std::int64_t width, std::int64_t height, const Pattern& f, double smoothness, bool floatMode,
                   bool floatSource = false) {
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(smoothness, -1.0, 1.0);
  const ZavId source =
      floatSource ? MakeImage<float>(width, height, ZAV_32F, f) : MakeImage<std::uint8_t>(width, height, ZAV_8U, f);
  const std::int64_t type = floatMode ? ZAV_32F : ZAV_16S;
  const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, type, ZAV_ATTR_PROC, nullptr);
  const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, width, height, type, ZAV_ATTR_PROC, nullptr);
  EXPECT_TRUE(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  Derivatives d;
  d.x = floatMode ? test::Pixels<float>(x) : test::Pixels<std::int16_t>(x);
  d.y = floatMode ? test::Pixels<float>(y) : test::Pixels<std::int16_t>(y);
  for (ZavId image : {source, x, y}) {
    ZavBufferFree(image);
  }
  return d;
}

struct PatternCase {
  const char* name;
  std::int64_t width, height;
  Pattern f;
};

// Each picture has a side under 16, so the fixed-point runs take the scalar road that FixedModel
// describes; a larger entry would need VectorModel on a processor with vector support. Other tests
// fetch the noise pattern as kPatterns[3], so the order matters.
const PatternCase kPatterns[] = {
    {"ramp", 12, 7, [](std::int64_t x, std::int64_t) { return static_cast<double>(x); }},
    {"vertical step", 10, 6, [](std::int64_t x, std::int64_t) { return x >= 5 ? 255.0 : 0.0; }},
    {"impulse", 9, 9, [](std::int64_t x, std::int64_t y) { return x == 4 && y == 4 ? 255.0 : 0.0; }},
    {"noise", 17, 11,
     [](std::int64_t x, std::int64_t y) { return static_cast<double>((x * 37 + y * 91 + x * y * 13) % 256); }},
};

TEST_F(ContourShenFilterTest, BothPathsMatchTheirDefinitionOnEveryPattern) {
  for (const PatternCase& p : kPatterns) {
    const ModelImage in = ModelOf(p.width, p.height, p.f);
    for (double smoothness : {0.0, 25.0, 50.0, 60.0, 100.0}) {
      for (const bool floatMode : {false, true}) {
        const Derivatives d = Filter(p.width, p.height, p.f, smoothness, floatMode);
        for (int direction = 0; direction < 2; ++direction) {
          const ModelImage model =
              floatMode ? FloatModel(in, smoothness, direction) : FixedModel(in, smoothness, direction);
          EXPECT_EQ(direction == 0 ? d.x : d.y, model.pixels)
              << p.name << " smoothness " << smoothness << (floatMode ? " float" : " fixed") << " direction "
              << direction;
        }
      }
    }
  }
}

// The vector road from its definition: the X derivative smooths its columns
// with the narrow factors (a = 64: the mean rounded down, output (z + 8) >> 4);
// the Y derivative negates its column derivative and smooths the rows with the
// negated wide factors (a = 64: the output -((z + 8) >> 4)).
ModelImage VectorModel(const ModelImage& in, double smoothness, int direction) {
  const double pole = test::ModelShenPole(smoothness, 1.0);
  const int a = static_cast<int>(pole * 128.0);
  const float b = static_cast<float>(pole);
  // Returns the multiplier and its shift. The narrow bound 32767 * b keeps the multiplier within
  // 16 signed bits: b = 0.5 gives level 13, hence 16384 with shift 18, the same net 1/16 as the
  // wide 65536 with shift 20.
  const auto factors = [b](double bound) {
    const int level = static_cast<int>(std::floor(std::log2(std::floor(bound))));
    return std::make_pair(std::trunc(std::ldexp(1.0, level) / static_cast<double>(b)), level + 5);
  };
  const auto derivative = [a](const Samples& line) { return test::ModelDerivative(line, a); };
  // Special case for a = 64, where each recursion step is a plain mean of two values. The rounding
  // term decides odd sums: 0 and 5 give 2 with rounding 0 and 3 with rounding 1.
  const auto halves = [](const Samples& x, double rounding, double sign) {
    Samples y(x.size()), out(x.size());
    y[0] = x[0];
    for (std::size_t i = 1; i < x.size(); ++i) {
      y[i] = std::floor((y[i - 1] + x[i] + rounding) / 2);
    }
    double z = y.back();
    for (std::size_t i = x.size(); i-- > 0;) {
      // The backward pass starts from the last forward value, so the final sample is used as it
      // stands and averaging begins one sample before it.
      z = i + 1 == x.size() ? z : std::floor((z + y[i] + rounding) / 2);
      // The sign is applied after rounding, which matters at ties: z = 8 gives 1, but the negated
      // z = -8 gives 0 and stays 0 when the sign is turned back.
      out[i] = sign * std::floor((z + 8) / 16);
    }
    return out;
  };
  if (direction == 0) {
    const auto narrow = factors(32767.0 * static_cast<double>(b));
    const double m = narrow.first;
    const int k = narrow.second;
    const auto smoothing = [&](const Samples& line) {
      return a == 64 ? halves(line, 0.0, 1.0) : test::ModelSmoothing(line, a, m, k);
    };
    return test::ApplyToColumns(test::ApplyToRows(in, derivative), smoothing);
  }
  const auto wide = factors((1073741823.0 / 255.0) / a * static_cast<double>(b));
  const double m = wide.first;
  const int k = wide.second;
  const auto negated = [&](const Samples& line) {
    Samples out = derivative(line);
    for (double& v : out) v = -v;
    return out;
  };
  const auto smoothing = [&](const Samples& line) {
    // The columns were already negated, so the negative factor restores the sign. What remains is
    // that the floors act on the mirrored value and so round the other way.
    return a == 64 ? halves(line, 1.0, -1.0) : test::ModelSmoothing(line, a, -m, k);
  };
  return test::ApplyToRows(test::ApplyToColumns(in, negated), smoothing);
}

TEST_F(ContourShenFilterTest, EachProcessorLevelAndSizeTakesItsRoad) {
  // 256-bit from 32 x 32, 128-bit from 16 x 16, scalar below; the vector roads
  // differ from the scalar one only by their stated roundings.
  struct Case {
    std::int64_t width, height;
    int level;
    bool vector;
  };
  // The shorter side decides: 31 x 50 still has 16 or more both ways and stays on a vector road,
  // while 15 x 50 and 40 x 15 drop to the scalar one.
  const Case cases[] = {{40, 40, 2, true},  {32, 32, 2, true}, {31, 50, 2, true},  {40, 40, 1, true},
                        {20, 20, 1, true},  {16, 16, 1, true}, {15, 50, 2, false}, {40, 15, 2, false},
                        {40, 40, 0, false}, {6, 6, 2, false}};
  const Pattern f = kPatterns[3].f;
  for (const Case& c : cases) {
    zav_test::ForceVectorLevel(c.level);
    // A level the processor lacks is skipped without a failure, so on such a machine those rows of
    // the table check nothing. The fixture's reset clears the forced level afterwards.
    if ((c.level == 2 && !zav_test::ProcessorHasAvx2()) || (c.level == 1 && !zav_test::ProcessorHasSse41())) {
      continue;
    }
    const ModelImage in = ModelOf(c.width, c.height, f);
    for (double smoothness : {0.0, 50.0, 75.0}) {
      const Derivatives d = Filter(c.width, c.height, f, smoothness, false);
      for (int direction = 0; direction < 2; ++direction) {
        const ModelImage model =
            c.vector ? VectorModel(in, smoothness, direction) : FixedModel(in, smoothness, direction);
        EXPECT_EQ(direction == 0 ? d.x : d.y, model.pixels)
            << c.width << " x " << c.height << " at level " << c.level << " smoothness " << smoothness << " direction "
            << direction;
        if (smoothness == 50.0) {
          // The roads are told apart by the pictures themselves.
          EXPECT_NE(VectorModel(in, smoothness, direction).pixels, FixedModel(in, smoothness, direction).pixels);
        }
      }
    }
  }
}

TEST_F(ContourShenFilterTest, RampDerivativeIsSixteenInsideAndEightAtTheEnds) {
  const Pattern ramp = [](std::int64_t x, std::int64_t) { return static_cast<double>(x); };
  for (const bool floatMode : {false, true}) {
    const Derivatives d = Filter(40, 5, ramp, 50.0, floatMode);
    for (std::int64_t y = 0; y < 5; ++y) {
      EXPECT_NEAR(d.x[y * 40 + 0], 8.0, floatMode ? 1e-3 : 0.0);
      EXPECT_NEAR(d.x[y * 40 + 39], 8.0, floatMode ? 1e-3 : 0.0);
      // Unquantised, the border's influence decays as b^distance = 2^-distance.
      for (std::int64_t x = 8; x < 32; ++x) {
        // The allowance shrinks with the distance to the nearer end: at x = 8 it is 8 / 256 =
        // 0.03125, and at x = 20 the nearer end is 19 away, leaving 8 / 2^19.
        const double decay = 8.0 * std::ldexp(1.0, -static_cast<int>(std::min(x, 39 - x)));
        EXPECT_NEAR(d.x[y * 40 + x], 16.0, floatMode ? decay + 1e-4 : 0.0) << x;
      }
    }
    for (double v : d.y) {
      EXPECT_EQ(v, 0.0) << "a ramp along X has no Y derivative";
    }
  }
}

TEST_F(ContourShenFilterTest, StepAndImpulseHaveTheExpectedShape) {
  // A rising step: positive X derivative peaking at the edge, symmetric about it.
  const Pattern step = [](std::int64_t x, std::int64_t) { return x >= 8 ? 200.0 : 0.0; };
  const Derivatives s = Filter(16, 5, step, 50.0, true);
  for (std::int64_t x = 0; x < 16; ++x) {
    EXPECT_GT(s.x[2 * 16 + x], 0.0);
    if (x < 7) {
      EXPECT_LT(s.x[2 * 16 + x], s.x[2 * 16 + x + 1]);
    }
    // The step lies between columns 7 and 8 of 16, so x and 15 - x are mirror images and the two
    // peak values sit side by side.
    EXPECT_NEAR(s.x[2 * 16 + x], s.x[2 * 16 + 15 - x], 1e-2) << x;
  }
  // An impulse: positive before it, negative after it, odd about it.
  const Pattern impulse = [](std::int64_t x, std::int64_t y) { return x == 6 && y == 6 ? 255.0 : 0.0; };
  const Derivatives i = Filter(13, 13, impulse, 50.0, true);
  EXPECT_EQ(i.x[6 * 13 + 6], 0.0);
  // The impulse is in the exact middle of 13 x 13, so k = 6 reaches the outermost pixels on both
  // sides and the borders take part in the comparison.
  for (std::int64_t k = 1; k <= 6; ++k) {
    EXPECT_GT(i.x[6 * 13 + 6 - k], 0.0);
    EXPECT_NEAR(i.x[6 * 13 + 6 + k], -i.x[6 * 13 + 6 - k], 1e-3);
    EXPECT_GT(i.y[(6 - k) * 13 + 6], 0.0);
    EXPECT_NEAR(i.y[(6 + k) * 13 + 6], -i.y[(6 - k) * 13 + 6], 1e-3);
  }
}

TEST_F(ContourShenFilterTest, FloatSourceGivesTheSameAsItsEightBitTwin) {
  const PatternCase& p = kPatterns[3];
  // The noise values are whole numbers from 0 to 255, which both source types hold exactly, so the
  // results can be compared without a tolerance.
  const Derivatives eight = Filter(p.width, p.height, p.f, 40.0, true, false);
  const Derivatives floats = Filter(p.width, p.height, p.f, 40.0, true, true);
  EXPECT_EQ(eight.x, floats.x);
  EXPECT_EQ(eight.y, floats.y);
}

TEST_F(ContourShenFilterTest, ColourSourceIsFilteredBandByBand) {
  const ZavId colour = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 9, 7, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  std::vector<ZavId> bands;
  for (int band = 0; band < 3; ++band) {
    const ZavId view = ZavBufferChildColor(colour, band, nullptr);
    // Rows are stepped by the buffer's pitch rather than by 9, because a row may take more room
    // than its visible pixels.
    const std::int64_t pitch = Inquire(view, ZAV_BUFFER_PITCH);
    for (std::int64_t y = 0; y < 7; ++y) {
      for (std::int64_t x = 0; x < 9; ++x) {
        // The slope along x is 3, 4 or 5 depending on the band, so a mixed-up band would show. The
        // largest value is 8 * 5 + 6 * 11 = 106, so the modulo never wraps.
        const auto value = static_cast<std::uint8_t>((x * (band + 3) + y * 11) % 256);
        test::Host<std::uint8_t>(view)[y * pitch + x] = value;
      }
    }
    bands.push_back(view);
  }
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId x = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 9, 7, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  ASSERT_TRUE(filter.Compute(colour, x, 0, 0, 0, nullptr, 0));
  for (int band = 0; band < 3; ++band) {
    ContourShenFilter single(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    const ZavId expected = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 9, 7, ZAV_16S, ZAV_ATTR_PROC, nullptr);
    ASSERT_TRUE(single.Compute(bands[band], expected, 0, 0, 0, nullptr, 0));
    const ZavId got = ZavBufferChildColor(x, band, nullptr);
    EXPECT_EQ(test::Pixels<std::int16_t>(got), test::Pixels<std::int16_t>(expected)) << band;
    ZavBufferFree(got);
    ZavBufferFree(expected);
  }
  for (ZavId view : bands) {
    ZavBufferFree(view);
  }
  ZavBufferFree(x);
  ZavBufferFree(colour);
}

TEST_F(ContourShenFilterTest, OwnDerivativeImagesArePaddedWhenAskedAndFreedWithTheirParent) {
  struct Case {
    std::int64_t width;
    std::int64_t parentWidth;
  };
  // The padded width is the next multiple of 16: 100 becomes 112, while 96 is one already and
  // needs no larger parent.
  for (const Case c : {Case{100, 112}, Case{96, 96}}) {
    const ZavId source = MakeImage<std::uint8_t>(c.width, 4, ZAV_8U, [](auto x, auto) { return x; });
    const std::int64_t live = zav_test::LiveBufferCount();
    {
      ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
      // Keeps the filter's own derivative images after Compute so that they can be inspected. They
      // are then freed when the filter leaves the inner scope, just before the live count is
      // compared.
      filter.releaseTemporaries = 0;
      const ZavId magnitude = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, c.width, 4, ZAV_16S, ZAV_ATTR_PROC, nullptr);
      ASSERT_TRUE(filter.Compute(source, 0, 0, magnitude, 0, nullptr, 1));
      const ZavId parent = Inquire(filter.derivativeX, ZAV_BUFFER_PARENT);
      EXPECT_EQ(Inquire(filter.derivativeX, ZAV_BUFFER_SIZE_X), c.width);
      EXPECT_EQ(Inquire(parent, ZAV_BUFFER_SIZE_X), c.parentWidth);
      // An image without a larger parent names itself as its parent, so equality here means that
      // no padding was added.
      EXPECT_EQ(parent == filter.derivativeX, c.width == c.parentWidth);
      ZavBufferFree(magnitude);
    }
    EXPECT_EQ(zav_test::LiveBufferCount(), live) << "children and padded parents freed";
    ZavBufferFree(source);
  }
}

TEST_F(ContourShenFilterTest, GivenImagesAreFilledInPlaceAndAFloatOneSwitchesTheStage) {
  const ZavId source = MakeImage<std::uint8_t>(12, 9, ZAV_8U, [](auto x, auto y) { return (x * y) % 200; });
  const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 12, 9, ZAV_32F, ZAV_ATTR_PROC, nullptr);
  const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 12, 9, ZAV_32F, ZAV_ATTR_PROC, nullptr);
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const std::int64_t allocations = zav_test::BufferAllocationCount();
  ASSERT_TRUE(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  EXPECT_EQ(zav_test::BufferAllocationCount(), allocations) << "no buffer made for given outputs";

  // Only X given, and as float: the own Y image made for the magnitude is float too.
  filter.releaseTemporaries = 0;
  // The magnitude is 16-bit, so the float type of the filter's own Y image can only come from the
  // X image that was given.
  const ZavId magnitude = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 12, 9, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  ASSERT_TRUE(filter.Compute(source, x, 0, magnitude, 0, nullptr, 0));
  EXPECT_EQ(filter.floatDerivatives, 1);
  EXPECT_EQ(Inquire(filter.derivativeY, ZAV_BUFFER_TYPE), ZAV_32F);
  EXPECT_EQ(test::Pixels<float>(filter.derivativeY), test::Pixels<float>(y));
  // With releaseTemporaries at 0 the Y image is still held at this point, so it is released
  // explicitly.
  filter.ReleaseContourTemporaries();
  for (ZavId image : {source, x, y, magnitude}) {
    ZavBufferFree(image);
  }
}

TEST_F(ContourShenFilterTest, UnusableImagesAnswerFailureInsteadOfOverrunning) {
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = MakeImage<std::uint8_t>(20, 20, ZAV_8U, [](auto x, auto) { return x; });
  const ZavId small = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 19, 20, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId wrongType = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 20, 20, ZAV_32S, ZAV_ATTR_PROC, nullptr);
  const ZavId floatOut = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 20, 20, ZAV_32F, ZAV_ATTR_PROC, nullptr);
  EXPECT_FALSE(filter.Compute(source, small, 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(filter.Compute(source, wrongType, 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(filter.RunShenDerivative(source, floatOut, false, 0)) << "fixed point needs a 16-bit destination";
  // A missing source is a failure for this single pass, whereas Compute further down answers true
  // for it, as it then has no work to do.
  EXPECT_FALSE(filter.RunShenDerivative(0, floatOut, true, 0));
  EXPECT_TRUE(filter.RunShenDerivative(source, floatOut, true, 0));
  // Another direction writes nothing and answers true.
  ZavBufferClear(floatOut, 7.0);
  EXPECT_TRUE(filter.RunShenDerivative(source, floatOut, true, 2));
  EXPECT_EQ(Pixel<float>(floatOut, 5, 5), 7.0);
  EXPECT_TRUE(filter.Compute(0, floatOut, 0, 0, 0, nullptr, 0)) << "no source: nothing to do";
  EXPECT_TRUE(filter.Compute(source, 0, 0, 0, 0, nullptr, 0)) << "no output: nothing to do";
  for (ZavId image : {source, small, wrongType, floatOut}) {
    ZavBufferFree(image);
  }
}

TEST_F(ContourShenFilterTest, PolesFollowSmoothnessAndScaleButGainsStayAtScaleOne) {
  ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  EXPECT_EQ(filter.Kind(), 3);
  EXPECT_TRUE(filter.ClassAnswer());
  filter.SetSmoothness(50.0, -1.0, 2.0);
  filter.UpdateShenPoles();
  // At scale 2 the pole 0.5 is raised to the power 1/2, giving 0.7071; times 128 that is 90.5,
  // truncated to 90.
  EXPECT_EQ(filter.poles.bX, static_cast<float>(0.7071067811865476));
  EXPECT_EQ(filter.poles.aX, 90);
  // Still the gains of pole 0.5 in spite of scale 2: 1/6 for the derivative and 5/27 for the
  // smoothing. The latter is the sum of squares of (1/3) 2^-|n|, that is 1/9 * 5/3.
  EXPECT_EQ(filter.ShenOutputGain(0, 1), 0.16666666666666666 * 0.18518518518518517);

  filter.SetSmoothness(0.0, 100.0, 1.0);
  filter.UpdateShenPoles();
  // The maxima come from the larger of the two poles, here that of Y: 0.9 * 128 = 115.2, truncated
  // to 115.
  EXPECT_EQ(filter.poles.bmax, 0.9f);
  EXPECT_EQ(filter.poles.amax, 115);
  EXPECT_EQ(filter.ShenOutputGain(0, 1), ShenFirstDerivativeGain(0.0, 1.0) * ShenSmoothingGain(100.0, 1.0));
  EXPECT_EQ(filter.ShenOutputGain(1, 1), ShenSmoothingGain(0.0, 1.0) * ShenFirstDerivativeGain(100.0, 1.0));
  EXPECT_EQ(filter.ShenAxisGainX(0), ShenFirstDerivativeGain(0.0, 1.0));
  EXPECT_EQ(filter.ShenAxisGainX(1), ShenSmoothingGain(0.0, 1.0));
  EXPECT_EQ(filter.ShenAxisGainY(0), ShenSmoothingGain(100.0, 1.0));
  EXPECT_EQ(filter.ShenAxisGainY(1), ShenFirstDerivativeGain(100.0, 1.0));
  for (std::int64_t output : {2, 5}) {
    EXPECT_EQ(filter.ShenOutputGain(output, 1), 0.0);
    EXPECT_EQ(filter.ShenOutputGain(output, 0), 0.0);
    EXPECT_EQ(filter.ShenOutputGainAt(50.0, 50.0, output), 0.0);
    EXPECT_EQ(filter.ShenAxisGainX(output), 0.0);
    EXPECT_EQ(filter.ShenAxisGainY(output), 0.0);
  }
  // Y follows X for -1 and for NaN, but -2 is passed on unchanged to the gain function.
  EXPECT_EQ(filter.ShenOutputGainAt(40.0, -1.0, 0), filter.ShenOutputGainAt(40.0, 40.0, 0));
  EXPECT_EQ(filter.ShenOutputGainAt(40.0, std::nan(""), 1), filter.ShenOutputGainAt(40.0, 40.0, 1));
  EXPECT_EQ(filter.ShenOutputGainAt(40.0, -2.0, 0), ShenContourOutputGain(40.0, -2.0, 0));
}

// Without a kernel buffer there is nothing to measure: the process stops
// through the fatal memory routine with its buffer text.
TEST(ContourShenFilterDeathTest, AKernelBufferThatCannotBeObtainedStopsTheProcess) {
  // In this style the child process runs the test program afresh instead of carrying on from a
  // fork, so the statement below has to set up its own state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The failure is armed after the filter exists, so it is the kernel buffer of ShenOutputGain
  // that fails. The second argument 0 asks for the gain to be measured on a kernel image. Standard
  // input is pointed at /dev/null so that a read from it ends at once instead of waiting. The exit
  // code must be 1 and the text must appear on standard error.
  EXPECT_EXIT(
      {
        std::freopen("/dev/null", "r", stdin);
        zav_test::ResetPlatform();
        ContourShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
        zav_test::FailBufferAllocations(0);
        filter.ShenOutputGain(0, 0);
      },
      ::testing::ExitedWithCode(1), "buffer memory");
}

}  // namespace
