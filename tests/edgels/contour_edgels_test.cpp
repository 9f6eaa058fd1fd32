#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edgels/edgel_detection.h"
#include "edgels/single_precision.h"
#include "edgel_test_images.h"

namespace {

// Magnitude and angle images with their map, 16-bit or float.
template <class M, class A, class E>
struct Images {
  TestPlane<M> magnitude;
  TestPlane<A> angle;
  TestPlane<E> map;
  SeedList seeds;
  Images(std::int64_t w, std::int64_t h, M m, A a) : magnitude(w, h, m), angle(w, h, a), map(w, h) {}
};
using Images16 = Images<std::uint16_t, std::uint8_t, std::uint8_t>;
using ImagesF = Images<float, float, float>;

std::int64_t Detect(Images16& im, double low, double high, bool subpixel = true, std::uint64_t border = 0) {
  return DetectContourEdgelsScalar(nullptr, im.magnitude.Plane(), im.angle.Plane(), im.map.Plane(), im.seeds, low, high,
                                   subpixel, border);
}
std::int64_t Detect(ImagesF& im, double low, double high, bool subpixel = true, std::uint64_t border = 0) {
  return DetectContourEdgelsFloat(nullptr, im.magnitude.Plane(), im.angle.Plane(), im.map.Plane(), im.seeds, low, high,
                                  subpixel, border);
}

template <class I>
std::int64_t NonZero(I& im) {
  std::int64_t n = 0;
  for (std::int64_t y = 0; y < im.map.height; ++y)
    for (std::int64_t x = 0; x < im.map.width; ++x) n += im.map.At(x, y) != 0;
  return n;
}

TEST(ContourEdgels, TwoEqualPixelsGiveOneEdgelOnTheirMidpoint) {
  // 100 at (2, 2) and (3, 2), 10 around them.
  for (std::uint8_t a : {0, 128}) {
    Images16 im(6, 5, 10, a);
    im.magnitude.At(2, 2) = im.magnitude.At(3, 2) = 100;
    EXPECT_EQ(Detect(im, 1.0, 50.0), 1) << int{a};
    EXPECT_EQ(im.map.At(3, 2), 1);  // half a pixel back toward the left one
    EXPECT_EQ(im.map.At(2, 2), 0);
    ASSERT_EQ(im.seeds.Count(), 1);
    EXPECT_EQ(SeedPositions(im.seeds, im.map)[0], std::make_pair(std::int64_t{3}, std::int64_t{2}));
  }
  // The float form compares along the unfolded angle.
  for (float a : {0.0f, 128.0f}) {
    ImagesF im(6, 5, 10.0f, a);
    im.magnitude.At(2, 2) = im.magnitude.At(3, 2) = 100.0f;
    EXPECT_EQ(Detect(im, 1.0, 50.0), 1) << a;
    const std::int64_t keptX = a == 0.0f ? 2 : 3;
    EXPECT_EQ(im.map.At(keptX, 2), 129.0f);
    EXPECT_EQ(im.map.At(5 - keptX, 2), 0.0f);
  }
}

TEST(ContourEdgels, OffsetBytesAlongX) {
  struct Case {
    std::uint16_t west, centre, east;
    int byte;
  };
  for (const Case& c : {Case{80, 100, 60, 44}, Case{100, 100, 99, 1}, Case{60, 100, 80, 86}, Case{101, 100, 0, 0},
                        Case{0, 100, 100, 0}}) {
    Images16 im(3, 3, 0, 0);
    im.magnitude.At(0, 1) = c.west;
    im.magnitude.At(1, 1) = c.centre;
    im.magnitude.At(2, 1) = c.east;
    EXPECT_EQ(Detect(im, 1.0, 1.0), c.byte != 0 ? 1 : 0);
    EXPECT_EQ(im.map.At(1, 1), c.byte) << c.west << " " << c.east;
  }
}

TEST(ContourEdgels, DiagonalNeighboursEnterThroughTheBilinearWeights) {
  // At angle 32 (45 degrees) the upper value is (8192*P_diag + 1406*M + 4096)
  // >> 14 when the axis neighbours are 0: 200 gives 108 (rejected), 180 gives
  // 98 (kept). The diagonal is NE for folded angles below 64, NW above; the
  // lower side takes the opposite diagonal.
  struct Case {
    std::uint8_t angle;
    int dx, dy;
    std::uint16_t value;
    bool kept;
  };
  const Case cases[] = {
      {32, 1, -1, 200, false}, {32, 1, -1, 180, true},    {160, 1, -1, 200, false}, {96, -1, -1, 200, false},
      {96, -1, -1, 180, true}, {224, -1, -1, 200, false}, {32, -1, 1, 200, false},  {32, -1, 1, 180, true},
      {96, 1, 1, 200, false},  {32, -1, -1, 60000, true},  // NW does not enter at 45 degrees
  };
  for (const Case& c : cases) {
    Images16 im(3, 3, 0, c.angle);
    im.magnitude.At(1, 1) = 100;
    im.magnitude.At(1 + c.dx, 1 + c.dy) = c.value;
    EXPECT_EQ(Detect(im, 1.0, 1.0), c.kept ? 1 : 0) << int{c.angle} << " " << c.dx << "," << c.dy;
  }
}

TEST(ContourEdgels, FloatInterpolatesBilinearlyAlongTheAngle) {
  // Bilinear value one pixel from the centre at angle a, over the cell of the
  // centre, its horizontal and vertical neighbours and the diagonal.
  // The diagonal cell corner is set on the side ahead (equality kept) or on
  // the side behind (equality rejected); all other neighbours are 0.
  for (float a : {20.0f, 32.0f, 45.0f, 70.0f, 100.0f, 150.0f, 200.0f, 240.0f}) {
    for (float diagonal : {150.0f, 170.0f, 190.0f}) {
      for (int side : {1, -1}) {
        ImagesF im(3, 3, 0.0f, a);
        const double phi = a * 3.141592653589793 / 128.0;
        const int hx = std::cos(phi) >= 0 ? side : -side;
        const int vy = std::sin(phi) >= 0 ? -side : side;
        im.magnitude.At(1, 1) = 100.0f;
        im.magnitude.At(1 + hx, 1 + vy) = diagonal;
        const double c = std::abs(std::cos(phi)), s = std::abs(std::sin(phi));
        const double value = c * s * diagonal + (1 - c) * (1 - s) * 100.0;
        const bool kept = side == 1 ? 100.0 >= value : 100.0 > value;
        EXPECT_EQ(Detect(im, 1.0, 1.0), kept ? 1 : 0) << a << " " << diagonal << " " << side;
      }
    }
  }
}

TEST(ContourEdgels, SubpixelOffMarksTheCentre) {
  Images16 im(3, 3, 0, 0);
  im.magnitude.At(0, 1) = 80;
  im.magnitude.At(1, 1) = 100;
  EXPECT_EQ(Detect(im, 1.0, 1.0, false), 1);
  EXPECT_EQ(im.map.At(1, 1), 65);
  ImagesF fm(3, 3, 0.0f, 0.0f);
  fm.magnitude.At(0, 1) = 80.0f;
  fm.magnitude.At(1, 1) = 100.0f;
  EXPECT_EQ(Detect(fm, 1.0, 1.0, false), 1);
  EXPECT_EQ(fm.map.At(1, 1), 65.0f);
}

TEST(ContourEdgels, Thresholds) {
  struct Case {
    double low, high;
    std::uint16_t m;
    std::int64_t kept, seeds;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0.0, 1.0, 1, 0, 0},  // low raised to 1: M must exceed 1
      {0.0, 1.0, 2, 1, 1},         {nan, 1.0, 2, 1, 1},
      {10.0, 1.0, 10, 0, 0},                                     // equal to the truncated low: never kept
      {10.7, 1.0, 11, 1, 1},       {1.0, 40000.0, 40000, 1, 0},  // seeds need M above the high threshold
      {1.0, 40000.0, 40001, 1, 1}, {1.0, nan, 2, 1, 1},          // a NaN high makes every edgel a seed
      {1.0, 1.0e30, 65535, 1, 0},
  };
  for (const Case& c : cases) {
    Images16 im(3, 3, 0, 0);
    im.magnitude.At(1, 1) = c.m;
    EXPECT_EQ(Detect(im, c.low, c.high), c.kept) << c.low << " " << c.m;
    EXPECT_EQ(im.seeds.Count(), c.seeds) << c.low << " " << c.m;
  }
  for (auto [low, m, kept] :
       {std::tuple{0.0, 1.0f, 0}, std::tuple{0.0, 1.0001f, 1}, std::tuple{5.5, 5.5f, 0}, std::tuple{5.5, 5.6f, 1}}) {
    ImagesF im(3, 3, 0.0f, 0.0f);
    im.magnitude.At(1, 1) = m;
    EXPECT_EQ(Detect(im, low, 100.0), kept) << low << " " << m;
  }
  ImagesF im(3, 3, 0.0f, 0.0f);
  im.magnitude.At(1, 1) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Detect(im, 1.0, 1.0), 0);
}

TEST(ContourEdgels, BorderLimitsTheExaminedArea) {
  // Isolated peaks everywhere: only the interior less its frame is examined.
  auto peaks = [](auto& im, auto value) {
    for (std::int64_t y = 0; y < im.magnitude.height; y += 2)
      for (std::int64_t x = 0; x < im.magnitude.width; x += 2) im.magnitude.At(x, y) = value;
  };
  Images16 im(8, 8, 0, 0);
  peaks(im, std::uint16_t{50});
  EXPECT_EQ(Detect(im, 1.0, 1.0, true, 0), 9);  // examined 1..6: peaks at 2, 4, 6
  EXPECT_EQ(Detect(im, 1.0, 1.0, true, 1), 4);  // examined 2..5: peaks at 2, 4
  ImagesF fm(9, 9, 0.0f, 0.0f);
  peaks(fm, 50.0f);
  EXPECT_EQ(Detect(fm, 1.0, 1.0, true, 2), 1);  // examined 3..5: only (4, 4)
}

TEST(ContourEdgels, TooSmallInteriorLeavesTheMapAlone) {
  Images16 im(4, 4, 50, 0);
  im.map.Fill(7);
  im.seeds.Resize(3, false);
  EXPECT_EQ(Detect(im, 1.0, 1.0, true, 1), 0);
  EXPECT_EQ(im.seeds.Count(), 0);
  EXPECT_EQ(im.map.At(0, 0), 7);
  EXPECT_EQ(im.map.At(2, 2), 7);
  ImagesF fm(5, 5, 50.0f, 0.0f);
  fm.map.Fill(7.0f);
  EXPECT_EQ(Detect(fm, 1.0, 1.0, true, 2), 0);
  EXPECT_EQ(Detect(fm, 1.0, 1.0, true, ~std::uint64_t{0}), 0);
  EXPECT_EQ(fm.map.At(2, 2), 7.0f);
}

TEST(ContourEdgels, MapClearedAndSeedsFitted) {
  Images16 im(9, 9, 0, 0);
  im.map.Fill(7);
  for (std::int64_t x = 2; x < 8; x += 2) im.magnitude.At(x, 4) = static_cast<std::uint16_t>(10 * x);
  EXPECT_EQ(Detect(im, 1.0, 30.0), 3);
  EXPECT_EQ(NonZero(im), 3);
  EXPECT_EQ(im.seeds.Count(), 2);  // 40 and 60
  EXPECT_EQ(im.seeds.Capacity(), 2);
}

TEST(ContourEdgels, FloatAngle256BehavesLikeZero) {
  for (float a : {0.0f, 256.0f}) {
    ImagesF im(3, 3, 0.0f, a);
    im.magnitude.At(0, 1) = 60.0f;
    im.magnitude.At(1, 1) = 100.0f;
    im.magnitude.At(2, 1) = 80.0f;
    EXPECT_EQ(Detect(im, 1.0, 1.0), 1);
    // d = M - behind = 40; v = 1 + 128*40/(100 + 40 - 80 + 2^-23).
    EXPECT_EQ(im.map.At(1, 1), static_cast<float>(1.0 + 128.0 * 40.0 / (60.0 + 1.1920928955078125e-07))) << a;
  }
}

}  // namespace

namespace {

TEST(ContourEdgels, FloatValuesPastTheSingleRangeRoundToInfinity) {
  EXPECT_EQ(ToSingle(1.0e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(-1.0e300), -std::numeric_limits<float>::infinity());
  const double max = std::numeric_limits<float>::max();
  EXPECT_EQ(ToSingle(max), std::numeric_limits<float>::max());
  EXPECT_EQ(ToSingle(max + 0x1p102), std::numeric_limits<float>::max());
  EXPECT_EQ(ToSingle(max + 0x1p103), std::numeric_limits<float>::infinity());
  // A high threshold past the float range seeds nothing; magnitudes near the
  // top of the float range still give their offset.
  ImagesF im(3, 3, 0.0f, 0.0f);
  im.magnitude.At(1, 1) = 3.0e38f;
  im.magnitude.At(2, 1) = 3.0e38f;
  EXPECT_EQ(Detect(im, 1.0, 1.0e300), 1);
  EXPECT_EQ(im.seeds.Count(), 0);
  EXPECT_EQ(im.map.At(1, 1), 129.0f);
}

}  // namespace
