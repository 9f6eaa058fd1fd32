#include <gtest/gtest.h>

#include <limits>

#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"
#include "edgel_test_images.h"

namespace {

// Images of one octant-path run.
struct OctantRun {
  TestPlane<std::int16_t> dX, dY;
  TestPlane<std::uint16_t> magnitude;
  TestPlane<std::uint8_t> angle, map;
  SeedList seeds;

  OctantRun(std::int64_t w, std::int64_t h) : dX(w, h), dY(w, h), magnitude(w, h), angle(w, h), map(w, h) {}
  explicit OctantRun(TestPlane<std::uint16_t> m)
      : dX(m.width, m.height), dY(m.width, m.height), magnitude(m), angle(m.width, m.height), map(m.width, m.height) {}

  // The engine's call: the square norm clears the angle image.
  std::int64_t Run(double low, double high, int subpixel, int magnitudeType, int angleAccuracy = 1) {
    return DetectEdgelsOctantScalar(nullptr, dX.Plane(), dY.Plane(), magnitude.Plane(), angle.Plane(), map.Plane(),
                                    seeds, low, high, subpixel, angleAccuracy, magnitudeType, false,
                                    magnitudeType == 1);
  }
};

TEST(OctantOfGradient, RotatedComponentsPickTheOctant) {
  struct Case {
    std::int16_t dx, dy;
    int octant;
  };
  const Case cases[] = {
      {100, 0, 0},     {0, -100, 2}, {0, 0, 1},   {1, 0, 1},    {0, -1, 3},   {100, -100, 1},
      {-100, -100, 3}, {-100, 0, 4}, {0, 100, 6}, {100, 41, 0}, {100, 42, 7}, {-100, 100, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(edgel_rules::OctantOfGradient(c.dx, c.dy), c.octant) << c.dx << "," << c.dy;
}

TEST(OffsetByte, WorkedFits) {
  // Square roots of the magnitudes 100, 400 and 225.
  EXPECT_EQ(edgel_rules::OffsetByte(5120, 2560, 3840), 86);
  EXPECT_EQ(edgel_rules::OffsetByte(5120, 3840, 2560), 44);
  EXPECT_EQ(edgel_rules::OffsetByte(7, 7, 7), 65);
  // M = 100, L = 80, U = 60 and M = L = 100, U = 99.
  EXPECT_EQ(edgel_rules::OffsetByte(100, 80, 60), 44);
  EXPECT_EQ(edgel_rules::OffsetByte(100, 100, 99), 1);
  for (int a = 1; a < 60; ++a)
    for (int l = 0; l <= a; ++l)
      for (int u = 0; u < a; ++u) ASSERT_EQ(edgel_rules::OffsetByte(a, l, u), ModelOffsetByte(a, l, u)) << a << l << u;
}

// A 3 by 3 norm magnitude image with W and E set around the centre and angle
// byte 0 (upper neighbour E).
OctantRun NormAlongX(std::uint16_t west, std::uint16_t centre, std::uint16_t east) {
  return OctantRun(TestPlane<std::uint16_t>{{0, 0, 0}, {west, centre, east}, {0, 0, 0}});
}

TEST(OctantScalar, NormOffsetBytes) {
  struct Case {
    std::uint16_t west, centre, east;
    int byte;
  };
  const Case cases[] = {
      {100, 400, 225, 86},
      {225, 400, 100, 44},
      {400, 400, 100, 1},  // M = M(-) > M(+) is kept
      {100, 400, 399, 129},
      {400, 400, 400, 0},  // M(+) = M rejects
      {401, 400, 0, 0},    // below the lower neighbour
      // A norm magnitude past the square-root table fits on its last entry.
      {100, 40000, 225, ModelOffsetByte(46340, 2560, 3840)},
      // Saturated magnitudes: all three roots equal although M > M(+).
      {32767, 32767, 32766, 65},
  };
  for (const Case& c : cases) {
    OctantRun r = NormAlongX(c.west, c.centre, c.east);
    EXPECT_EQ(r.Run(1.0, 1.0, 2, 0), 1);  // the centre passes the ring pretest
    EXPECT_EQ(r.map.At(1, 1), c.byte) << c.west << " " << c.centre << " " << c.east;
    EXPECT_EQ(r.seeds.Count(), c.byte != 0 ? 1 : 0);
  }
}

TEST(OctantScalar, NormOctantIsTheAngleByteShiftedDown) {
  for (std::uint8_t a : {0, 31, 128, 159}) {
    OctantRun r = NormAlongX(100, 400, 225);
    r.angle.At(1, 1) = a;
    r.Run(1.0, 1.0, 1, 0);
    EXPECT_EQ(r.map.At(1, 1), 86) << int{a};
    EXPECT_EQ(r.angle.At(1, 1), a);  // the norm path writes no angle
  }
  // Octant 2 compares with N and S instead: E and W no longer matter.
  OctantRun r = NormAlongX(100, 400, 225);
  r.angle.At(1, 1) = 64;
  r.Run(1.0, 1.0, 1, 0);
  EXPECT_EQ(r.map.At(1, 1), 65);  // N = S = 0: a symmetric fit
}

TEST(OctantScalar, SquareNormRampAlongX) {
  // dX 10, 50, 100, 60, 20 along the middle row: M = 1, 39, 156, 56, 6.
  OctantRun r(5, 3);
  const std::int16_t ramp[5] = {10, 50, 100, 60, 20};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) r.dX.At(x, y) = ramp[x];
  r.angle.Fill(200);
  const std::int64_t candidates = r.Run(1.0, 100.0, 2, 1);
  const std::uint16_t m[5] = {1, 39, 156, 56, 6};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(r.magnitude.At(x, 1), m[x]);
  EXPECT_EQ(r.magnitude.At(4, 0), 6);  // every pixel, not only the examined ones
  // Only the crest passes the pretest; its octant angle 0 is written, and
  // every other angle is cleared.
  EXPECT_EQ(candidates, 1);
  EXPECT_EQ(r.map.At(2, 1), ModelOffsetByte(ModelSqrt(156), ModelSqrt(39), ModelSqrt(56)));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(r.angle.At(x, y), 0) << x << "," << y;
      if (x != 2 || y != 1) {
        EXPECT_EQ(r.map.At(x, y), 0);
      }
    }
  ASSERT_EQ(r.seeds.Count(), 1);
  EXPECT_EQ(SeedPositions(r.seeds, r.map)[0], std::make_pair(std::int64_t{2}, std::int64_t{1}));
}

TEST(OctantScalar, SquaredMagnitudeSaturates) {
  OctantRun r(3, 3);
  r.dX.Fill(-32768);
  r.dY.Fill(-32768);
  r.Run(1.0, 1.0, 0, 1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(r.magnitude.At(x, y), 32767);
}

TEST(OctantScalar, PlateauCountsCandidatesButKeepsNoneWithSubpixel) {
  OctantRun r(5, 5);
  r.magnitude.Fill(50);
  EXPECT_EQ(r.Run(10.0, 10.0, 2, 0), 9);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(r.map.At(x, y), 0);
  EXPECT_EQ(r.seeds.Count(), 0);

  EXPECT_EQ(r.Run(10.0, 10.0, 0, 0), 9);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(r.map.At(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? 65 : 0);
  // Seeds in raster order.
  const auto seeds = SeedPositions(r.seeds, r.map);
  ASSERT_EQ(seeds.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(seeds[i].first, static_cast<std::int64_t>(1 + i % 3));
    EXPECT_EQ(seeds[i].second, static_cast<std::int64_t>(1 + i / 3));
  }
  // The plateau value exactly at the low threshold is still a candidate; one
  // above it is not.
  EXPECT_EQ(r.Run(50.0, 60.0, 0, 0), 9);
  EXPECT_EQ(r.seeds.Count(), 0);
  EXPECT_EQ(r.Run(51.0, 60.0, 0, 0), 0);
}

TEST(OctantScalar, ThresholdLimits) {
  struct Case {
    double low, high;
    std::uint16_t centre;
    std::int64_t candidates, seeds;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.0, 1.0, 1, 1, 1},                                                              // low 0 acts as 1
      {-5.0, 1.0, 1, 1, 1},      {nan, 1.0, 1, 1, 1},       {400.0, 400.0, 400, 1, 1},  // M = T_high and kept: a seed
      {400.0, 401.0, 400, 1, 0}, {400.0, 100.0, 400, 1, 1},  // high below low: every kept pixel a seed
      {1.0, 1.0e9, 32767, 1, 1},                             // high saturates at 32767
      {1.0, nan, 32767, 1, 1},   {1.0, nan, 32766, 1, 0},   {1.0e9, 1.0, 32767, 1, 1},  // low saturates at 32767
  };
  for (const Case& c : cases) {
    OctantRun r = NormAlongX(0, c.centre, 0);
    EXPECT_EQ(r.Run(c.low, c.high, 0, 0), c.candidates) << c.low << " " << c.high;
    EXPECT_EQ(r.seeds.Count(), c.seeds) << c.low << " " << c.high;
  }
}

TEST(OctantScalar, TooSmallImagesTouchNothing) {
  for (auto [w, h] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{0, 0}}) {
    OctantRun r(w, h);
    r.map.Fill(7);
    r.magnitude.Fill(9);
    r.seeds.SetGrowth(2, 3);
    r.seeds.GrowArrayBy(10);  // the step grows to 6
    EXPECT_EQ(r.Run(1.0, 1.0, 2, 1), 0);
    EXPECT_EQ(r.seeds.Count(), 0);
    EXPECT_EQ(r.seeds.Capacity(), 0);
    EXPECT_EQ(r.seeds.Data(), nullptr);
    EXPECT_EQ(r.seeds.Step(), 2);
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x) {
        EXPECT_EQ(r.map.At(x, y), 7);
        EXPECT_EQ(r.magnitude.At(x, y), 9);
      }
  }
}

TEST(OctantScalar, SeedStorageIsReservedForEveryPixel) {
  OctantRun r(7, 6);
  r.magnitude.Fill(5);
  r.Run(1.0, 1.0, 0, 0);
  EXPECT_EQ(r.seeds.Count(), 20);
  EXPECT_EQ(r.seeds.Capacity(), 42);
  const auto step = static_cast<std::int64_t>(42.0 * 0.16666666666666666);
  EXPECT_EQ(r.seeds.Step(), step);
  EXPECT_EQ(r.seeds.InitialStep(), step);
}

TEST(OctantScalar, MarkOctantCandidatesWritesTheOctantAngle) {
  OctantRun r(3, 3);
  r.dX.At(1, 1) = -100;
  r.dY.At(1, 1) = -100;
  r.angle.Fill(9);
  EXPECT_EQ(r.Run(1.0, 1.0, 0, 1, 1), 1);
  EXPECT_EQ(r.map.At(1, 1), 65);
  EXPECT_EQ(r.angle.At(1, 1), 96);  // octant 3
  EXPECT_EQ(r.angle.At(0, 0), 0);   // cleared
  // Angle accuracy 0: no angle is written.
  r.angle.Fill(9);
  EXPECT_EQ(r.Run(1.0, 1.0, 0, 1, 0), 1);
  EXPECT_EQ(r.angle.At(1, 1), 0);
}

}  // namespace
