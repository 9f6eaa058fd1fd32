#include "gradient/colour_magnitude_angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Pixel {
  float x[3];
  float y[3];
};

struct Output {
  float norm, squareNorm, angle;
};

Output RunOne(const Pixel& p) {
  ColourDerivativePlanes planes;
  for (int band = 0; band < 3; ++band) {
    planes.x[band] = &p.x[band];
    planes.y[band] = &p.y[band];
  }
  planes.pitchX = planes.pitchY = 1;
  Output out{};
  ColourMagnitudeAngleScalar(planes, &out.norm, 1, &out.angle, 1, 1, 1, kMagnitudeAndAngle, 0);
  float unusedAngle = -5.0f;
  ColourMagnitudeAngleScalar(planes, &out.squareNorm, 1, &unusedAngle, 1, 1, 1, kMagnitudeOnly, 1);
  EXPECT_EQ(unusedAngle, -5.0f) << "mode 2 writes no angle";
  return out;
}

TEST(ColourMagnitudeAngle, WorkedPixels) {
  struct Case {
    Pixel pixel;
    Output expected;
  };
  const Case cases[] = {
      {{{3, 3, 3}, {4, 4, 4}}, {138.56407165527344f, 0.5859375f, 90.21858978271484f}},
      {{{0, 0, 0}, {5, 5, 5}}, {138.56407165527344f, 0.5859375f, 64.0f}},
      // All derivatives +0: atan2(+0, -0) is pi, which gives 128.
      {{{0, 0, 0}, {0, 0, 0}}, {0.0f, 0.0f, 128.0f}},
      {{{7, 7, 7}, {0, 0, 0}}, {193.98968505859375f, 1.1484375f, 128.0f}},
  };
  for (const Case& c : cases) {
    const Output out = RunOne(c.pixel);
    EXPECT_EQ(out.norm, c.expected.norm);
    EXPECT_EQ(out.squareNorm, c.expected.squareNorm);
    EXPECT_EQ(out.angle, c.expected.angle);
  }
}

// Independent check on random pixels: lambda is the largest eigenvalue of the
// summed structure matrix and the angle the orientation of its eigenvector.
TEST(ColourMagnitudeAngle, LargestEigenvalueAndItsOrientation) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-300.0f, 300.0f);
  for (int i = 0; i < 2000; ++i) {
    Pixel p;
    for (int band = 0; band < 3; ++band) {
      p.x[band] = value(random);
      p.y[band] = value(random);
    }
    double gxx = 0, gyy = 0, gxy = 0;
    for (int band = 0; band < 3; ++band) {
      gxx += double{p.x[band]} * p.x[band];
      gyy += double{p.y[band]} * p.y[band];
      gxy += double{p.x[band]} * p.y[band];
    }
    const double lambda = 0.5 * (gxx + gyy) + 0.5 * std::sqrt((gxx - gyy) * (gxx - gyy) + 4.0 * gxy * gxy);
    const Output out = RunOne(p);
    EXPECT_NEAR(out.norm, 16.0 * std::sqrt(lambda), 1e-4 * 16.0 * std::sqrt(lambda));
    EXPECT_NEAR(out.squareNorm, lambda / 128.0, 1e-4 * lambda / 128.0 + 1e-6);
    ASSERT_GE(out.angle, 0.0f);
    ASSERT_LE(out.angle, 128.0f);
    // Eigenvector (gxy, lambda - gxx) up to sign; the image row axis points
    // down, so the angle counts towards -y.
    const double theta = std::atan2(-(lambda - gxx), gxy);
    double expected = std::fmod(theta * 128.0 / M_PI + 256.0, 128.0);
    double difference = std::fabs(out.angle - expected);
    difference = std::min(difference, 128.0 - difference);
    EXPECT_LT(difference, 0.05) << out.angle << " vs " << expected;
  }
}

TEST(ColourMagnitudeAngle, IdenticalBandsGiveThreeTimesTheOneBandSquare) {
  const Pixel p{{2.5f, 2.5f, 2.5f}, {-6.0f, -6.0f, -6.0f}};
  const Output out = RunOne(p);
  EXPECT_FLOAT_EQ(out.norm, static_cast<float>(16.0 * std::sqrt(3.0 * (2.5 * 2.5 + 36.0))));
}

TEST(ColourMagnitudeAngle, AngleOnlyLeavesTheMagnitudeAndHonoursPitches) {
  const std::int64_t width = 3, height = 2, pitch = 5;
  std::vector<float> x(pitch * height, 0.0f), y(pitch * height, 0.0f);
  for (std::int64_t r = 0; r < height; ++r) {
    for (std::int64_t c = 0; c < width; ++c) {
      y[r * pitch + c] = 1.0f + static_cast<float>(c);  // pure Y gradient everywhere
    }
  }
  ColourDerivativePlanes planes;
  for (int band = 0; band < 3; ++band) {
    planes.x[band] = x.data();
    planes.y[band] = y.data();
  }
  planes.pitchX = planes.pitchY = pitch;
  std::vector<float> magnitude(pitch * height, -1.0f), angle(pitch * height, -1.0f);
  ColourMagnitudeAngleScalar(planes, magnitude.data(), pitch, angle.data(), pitch, width, height, kAngleOnly, 0);
  for (std::int64_t r = 0; r < height; ++r) {
    for (std::int64_t c = 0; c < pitch; ++c) {
      EXPECT_EQ(magnitude[r * pitch + c], -1.0f);
      EXPECT_EQ(angle[r * pitch + c], c < width ? 64.0f : -1.0f) << r << " " << c;
    }
  }
}

}  // namespace
