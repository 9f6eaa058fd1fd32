/*
 * Checks the gradient magnitude and angle computed from the x and y derivatives of three colour
 * bands. The scalar kernel is first held against worked pixels and an eigenvalue calculation in
 * double precision. It then serves as the reference for the SSE4.1 kernel and for the version
 * split over workers, which must match it bit for bit. Buffers are wider than the image and filled
 * with marker values, so a write outside the requested output shows up.
 */
#include "gradient/colour_magnitude_angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace {

// One derivative per band in each direction.
struct Pixel {
  float x[3];
  float y[3];
};

// With lambda as the largest eigenvalue, norm is 16 * sqrt(lambda), from type 0, and squareNorm is
// lambda / 128, from type 1. The angle maps half a turn to 128, so 64 is a right angle.
struct Output {
  float norm, squareNorm, angle;
};

// Treats the pixel as a 1 by 1 image and runs the kernel twice, because one call yields either the
// norm or its square form. The marker -5 shows whether the second call touches the angle.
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
  // First pixel: the sums over three bands are 27, 48 and 36 for xx, yy and xy, so lambda is 75.
  // That gives 16 * sqrt(75) = 138.564 and 75 / 128 = 0.5859375. Its direction, atan2(-48, 36), is
  // -53.13 degrees or -37.78 units, and adding 128 gives 90.22.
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
  // The four pixels side by side fill the four lanes of the 128-bit kernel.
  if (!zav_test::ProcessorHasSse41()) return;
  ColourDerivativePlanes planes;
  std::vector<float> x[3], y[3];
  for (int band = 0; band < 3; ++band) {
    for (const Case& c : cases) {
      x[band].push_back(c.pixel.x[band]);
      y[band].push_back(c.pixel.y[band]);
    }
    planes.x[band] = x[band].data();
    planes.y[band] = y[band].data();
  }
  // Pitches count floats, not bytes: four pixels in one row.
  planes.pitchX = planes.pitchY = 4;
  float norm[4], squareNorm[4], angle[4];
  ColourMagnitudeAngleSse41(planes, norm, 4, angle, 4, 4, 1, kMagnitudeAndAngle, 0);
  // The angle pointer may be null in this mode, since no angle is written.
  ColourMagnitudeAngleSse41(planes, squareNorm, 4, nullptr, 4, 4, 1, kMagnitudeOnly, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(norm[i], cases[i].expected.norm) << i;
    EXPECT_EQ(squareNorm[i], cases[i].expected.squareNorm) << i;
    EXPECT_EQ(angle[i], cases[i].expected.angle) << i;
  }
}

// Independent check on random pixels: lambda is the largest eigenvalue of the
// summed structure matrix and the angle the orientation of its eigenvector.
TEST(ColourMagnitudeAngle, LargestEigenvalueAndItsOrientation) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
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
      // Widened before multiplying, so the reference does not carry single-precision rounding.
      gxx += double{p.x[band]} * p.x[band];
      gyy += double{p.y[band]} * p.y[band];
      gxy += double{p.x[band]} * p.y[band];
    }
    // The larger root for a symmetric 2 by 2 matrix: half the trace plus half the root of the
    // squared difference and four times the squared mixed sum.
    const double lambda = 0.5 * (gxx + gyy) + 0.5 * std::sqrt((gxx - gyy) * (gxx - gyy) + 4.0 * gxy * gxy);
    const Output out = RunOne(p);
    EXPECT_NEAR(out.norm, 16.0 * std::sqrt(lambda), 1e-4 * 16.0 * std::sqrt(lambda));
    // The small absolute part keeps the tolerance usable when lambda is close to 0.
    EXPECT_NEAR(out.squareNorm, lambda / 128.0, 1e-4 * lambda / 128.0 + 1e-6);
    ASSERT_GE(out.angle, 0.0f);
    ASSERT_LE(out.angle, 128.0f);
    // Eigenvector (gxy, lambda - gxx) up to sign; the image row axis points
    // down, so the angle counts towards -y.
    const double theta = std::atan2(-(lambda - gxx), gxy);
    // Theta lies between -pi and pi, which is -128 to 128 units. Adding 256 makes it positive
    // before fmod, which would otherwise keep a negative sign.
    double expected = std::fmod(theta * 128.0 / M_PI + 256.0, 128.0);
    double difference = std::fabs(out.angle - expected);
    // Orientations repeat after 128, so 127.99 and 0.01 are 0.02 apart, not 127.98.
    difference = std::min(difference, 128.0 - difference);
    EXPECT_LT(difference, 0.05) << out.angle << " vs " << expected;
  }
}

// Equal bands triple each sum, so lambda is 3 * (6.25 + 36) = 126.75 and the norm about 180.13.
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
      // The strength grows from 1 to 3 across the row while the direction stays the same, so one
      // angle, 64, is expected throughout.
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
    // Runs to the pitch, not the width, so columns 3 and 4 must still hold the -1 they were filled
    // with.
    for (std::int64_t c = 0; c < pitch; ++c) {
      EXPECT_EQ(magnitude[r * pitch + c], -1.0f);
      EXPECT_EQ(angle[r * pitch + c], c < width ? 64.0f : -1.0f) << r << " " << c;
    }
  }
}

// Random colour derivatives with special values mixed in: zeros of both
// signs, tiny and huge values, infinities and NaN; the pitches leave room
// right of the width, which holds a guard value.
struct RandomColourPlanes {
  static constexpr float kGuard = -12345.0f;
  std::int64_t width, height, pitch;
  std::vector<float> x[3], y[3];
  ColourDerivativePlanes planes;
  // The vectors are sized by the pitch, five floats more than the width in each row. The planes
  // point into this object's own vectors, so a copy would still refer to the original's data.
  RandomColourPlanes(std::int64_t w, std::int64_t h, std::uint32_t seed) : width(w), height(h), pitch(w + 5) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-400.0f, 400.0f);
    // In single precision the squares of -1e25 and 3e19 overflow to infinity, the square of 1e-30
    // becomes 0, and 1e-42 is itself subnormal.
    const float special[] = {0.0f,
                             -0.0f,
                             1e-30f,
                             -1e25f,
                             3e19f,
                             std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             1e-42f};
    for (int band = 0; band < 3; ++band) {
      for (auto* plane : {&x[band], &y[band]}) {
        plane->resize(static_cast<std::size_t>(pitch * h));
        // About one value in 23 is special; the second draw picks one of the eight entries above,
        // so the modulus must follow the array's length.
        for (float& v : *plane) v = random() % 23 == 0 ? special[random() % 8] : value(random);
      }
      planes.x[band] = x[band].data();
      planes.y[band] = y[band].data();
    }
    planes.pitchX = planes.pitchY = pitch;
  }
  // A fresh buffer filled with the guard, laid out with the same pitch as the inputs.
  std::vector<float> Output() const { return std::vector<float>(static_cast<std::size_t>(pitch * height), kGuard); }
};

// Bitwise equality, so that NaN outputs compare too.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  // The sizes are compared first so that memcmp stays inside both buffers. Unlike ==, this tells
  // +0 from -0.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class ColourVectorKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp() keeps the test body from running, so the SSE4.1 kernel is not called on
    // a processor without it.
    if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
    zav_test::ResetMultiProcessing();
  }
  // The test changes the worker count and tuning values, which would otherwise carry over to later
  // tests.
  void TearDown() override { zav_test::ResetMultiProcessing(); }
};

TEST_F(ColourVectorKernels, EqualTheScalarKernelBitForBit) {
  // Widths around the four-lane steps; heights that bands cannot share out evenly.
  const std::pair<std::int64_t, std::int64_t> sizes[] = {{1, 3}, {3, 5}, {4, 4}, {5, 17}, {7, 33}, {8, 40}, {9, 70}};
  for (const auto& [w, h] : sizes) {
    const RandomColourPlanes in(w, h, static_cast<std::uint32_t>(w * 100 + h));
    for (const std::uint32_t type : {0u, 1u}) {
      for (const int mode : {kMagnitudeAndAngle, kMagnitudeOnly, kAngleOnly}) {
        // Both outputs start as guards and are compared in full. This also covers the columns
        // right of the width and, in the single-output modes, the buffer that must stay untouched.
        std::vector<float> m0 = in.Output(), a0 = in.Output();
        ColourMagnitudeAngleScalar(in.planes, m0.data(), in.pitch, a0.data(), in.pitch, w, h, mode, type);
        std::vector<float> m1 = in.Output(), a1 = in.Output();
        ColourMagnitudeAngleSse41(in.planes, m1.data(), in.pitch, a1.data(), in.pitch, w, h, mode, type);
        const std::string what = std::to_string(w) + "x" + std::to_string(h) + " type " + std::to_string(type) +
                                 " mode " + std::to_string(mode);
        EXPECT_TRUE(SameBits(m1, m0)) << what;
        EXPECT_TRUE(SameBits(a1, a0)) << what;
        // Split over 1 to 15 workers, the colour tuning value below the size.
        for (std::int64_t workers = 1; workers <= 15; ++workers) {
          zav_test::SetWorkerCount(workers);
          zav_test::SetTuningValues(65536, 0, 64, 64, 64, 64, 2);
          std::vector<float> m2 = in.Output(), a2 = in.Output();
          RunMagnitudeAngleBandsFloat(in.planes, m2.data(), in.pitch, a2.data(), in.pitch, w, h, mode, type);
          EXPECT_TRUE(SameBits(m2, m0)) << what << " workers " << workers;
          EXPECT_TRUE(SameBits(a2, a0)) << what << " workers " << workers;
        }
      }
    }
  }
  // Shows that work was really split at least once; the comparisons alone would also pass if one
  // thread had done everything.
  EXPECT_GT(zav_test::TeamsCreated(), 0);
}

}  // namespace
