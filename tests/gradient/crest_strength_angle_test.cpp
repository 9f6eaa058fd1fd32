// Crest strength and angle: the per-pixel kernels at hand-worked values, the
// saturation of large second derivatives, and the crest stage of the plain
// operator on given second-derivative images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gradient/crest_derivative_operator.h"
#include "gradient/crest_strength_angle.h"
#include "image_helpers.h"
#include "platform/core/zav_core.h"
#include "platform/testing/zav_test_control.h"

namespace {

struct Pixel16 {
  std::int16_t xx, yy, xy;
};

struct Out16 {
  std::int16_t strength;
  std::uint8_t angle;
};

Out16 Run16(Pixel16 in, std::uint32_t magnitudeType) {
  Out16 out{};
  const CrestPlanes16 planes{&in.xx, &in.yy, &in.xy, 1, 1, 1};
  CrestStrengthAngle16(planes, &out.strength, 1, &out.angle, 1, 1, 1, kCrestStrengthAndAngle, magnitudeType);
  return out;
}

struct OutFloat {
  float strength;
  float angle;
};

OutFloat RunFloat(float xx, float yy, float xy, std::uint32_t magnitudeType) {
  OutFloat out{};
  const CrestPlanesFloat planes{&xx, &yy, &xy, 1, 1, 1};
  CrestStrengthAngleFloat(planes, &out.strength, 1, &out.angle, 1, 1, 1, kCrestStrengthAndAngle, magnitudeType);
  return out;
}

TEST(CrestStrengthAngle16, HandWorkedPixels) {
  struct Case {
    Pixel16 in;
    std::int16_t norm;
    std::int16_t squareNorm;
    std::uint8_t angle;
  };
  const Case cases[] = {
      // The root is lost below the table's resolution; an arctangent of 0 maps to 128.
      {{10, 0, 0}, 160, 0, 128},
      // L = -32000 is kept as its 16-bit pattern; the square norm is -(L*L >> 15).
      {{-1000, -1000, 0}, -32000, -31250, 128},
      // A zero trace takes the negative root: L = -12800, t = 3 pi / 4.
      {{0, 0, 400}, -12800, -5000, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.xx << " " << c.in.yy << " " << c.in.xy);
    const Out16 norm = Run16(c.in, 0);
    const Out16 square = Run16(c.in, 1);
    EXPECT_EQ(norm.strength, c.norm);
    EXPECT_EQ(square.strength, c.squareNorm);
    EXPECT_EQ(norm.angle, c.angle);
    EXPECT_EQ(square.angle, c.angle);
  }
}

// A ridge along a direction: the eigenvector of the larger eigenvalue is the
// crest normal. Against a double-precision eigen-decomposition.
TEST(CrestStrengthAngle16, NormalOfAnOrientedCrestMatchesEigenvectorModel) {
  for (int degrees = 0; degrees < 180; degrees += 5) {
    SCOPED_TRACE(degrees);
    const double phi = degrees * M_PI / 180.0;
    // Hessian of a valley: curvature 600 across the normal n = (cos phi, -sin phi)
    // in image rows (y down), 0 along the line.
    const double nx = std::cos(phi);
    const double ny = -std::sin(phi);
    const auto xx = static_cast<std::int16_t>(std::lround(600.0 * nx * nx));
    const auto yy = static_cast<std::int16_t>(std::lround(600.0 * ny * ny));
    const auto xy = static_cast<std::int16_t>(std::lround(600.0 * nx * ny));
    const Out16 out = Run16({xx, yy, xy}, 0);
    EXPECT_NEAR(out.strength, 32.0 * 600.0, 32.0 * 4.0);
    // Orientation modulo a half turn, in 8-bit units, 64 towards the row above.
    const double expected = std::fmod(degrees * 128.0 / 180.0, 128.0);
    double delta = std::fabs(out.angle - expected);
    delta = std::min(delta, 128.0 - delta);
    EXPECT_LE(delta, 1.5);
  }
}

// Second derivatives beyond the table's reach are saturated to -1023..1023 first,
// so the square-root index never passes its table.
TEST(CrestStrengthAngle16, SaturatesLargeSecondDerivatives) {
  const Out16 big = Run16({30000, -30000, 30000}, 0);
  const Out16 limit = Run16({1023, -1023, 1023}, 0);
  EXPECT_EQ(big.strength, limit.strength);
  EXPECT_EQ(big.angle, limit.angle);
  const Out16 low = Run16({-32768, -32768, -32768}, 0);
  const Out16 lowLimit = Run16({-1023, -1023, -1023}, 0);
  EXPECT_EQ(low.strength, lowLimit.strength);
}

TEST(CrestStrengthAngleFloat, HandWorkedPixel) {
  const OutFloat norm = RunFloat(10.0f, 0.0f, 0.0f, 0);
  const OutFloat square = RunFloat(10.0f, 0.0f, 0.0f, 1);
  EXPECT_EQ(norm.strength, 320.0f);
  EXPECT_EQ(square.strength, 3.125f);
  // The float kernel maps an arctangent of 0 to 0, not to 128.
  EXPECT_EQ(norm.angle, 0.0f);
  // A valley along the diagonal keeps its fractional angle.
  const OutFloat diagonal = RunFloat(-5.0f, -5.0f, 5.0f, 0);
  EXPECT_EQ(diagonal.strength, -320.0f);
  EXPECT_FLOAT_EQ(diagonal.angle, 32.0f);
}

TEST(SecondDerivativeTraceFloat, TraceAndItsAngle) {
  const float xx[2] = {3.0f, -1.0f};
  const float yy[2] = {4.0f, -1.0f};
  float trace[2] = {};
  float angle[2] = {};
  const CrestPlanesFloat planes{xx, yy, nullptr, 2, 2, 0};
  SecondDerivativeTraceFloat(planes, trace, 2, angle, 2, 2, 1, kCrestTraceAndAngle);
  EXPECT_EQ(trace[0], 7.0f);
  EXPECT_EQ(trace[1], -2.0f);
  EXPECT_FLOAT_EQ(angle[0], static_cast<float>(std::atan2(4.0f, 3.0f) * kCrestAngleUnitsPerRadian));
  // A negative arctangent is moved into 0..256.
  EXPECT_FLOAT_EQ(angle[1], 160.0f);
}

class CrestOperatorTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const ZavId image : images_) ZavBufferFree(image);
  }
  template <typename T, typename F>
  ZavId Image(std::int64_t w, std::int64_t h, std::int64_t type, F f) {
    const ZavId image = test::MakeImage<T>(w, h, type, f);
    images_.push_back(image);
    return image;
  }
  std::vector<ZavId> images_;
};

TEST_F(CrestOperatorTest, PlainOperatorOnGivenSecondDerivatives) {
  CrestDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId xx = Image<std::int16_t>(4, 3, ZAV_16S, [](auto x, auto) { return 10 * x; });
  const ZavId yy = Image<std::int16_t>(4, 3, ZAV_16S, [](auto, auto y) { return -y; });
  const ZavId xy = Image<std::int16_t>(4, 3, ZAV_16S, [](auto, auto) { return 0; });
  const ZavId strength = Image<std::int16_t>(4, 3, ZAV_16S, [](auto, auto) { return 0; });
  const ZavId angle = Image<std::uint8_t>(4, 3, ZAV_8U, [](auto, auto) { return 0; });
  const ZavId trace = Image<std::int16_t>(4, 3, ZAV_16S, [](auto, auto) { return 0; });
  ASSERT_TRUE(op.ComputeCrestStrengthAngle(xx, yy, xy, trace, 0, strength, angle));
  EXPECT_EQ(test::Pixel<std::int16_t>(strength, 1, 0), 160);
  EXPECT_EQ(test::Pixel<std::uint8_t>(angle, 1, 0), 128);
  EXPECT_EQ(test::Pixel<std::int16_t>(trace, 3, 2), 28);
  // Strength and angle need XY; no trace angle in 16 bits; XX and YY are required.
  EXPECT_FALSE(op.ComputeCrestStrengthAngle(xx, yy, 0, 0, 0, strength, angle));
  EXPECT_FALSE(op.ComputeCrestStrengthAngle(xx, yy, xy, 0, angle, strength, 0));
  EXPECT_FALSE(op.ComputeCrestStrengthAngle(0, yy, xy, 0, 0, strength, angle));
  // A float output of the wrong type is not written into.
  const ZavId floatStrength = Image<float>(4, 3, ZAV_32F, [](auto, auto) { return 0.0f; });
  EXPECT_FALSE(op.ComputeCrestStrengthAngle(xx, yy, xy, 0, 0, floatStrength, 0));
}

// With a clearing border mode the float kernels compute only the area inside the
// kernel half size, starting at (b, b) for both modes; the frame keeps its values.
TEST_F(CrestOperatorTest, FloatRegionLeavesTheBorderFrame) {
  for (const std::int64_t mode : {std::int64_t{kBorderAutomatic}, std::int64_t{kBorderClearAll}}) {
    SCOPED_TRACE(mode);
    CrestDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    op.borderMode = mode;
    op.halfKernelXY = 2;
    const ZavId xx = Image<float>(10, 10, ZAV_32F, [](auto, auto) { return 10.0f; });
    const ZavId zero = Image<float>(10, 10, ZAV_32F, [](auto, auto) { return 0.0f; });
    const ZavId strength = Image<float>(10, 10, ZAV_32F, [](auto, auto) { return -1.0f; });
    ASSERT_TRUE(op.ComputeCrestStrengthAngle(xx, zero, zero, 0, 0, strength, 0));
    for (std::int64_t y = 0; y < 10; ++y) {
      for (std::int64_t x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 8 && y >= 2 && y < 8;
        EXPECT_EQ(test::Pixel<float>(strength, x, y), inside ? 320.0f : -1.0f) << x << "," << y;
      }
    }
  }
}

// A derived operator whose passes write a fixed Hessian, to drive the stage.
class FixedHessianOperator : public CrestDerivativeOperator {
 public:
  FixedHessianOperator() : CrestDerivativeOperator(ZAV_DEFAULT_SYSTEM, 50.0, -1.0) {}
  bool SecondDerivativePass(ZavId source, ZavId, ZavId* slot, bool, bool, std::int32_t direction, bool, bool) override {
    ++passes;
    if (failAt == direction) return false;
    if (*slot == 0) {
      *slot = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, test::Inquire(source, ZAV_BUFFER_SIZE_X),
                               test::Inquire(source, ZAV_BUFFER_SIZE_Y), ZAV_16S, ZAV_ATTR_PROC, nullptr);
    }
    ZavBufferClear(*slot, direction == 0 ? 10.0 : 0.0);
    if (abortAfter == direction) abort = 1;
    return true;
  }
  int passes = 0;
  int failAt = -1;
  int abortAfter = -1;
  std::uint8_t abort = 0;
};

TEST_F(CrestOperatorTest, StageAnswersFailureForSmallImagesFailedPassesAbortsAndFailedSteps) {
  const ZavId source = Image<std::uint8_t>(5, 4, ZAV_8U, [](auto, auto) { return 0; });
  const ZavId strength = Image<std::int16_t>(5, 4, ZAV_16S, [](auto, auto) { return 0; });
  const ZavId angle = Image<std::uint8_t>(5, 4, ZAV_8U, [](auto, auto) { return 0; });
  const ZavId traceAngle = Image<std::int16_t>(5, 4, ZAV_16S, [](auto, auto) { return 0; });
  {
    FixedHessianOperator op;
    op.SetSourceImage(source);
    ASSERT_TRUE(op.ComputeCrestGradient(op.source, 0, 0, 0, 0, strength, 0, angle, &op.abort, 0));
    EXPECT_EQ(op.passes, 3);
    EXPECT_EQ(test::Pixel<std::int16_t>(strength, 4, 3), 160);
    EXPECT_EQ(test::Pixel<std::uint8_t>(angle, 0, 0), 128);
  }
  {
    FixedHessianOperator op;
    const ZavId narrow = Image<std::uint8_t>(2, 8, ZAV_8U, [](auto, auto) { return 0; });
    op.SetSourceImage(narrow);
    EXPECT_FALSE(op.ComputeCrestGradient(op.source, 0, 0, 0, 0, strength, 0, angle, nullptr, 0));
    EXPECT_EQ(op.passes, 0);
  }
  {
    FixedHessianOperator op;
    op.failAt = 1;
    op.SetSourceImage(source);
    EXPECT_FALSE(op.ComputeCrestGradient(op.source, 0, 0, 0, 0, strength, 0, angle, nullptr, 0));
    EXPECT_EQ(op.passes, 2);
  }
  {
    // An abort between passes leaves the crest step undone: failure.
    FixedHessianOperator op;
    op.abortAfter = 0;
    op.SetSourceImage(source);
    ZavBufferClear(strength, 7.0);
    EXPECT_FALSE(op.ComputeCrestGradient(op.source, 0, 0, 0, 0, strength, 0, angle, &op.abort, 0));
    EXPECT_EQ(op.passes, 1);
    EXPECT_EQ(test::Pixel<std::int16_t>(strength, 2, 2), 7);
  }
  {
    // A 16-bit trace angle cannot be computed: the stage reports it.
    FixedHessianOperator op;
    op.SetSourceImage(source);
    EXPECT_FALSE(op.ComputeCrestGradient(op.source, 0, 0, 0, 0, strength, traceAngle, angle, nullptr, 0));
  }
}

}  // namespace

namespace {

struct Out128 {
  std::int16_t strength;
  std::uint8_t angle;
};

// One pixel through the 128-bit kernel (replicated over a row of 16).
Out128 Run128(Pixel16 in, std::uint32_t magnitudeType) {
  std::int16_t xx[16], yy[16], xy[16], strength[16] = {};
  std::uint8_t angle[16] = {};
  for (int i = 0; i < 16; ++i) {
    xx[i] = in.xx;
    yy[i] = in.yy;
    xy[i] = in.xy;
  }
  const CrestPlanes16 planes{xx, yy, xy, 16, 16, 16};
  RunCrestStrengthAngleBands(planes, strength, 16, angle, 16, 16, 1, kCrestStrengthAndAngle, magnitudeType);
  return {strength[5], angle[5]};
}

class CrestStrengthAngle128 : public testing::Test {
 protected:
  void SetUp() override {
    if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
  }
  void TearDown() override {
    zav_test::ResetMultiProcessing();
    zav_test::ResetPlatform();
  }
};

// Integer square root, zero trace taking the positive root, the square norm 2 floor(L^2
// / 65536) and the CORDIC angle rounded to nearest.
TEST_F(CrestStrengthAngle128, HandWorkedPixels) {
  struct Case {
    Pixel16 in;
    std::int16_t norm;
    std::int16_t squareNorm;
    std::uint8_t angle;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, 0, 127},
      {{100, 0, 0}, 3136, 300, 0},
      {{-100, 0, 0}, -3136, -300, 128},
      {{0, -100, 0}, -3136, -300, 64},
      {{50, -50, 0}, 1536, 72, 0},
      {{-40, -40, 30}, -2048, -128, 37},
      {{1000, 1000, 0}, 32000, 31250, 127},
      {{3, 1, 0}, 64, 0, 3},
      {{-7, 9, 4}, 288, 2, 74},
      {{500, -20, 300}, 20224, 12482, 110},
      {{-300, 100, -200}, -12160, -4512, 112},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.xx << " " << c.in.yy << " " << c.in.xy);
    const Out128 norm = Run128(c.in, 0);
    const Out128 square = Run128(c.in, 1);
    EXPECT_EQ(norm.strength, c.norm);
    EXPECT_EQ(square.strength, c.squareNorm);
    EXPECT_EQ(norm.angle, c.angle);
    EXPECT_EQ(square.angle, c.angle);
  }
  // Inputs beyond -1023..1023 are saturated first, as in the scalar kernel: the sum no
  // longer wraps.
  const Out128 big = Run128({-2048, -2048, 0}, 0);
  const Out128 limit = Run128({-1023, -1023, 0}, 0);
  EXPECT_EQ(big.strength, limit.strength);
  EXPECT_EQ(big.strength, -32736);
}

// Rows of every tail length, pitches wider than the rows, bands over workers: every
// pixel equals its single-pixel result and nothing beyond the width is written.
TEST_F(CrestStrengthAngle128, RowsTailsAndBandsEqualSinglePixels) {
  for (const std::int64_t width : {16, 17, 24, 25, 31, 32, 45}) {
    for (const std::int64_t workers : {0, 3}) {
      SCOPED_TRACE(testing::Message() << "width " << width << " workers " << workers);
      zav_test::SetWorkerCount(workers == 0 ? 1 : workers);
      zav_test::SetTuningValues(65536, 0, 64, 64, 64, workers == 0 ? 100000 : 4, 64);
      const std::int64_t height = 37;
      const std::int64_t pitch = width + 5;
      std::vector<std::int16_t> xx(static_cast<std::size_t>(pitch * height)), yy(xx.size()), xy(xx.size());
      std::vector<std::int16_t> strength(xx.size(), 77);
      std::vector<std::uint8_t> angle(xx.size(), 77);
      std::uint32_t state = static_cast<std::uint32_t>(width * 31 + workers);
      for (std::size_t i = 0; i < xx.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        xx[i] = static_cast<std::int16_t>(static_cast<int>(state >> 16) % 2400 - 1200);
        yy[i] = static_cast<std::int16_t>(static_cast<int>(state >> 4) % 2400 - 1200);
        xy[i] = static_cast<std::int16_t>(static_cast<int>(state % 1600) - 800);
      }
      const CrestPlanes16 planes{xx.data(), yy.data(), xy.data(), pitch, pitch, pitch};
      RunCrestStrengthAngleBands(planes, strength.data(), pitch, angle.data(), pitch, width, height,
                                 kCrestStrengthAndAngle, 1);
      for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < pitch; ++x) {
          const auto i = static_cast<std::size_t>(y * pitch + x);
          if (x >= width) {
            EXPECT_EQ(strength[i], 77);
            EXPECT_EQ(angle[i], 77);
            continue;
          }
          const Out128 one = Run128({xx[i], yy[i], xy[i]}, 1);
          ASSERT_EQ(strength[i], one.strength) << x << "," << y;
          ASSERT_EQ(angle[i], one.angle) << x << "," << y;
        }
      }
    }
  }
}

// Mode 5 or 8 with another magnitude type writes nothing; mode 6 writes angles with any.
TEST_F(CrestStrengthAngle128, ModesAndMagnitudeTypes) {
  std::int16_t xx[16], yy[16], xy[16], strength[16];
  std::uint8_t angle[16];
  for (int i = 0; i < 16; ++i) {
    xx[i] = 100;
    yy[i] = 0;
    xy[i] = 0;
    strength[i] = 7;
    angle[i] = 7;
  }
  const CrestPlanes16 planes{xx, yy, xy, 16, 16, 16};
  RunCrestStrengthAngleBands(planes, strength, 16, angle, 16, 16, 1, kCrestStrengthAndAngle, 2);
  EXPECT_EQ(strength[3], 7);
  EXPECT_EQ(angle[3], 7);
  RunCrestStrengthAngleBands(planes, strength, 16, angle, 16, 16, 1, kCrestAngleOnly, 2);
  EXPECT_EQ(strength[3], 7);
  EXPECT_EQ(angle[3], 0);
}

}  // namespace
