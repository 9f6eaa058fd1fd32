// The generated images behind the accuracy bounds: their shapes cover the pixels by the true
// area, checked against a brute-force count of sub-pixel samples and against the shapes' areas.
#include "examples/synthetic_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Fraction of pixel (i, j) covered, counted on an n x n grid of sample points.
template <typename Inside>
double SampledCoverage(int64_t i, int64_t j, int n, const Inside& inside) {
  int hits = 0;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      hits += inside(static_cast<double>(i) - 0.5 + (a + 0.5) / n, static_cast<double>(j) - 0.5 + (b + 0.5) / n);
  return static_cast<double>(hits) / (static_cast<double>(n) * n);
}

TEST(SyntheticScenesTest, HalfPlaneCoverageIsTheCoveredArea) {
  constexpr int kSamples = 400;
  for (const double degrees : {0.0, 90.0, 30.0, 45.0, 111.0, 200.0, 333.0}) {
    SCOPED_TRACE(degrees);
    const scenes::HalfPlane plane{3.3, 2.7, degrees};
    for (int64_t j = 0; j < 6; ++j) {
      for (int64_t i = 0; i < 7; ++i) {
        const double sampled =
            SampledCoverage(i, j, kSamples, [&](double x, double y) { return plane.SignedDistance(x, y) < 0.0; });
        EXPECT_NEAR(plane.Coverage(i, j), sampled, 4.0 / kSamples);
      }
    }
  }
}

TEST(SyntheticScenesTest, DiskCoverageIsTheCoveredArea) {
  const scenes::Disk disk{10.37, 9.81, 6.3};
  constexpr int kSamples = 400;
  double total = 0.0;
  for (int64_t j = 0; j < 21; ++j) {
    for (int64_t i = 0; i < 21; ++i) {
      const double c = disk.Coverage(i, j);
      total += c;
      if (disk.DistanceTo(static_cast<double>(i), static_cast<double>(j)) < 0.8) {
        const double sampled = SampledCoverage(
            i, j, kSamples, [&](double x, double y) { return std::hypot(x - disk.cx, y - disk.cy) < disk.radius; });
        EXPECT_NEAR(c, sampled, 4.0 / kSamples);
      }
    }
  }
  EXPECT_NEAR(total, std::numbers::pi * disk.radius * disk.radius, 1e-3);
}

TEST(SyntheticScenesTest, ImagesBlendAndRoundTheLevels) {
  // A vertical edge a quarter pixel right of column 2's centre: column 2 is three quarters
  // covered, 50 + 0.75 * 150 = 162.5, rounded to 163.
  const scenes::GreyImage image = scenes::HalfPlaneImage(5, 2, {2.25, 0.0, 0.0}, 50.0, 200.0);
  const uint8_t expected[] = {200, 200, 163, 50, 50};
  for (int64_t x = 0; x < 5; ++x) EXPECT_EQ(image.pixels[static_cast<size_t>(5 + x)], expected[x]);
  // The demonstration scene comes out the same on every run.
  EXPECT_EQ(scenes::DemoScene(64, 48).pixels, scenes::DemoScene(64, 48).pixels);
}

}  // namespace
