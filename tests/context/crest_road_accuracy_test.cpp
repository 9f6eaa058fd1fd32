// The 16-bit crest road on hand-built lines: the scalar edgel step writes, for every
// kept pixel, the byte a plain model of its rule gives; and which stage of the 128-bit
// road moves the edgels further from the centre line than the scalar road (the same
// 16-bit second derivatives through the scalar and the 128-bit strength and angle kernels
// and the scalar and the 128-bit edgel rules, one stage swapped at a time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "edgels/edgel_detection.h"
#include "edgels/edgel_tables.h"
#include "end_to_end/crest_line_scenes.h"
#include "end_to_end/crest_subpixel_model.h"
#include "filters/crest_shen_filter.h"
#include "gradient/crest_strength_angle.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

constexpr std::int64_t kSide = e2e::kLineSceneSize;
constexpr std::size_t kArea = static_cast<std::size_t>(kSide * kSide);

struct Seconds16 {
  std::vector<std::int16_t> xx, yy, xy;
};

// The three second derivatives of the crest Shen filter (scalar passes), 16-bit or float.
struct SecondsDouble {
  std::vector<double> xx, yy, xy;
};
SecondsDouble FilterOutputs(const scenes::GreyImage& image, bool floatMode) {
  const ZavId source = test::MakeImage<std::uint8_t>(
      kSide, kSide, ZAV_8U, [&](auto x, auto y) { return image.pixels[static_cast<std::size_t>(y * kSide + x)]; });
  CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(50.0, -1.0, 1.0);
  ZavId out[3];
  for (ZavId& o : out)
    o = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kSide, kSide, floatMode ? ZAV_32F : ZAV_16S, ZAV_ATTR_PROC, nullptr);
  EXPECT_TRUE(filter.Compute(source, out[0], out[1], out[2], 0, 0, 0, 0, nullptr, 0));
  SecondsDouble s;
  std::vector<double>* dst[3] = {&s.xx, &s.yy, &s.xy};
  for (int k = 0; k < 3; ++k) {
    *dst[k] = floatMode ? test::Pixels<float>(out[k]) : test::Pixels<std::int16_t>(out[k]);
    ZavBufferFree(out[k]);
  }
  ZavBufferFree(source);
  return s;
}

Seconds16 Filter(const scenes::GreyImage& image) {
  const SecondsDouble d = FilterOutputs(image, false);
  Seconds16 s;
  for (std::size_t i = 0; i < kArea; ++i) {
    s.xx.push_back(static_cast<std::int16_t>(d.xx[i]));
    s.yy.push_back(static_cast<std::int16_t>(d.yy[i]));
    s.xy.push_back(static_cast<std::int16_t>(d.xy[i]));
  }
  return s;
}

struct StrengthAngle {
  std::vector<std::int16_t> strength = std::vector<std::int16_t>(kArea);
  std::vector<std::uint8_t> angle = std::vector<std::uint8_t>(kArea);
};

StrengthAngle Crest(const Seconds16& s, bool vector) {
  const CrestPlanes16 planes{s.xx.data(), s.yy.data(), s.xy.data(), kSide, kSide, kSide};
  StrengthAngle out;
  (vector ? RunCrestStrengthAngleBands : CrestStrengthAngle16)(planes, out.strength.data(), kSide, out.angle.data(),
                                                               kSide, kSide, kSide, 8, 0);
  return out;
}

// Largest distance from the centre line of the edgels of the pixels within 0.75 pixel of
// it, 5 pixels or more from the border; the low threshold is 0.4 of the peak strength.
double Worst(StrengthAngle crest, bool vectorRule, const e2e::LineDistance& centre) {
  std::vector<std::uint8_t> map(kArea);
  SeedList seeds;
  const ImagePlane<std::int16_t> s{crest.strength.data(), kSide, kSide, kSide};
  const ImagePlane<std::uint8_t> a{crest.angle.data(), kSide, kSide, kSide};
  const ImagePlane<std::uint8_t> m{map.data(), kSide, kSide, kSide};
  const double low = 0.4 * *std::max_element(crest.strength.begin(), crest.strength.end());
  (vectorRule ? DetectCrestEdgelsSse2 : DetectCrestEdgelsScalar)(nullptr, s, a, m, seeds, low, low, 0, true, 0);
  double worst = 0.0;
  for (std::int64_t y = 5; y < kSide - 5; ++y) {
    for (std::int64_t x = 5; x < kSide - 5; ++x) {
      const int byte = m.At(x, y);
      if (byte == 0 || std::fabs(centre(x, y)) > 0.75) continue;
      const int folded = a.At(x, y) >= 128 ? a.At(x, y) - 128 : a.At(x, y);
      const double t = folded * std::numbers::pi / 128.0;
      const double o = (byte - 65) / 128.0;
      worst = std::max(worst, std::fabs(centre(x + std::cos(t) * o, y - std::sin(t) * o)));
    }
  }
  return worst;
}

class CrestScalarRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    zav_test::ForceVectorLevel(0);
  }
  void TearDown() override { zav_test::ResetPlatform(); }
};

class CrestVectorAccuracyTest : public CrestScalarRoadTest {
 protected:
  void SetUp() override {
    if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
    CrestScalarRoadTest::SetUp();
  }
};

// The scalar rule written out: U and L the weighted sums of the pixel and its three
// neighbours toward the folded angle and away from it, (sum + 2048) >> 14; kept when the
// strength is strictly above both and the low threshold; the byte
// (128 (s - L) + floor(D / 2)) / D + 1 with D = 2 s - U - L, the division truncating.
std::vector<std::uint8_t> ModelScalarMap(const StrengthAngle& crest, std::int64_t low) {
  std::vector<std::uint8_t> map(kArea);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return std::int64_t{crest.strength[static_cast<std::size_t>(y * kSide + x)]};
  };
  for (std::int64_t y = 1; y < kSide - 1; ++y) {
    for (std::int64_t x = 1; x < kSide - 1; ++x) {
      const std::int64_t s = at(x, y);
      if (s <= low) continue;
      const int a = crest.angle[static_cast<std::size_t>(y * kSide + x)];
      const std::int64_t t0 = BilinearStepWeights[0][a], t1 = BilinearStepWeights[1][a];
      const std::int64_t t2 = BilinearStepWeights[2][a], t3 = BilinearStepWeights[3][a];
      // Neighbours toward the folded angle: first axis, diagonal, second axis.
      const bool lowHalf = (a >= 128 ? a - 128 : a) < 64;
      const std::int64_t ax = lowHalf ? 1 : 0, ay = lowHalf ? 0 : -1;   // first axis
      const std::int64_t bx = lowHalf ? 0 : -1, by = lowHalf ? -1 : 0;  // second axis
      const auto side = [&](std::int64_t sign) {
        const std::int64_t sum = t3 * at(x + sign * ax, y + sign * ay) +
                                 t1 * at(x + sign * (ax + bx), y + sign * (ay + by)) +
                                 t0 * at(x + sign * bx, y + sign * by) + t2 * s;
        return static_cast<std::int64_t>(std::floor((static_cast<double>(sum) + 2048.0) / 16384.0));
      };
      const std::int64_t u = side(1), l = side(-1);
      if (!(s > u && s > l)) continue;
      const std::int64_t d = 2 * s - u - l;
      map[static_cast<std::size_t>(y * kSide + x)] =
          static_cast<std::uint8_t>((128 * (s - l) + static_cast<std::int64_t>(std::floor(d / 2.0))) / d + 1);
    }
  }
  return map;
}

TEST_F(CrestScalarRoadTest, EdgelBytesFollowTheirRuleOnLines) {
  for (const double width : {1.0, 3.0, 7.0}) {
    for (int degrees = 0; degrees < 180; degrees += 15) {
      SCOPED_TRACE(testing::Message() << "width " << width << " angle " << degrees);
      const e2e::LineDistance centre = e2e::StraightLine(degrees, 0.3);
      const StrengthAngle crest = Crest(Filter(e2e::PaintLines({centre}, width, 200.0, 80.0)), false);
      std::vector<std::uint8_t> map(kArea);
      SeedList seeds;
      std::vector<std::int16_t> strength = crest.strength;
      std::vector<std::uint8_t> angle = crest.angle;
      const ImagePlane<std::int16_t> s{strength.data(), kSide, kSide, kSide};
      const ImagePlane<std::uint8_t> a{angle.data(), kSide, kSide, kSide};
      const ImagePlane<std::uint8_t> m{map.data(), kSide, kSide, kSide};
      const std::int64_t kept = DetectCrestEdgelsScalar(nullptr, s, a, m, seeds, 20.0, 20.0, 0, true, 0);
      EXPECT_GE(kept, 60);
      EXPECT_EQ(map, ModelScalarMap(crest, 20));
    }
  }
}

// The float form's steps in double precision on given second derivatives: the
// eigenvalue and eigenvector, the strength bilinear one pixel ahead and behind, the
// parabola's vertex. Largest distance as in Worst.
template <class S>
double WorstInDouble(const S& s, const e2e::LineDistance& centre) {
  std::vector<double> strength(kArea), angle(kArea);
  for (std::size_t i = 0; i < kArea; ++i) {
    const e2e::CrestEigen e = e2e::ModelCrestEigen(s.xx[i], s.yy[i], s.xy[i]);
    strength[i] = e.strength;
    angle[i] = e.angle;
  }
  const auto at = [&](std::int64_t x, std::int64_t y) { return strength[static_cast<std::size_t>(y * kSide + x)]; };
  const double low = 0.4 * *std::max_element(strength.begin(), strength.end());
  double worst = 0.0;
  for (std::int64_t y = 5; y < kSide - 5; ++y) {
    for (std::int64_t x = 5; x < kSide - 5; ++x) {
      const double v = at(x, y);
      if (!(v > low) || std::fabs(centre(x, y)) > 0.75) continue;
      const double t = angle[static_cast<std::size_t>(y * kSide + x)];
      const double ahead = e2e::BilinearOneStep(at, x, y, t);
      const double behind = e2e::BilinearOneStep(at, x, y, t + std::numbers::pi);
      if (!(v >= ahead && v >= behind)) continue;
      const double o = e2e::ParabolaVertex(behind, v, ahead);
      worst = std::max(worst, std::fabs(centre(x + std::cos(t) * o, y - std::sin(t) * o)));
    }
  }
  return worst;
}

// What the 16-bit road adds to the float one, stage by stage: the float second
// derivatives with the steps in double precision; the 16-bit (integer) second derivatives
// with the same steps; the whole 16-bit road. Measured: the integer derivatives add up to
// 0.012 pixel (7-pixel lines, whose curvature across one pixel is smallest), the 16-bit
// strength and edgel steps up to 0.008 more; the sub-pixel error itself is the float
// road's.
TEST_F(CrestScalarRoadTest, WhatTheSixteenBitStagesAdd) {
  for (const double width : {1.0, 3.0, 5.0, 7.0}) {
    double worst[3] = {};  // float derivatives, 16-bit derivatives, 16-bit road
    for (int degrees = 0; degrees < 180; degrees += 15) {
      for (const double offset : {0.05, 0.25, 0.35}) {
        const e2e::LineDistance centre = e2e::StraightLine(degrees, offset);
        const scenes::GreyImage image = e2e::PaintLines({centre}, width, 200.0, 80.0);
        const Seconds16 seconds = Filter(image);
        worst[0] = std::max(worst[0], WorstInDouble(FilterOutputs(image, true), centre));
        worst[1] = std::max(worst[1], WorstInDouble(seconds, centre));
        worst[2] = std::max(worst[2], Worst(Crest(seconds, false), false, centre));
      }
    }
    std::printf(
        "width %.0f: largest deviation with float derivatives %.4f, 16-bit derivatives %.4f, the 16-bit road %.4f "
        "px\n",
        width, worst[0], worst[1], worst[2]);
    SCOPED_TRACE(testing::Message() << "width " << width);
    EXPECT_LE(worst[1] - worst[0], 0.015);
    EXPECT_LE(worst[2] - worst[1], 0.01);
    EXPECT_LE(worst[0], width == 1.0 ? 0.155 : 0.115);
  }
}

// Measured: the 128-bit edgel rule and the CORDIC angle leave the scalar road's figures
// as they are (within 0.01 pixel); the 128-bit strength, whose square root term
// 256 floor(sqrt(q)) falls up to 255 below the scalar one, moves the edgels of 5- and
// 7-pixel lines up to 0.12 pixel further: such a line's strength changes by only a few
// hundred between neighbours, so a step of 256 in one of the three strengths moves the
// parabola's vertex by a tenth of a pixel.
TEST_F(CrestVectorAccuracyTest, OnlyTheVectorStrengthAddsToTheError) {
  for (const double width : {1.0, 3.0, 5.0, 7.0}) {
    // scalar road; 128-bit strength and angle; 128-bit strength with the scalar angle;
    // scalar strength with the 128-bit angle; 128-bit edgel rule on the scalar images
    double worst[5] = {};
    for (int degrees = 0; degrees < 180; degrees += 15) {
      for (const double offset : {0.05, 0.25, 0.35}) {
        const e2e::LineDistance centre = e2e::StraightLine(degrees, offset);
        const Seconds16 seconds = Filter(e2e::PaintLines({centre}, width, 200.0, 80.0));
        const StrengthAngle scalar = Crest(seconds, false);
        const StrengthAngle vector = Crest(seconds, true);
        StrengthAngle vectorStrength = vector, vectorAngle = scalar;
        vectorStrength.angle = scalar.angle;
        vectorAngle.angle = vector.angle;
        const double w[5] = {Worst(scalar, false, centre), Worst(vector, false, centre),
                             Worst(vectorStrength, false, centre), Worst(vectorAngle, false, centre),
                             Worst(scalar, true, centre)};
        for (int k = 0; k < 5; ++k) worst[k] = std::max(worst[k], w[k]);
      }
    }
    std::printf(
        "width %.0f: largest deviation scalar %.4f, 128-bit strength and angle %.4f, 128-bit strength %.4f, 128-bit "
        "angle %.4f, 128-bit edgel rule %.4f px\n",
        width, worst[0], worst[1], worst[2], worst[3], worst[4]);
    SCOPED_TRACE(testing::Message() << "width " << width);
    EXPECT_NEAR(worst[3], worst[0], 0.01);
    EXPECT_NEAR(worst[4], worst[0], 0.01);
    EXPECT_NEAR(worst[2], worst[1], 0.005);
    if (width >= 5.0) {
      EXPECT_GE(worst[1] - worst[0], 0.06);
    }
    EXPECT_LE(worst[1], 0.25);
  }
}

}  // namespace
