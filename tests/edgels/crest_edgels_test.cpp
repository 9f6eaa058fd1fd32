// Crest edgels, scalar 16-bit and float forms: polarity passes and their seed
// order, thresholds, the offset byte of both polarities, the interpolation weights,
// the examined area and the float form's profile test.
#include <gtest/gtest.h>

#include <cmath>

#include "edgels/edgel_detection.h"
#include "edgel_test_images.h"
#include "platform/testing/zav_test_control.h"

namespace {

template <class S, class A, class E>
struct Images {
  TestPlane<S> strength;
  TestPlane<A> angle;
  TestPlane<E> map;
  SeedList seeds;
  Images(std::int64_t w, std::int64_t h, S s, A a) : strength(w, h, s), angle(w, h, a), map(w, h) {}
};
using Images16 = Images<std::int16_t, std::uint8_t, std::uint8_t>;
using ImagesF = Images<float, float, float>;

std::int64_t Detect(Images16& im, double low, double high, std::int32_t polarity, bool subpixel = true,
                    std::uint64_t border = 0) {
  return DetectCrestEdgelsScalar(nullptr, im.strength.Plane(), im.angle.Plane(), im.map.Plane(), im.seeds, low, high,
                                 polarity, subpixel, border);
}
std::int64_t Detect(ImagesF& im, double low, double high, std::int32_t polarity, bool subpixel = true,
                    std::uint64_t border = 0, const ImagePlane<const float>& profile = {},
                    const ImagePlane<const std::uint8_t>& bytes = {}) {
  return DetectCrestEdgelsFloat(nullptr, im.strength.Plane(), im.angle.Plane(), im.map.Plane(), im.seeds, low, high,
                                polarity, subpixel, border, profile, bytes);
}

using Positions = std::vector<std::pair<std::int64_t, std::int64_t>>;

// A dark crest (positive strength) in column 2 and a bright one (negative) in
// column 6, both with a normal along x.
template <class I, class T>
void TwoCrests(I& im, T peak) {
  for (std::int64_t y = 0; y < im.strength.height; ++y) {
    im.strength.At(1, y) = im.strength.At(3, y) = peak / 2;
    im.strength.At(2, y) = peak;
    im.strength.At(5, y) = im.strength.At(7, y) = -peak / 2;
    im.strength.At(6, y) = -peak;
  }
}

TEST(CrestEdgels, PolarityChoosesThePassesAndPositiveSeedsComeFirst) {
  const Positions positive = {{2, 1}, {2, 2}, {2, 3}};
  const Positions negative = {{6, 1}, {6, 2}, {6, 3}};
  Positions both = positive;
  both.insert(both.end(), negative.begin(), negative.end());
  struct Case {
    std::int32_t polarity;
    const Positions& seeds;
  };
  for (const Case& c : {Case{kCrestPolarityPositive, positive}, Case{kCrestPolarityNegative, negative},
                        Case{kCrestPolarityBoth, both}}) {
    SCOPED_TRACE(c.polarity);
    Images16 im(9, 5, 0, 0);
    TwoCrests(im, std::int16_t{100});
    EXPECT_EQ(Detect(im, 10.0, 20.0, c.polarity), static_cast<std::int64_t>(c.seeds.size()));
    EXPECT_EQ(SeedPositions(im.seeds, im.map), c.seeds);
    ImagesF fm(9, 5, 0.0f, 0.0f);
    TwoCrests(fm, 100.0f);
    EXPECT_EQ(Detect(fm, 10.0, 20.0, c.polarity), static_cast<std::int64_t>(c.seeds.size()));
    EXPECT_EQ(SeedPositions(fm.seeds, fm.map), c.seeds);
    // Both polarities are encoded alike: a centred crest lies on its pixel.
    EXPECT_EQ(im.map.At(c.seeds[0].first, 2), 65);
    EXPECT_EQ(fm.map.At(c.seeds[0].first, 2), 65.0f);
  }
  // Any other polarity code runs no pass.
  Images16 im(9, 5, 0, 0);
  TwoCrests(im, std::int16_t{100});
  EXPECT_EQ(Detect(im, 10.0, 20.0, 3), 0);
}

// Three pixels in a row, angle 0: U is the east value, L the west one.
TEST(CrestEdgels, OffsetBytesOfBothPolarities) {
  struct Case {
    std::int16_t s, u, l;
    std::uint8_t byte;
  };
  // An odd D rounds its half up in the negative pass: 86 against 87.
  const Case cases[] = {{100, 99, 98, 86}, {-100, -99, -98, 87}, {100, 60, 80, 44}, {-100, -60, -80, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    Images16 im(3, 3, 0, 0);
    im.strength.At(1, 1) = c.s;
    im.strength.At(2, 1) = c.u;
    im.strength.At(0, 1) = c.l;
    ASSERT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityBoth), 1);
    EXPECT_EQ(im.map.At(1, 1), c.byte);
    Detect(im, 1.0, 1.0, kCrestPolarityBoth, false);
    EXPECT_EQ(im.map.At(1, 1), 65);
  }
}

TEST(CrestEdgels, BilinearWeightsAtAngleOneAndTheFoldedHalfTurn) {
  // Angle byte 1: weights 0, 402, 5, 15977 give U = 10 from E 10, NE 40, N 0 and
  // L = 11 from W 11, SW 7, S 0; the byte is that of (30, L 11, U 10).
  Images16 im(3, 3, 0, 1);
  im.strength.At(1, 1) = 30;
  im.strength.At(2, 1) = 10;
  im.strength.At(2, 0) = 40;
  im.strength.At(0, 1) = 11;
  im.strength.At(0, 2) = 7;
  ASSERT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityPositive), 1);
  EXPECT_EQ(im.map.At(1, 1), ModelOffsetByte(30, 11, 10));
  // An angle of 128 compares with W and E like 0 and measures toward E.
  for (std::uint8_t a : {0, 128}) {
    Images16 h(3, 3, 0, a);
    h.strength.At(1, 1) = 100;
    h.strength.At(2, 1) = 80;
    h.strength.At(0, 1) = 20;
    ASSERT_EQ(Detect(h, 1.0, 1.0, kCrestPolarityPositive), 1);
    EXPECT_GT(h.map.At(1, 1), 65) << int{a};
  }
}

TEST(CrestEdgels, ThresholdsAreStrictAndTheLowOneIsAtLeastOne) {
  struct Case {
    std::int16_t s;
    double low, high;
    std::int64_t kept, seeds;
  };
  const Case cases[] = {
      {2, 0.0, 0.0, 1, 1},    {1, 0.0, 0.0, 0, 0},    {1, NAN, 0.0, 0, 0},        {10, 10.0, 0.0, 0, 0},
      {-10, 10.0, 0.0, 0, 0}, {11, 10.0, 0.0, 1, 1},  {50, 1.0, 50.0, 1, 0},      {-50, 1.0, 50.0, 1, 0},
      {51, 1.0, 50.0, 1, 1},  {-51, 1.0, 50.0, 1, 1}, {3000, 1.0, 40000.0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " low " << c.low << " high " << c.high);
    Images16 im(3, 3, 0, 0);
    im.strength.At(1, 1) = c.s;
    EXPECT_EQ(Detect(im, c.low, c.high, kCrestPolarityBoth), c.kept);
    EXPECT_EQ(im.seeds.Count(), c.seeds);
  }
}

TEST(CrestEdgels, TooSmallInteriorsLeaveTheMapAndExamineOnlyTheInnerFrame) {
  Images16 tiny(4, 4, 100, 0);
  tiny.map.Fill(9);
  tiny.seeds.GrowArrayBy(2);
  EXPECT_EQ(Detect(tiny, 1.0, 1.0, kCrestPolarityBoth, true, 1), 0);
  EXPECT_EQ(tiny.seeds.Count(), 0);
  EXPECT_EQ(tiny.map.At(1, 1), 9);
  // 5 x 5, border 0: only the centre 3 x 3 pixels are examined.
  Images16 im(5, 5, 0, 0);
  for (std::int64_t y = 0; y < 5; ++y) im.strength.At(0, y) = im.strength.At(4, y) = 100;
  im.strength.At(2, 0) = 100;
  EXPECT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityPositive), 0);
  EXPECT_EQ(im.map.At(4, 2), 0);
}

TEST(CrestEdgels, FlatTopRowKeepsNothingInSixteenBitsAndBothMidpointsInFloat) {
  const int row[6] = {20, 50, 100, 100, 50, 20};
  Images16 im(8, 3, 0, 0);
  ImagesF fm(8, 3, 0.0f, 0.0f);
  ImagesF neg(8, 3, 0.0f, 0.0f);
  for (int x = 0; x < 6; ++x) {
    im.strength.At(x + 1, 1) = static_cast<std::int16_t>(row[x]);
    fm.strength.At(x + 1, 1) = static_cast<float>(row[x]);
    neg.strength.At(x + 1, 1) = -static_cast<float>(row[x]);
  }
  EXPECT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityPositive), 0);
  EXPECT_EQ(Detect(fm, 1.0, 1.0, kCrestPolarityPositive), 2);
  EXPECT_EQ(fm.map.At(3, 1), 129.0f);
  EXPECT_EQ(fm.map.At(4, 1), 1.0f);
  EXPECT_EQ(Detect(neg, 1.0, 1.0, kCrestPolarityNegative), 0);
}

TEST(CrestEdgelsFloat, NegativePassWithoutSubpixelLeavesOutTwoPixelFrame) {
  ImagesF im(9, 8, 0.0f, 64.0f);
  // Crests along x with a normal along y, on the second row of the interior.
  for (std::int64_t x = 0; x < 9; ++x) {
    im.strength.At(x, 1) = -100.0f;
    im.strength.At(x, 0) = im.strength.At(x, 2) = -50.0f;
    im.strength.At(x, 5) = 100.0f;
    im.strength.At(x, 4) = im.strength.At(x, 6) = 50.0f;
  }
  EXPECT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityBoth, true), 14);
  EXPECT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityBoth, false), 7);
  EXPECT_EQ(im.map.At(3, 1), 0.0f);
  EXPECT_EQ(im.map.At(3, 5), 65.0f);
  ImagesF narrow(40, 3, -100.0f, 0.0f);
  EXPECT_EQ(Detect(narrow, 1.0, 1.0, kCrestPolarityNegative, false), 0);
}

TEST(CrestEdgelsFloat, AngleOf128MeasuresTowardWest) {
  ImagesF im(3, 3, 0.0f, 128.0f);
  im.strength.At(1, 1) = 100.0f;
  im.strength.At(0, 1) = 80.0f;
  im.strength.At(2, 1) = 20.0f;
  ASSERT_EQ(Detect(im, 1.0, 1.0, kCrestPolarityPositive), 1);
  EXPECT_GT(im.map.At(1, 1), 65.0f);
}

TEST(CrestEdgelsFloat, ProfileTestNeedsAStrictExtremumAcrossTheCrest) {
  // Strength: a crest at (3, 3) with its normal along x (angle 0) or at angle 40.
  const auto run = [](float angle, const std::vector<float>& across, bool vertical, bool asBytes, std::int64_t at) {
    ImagesF im(7, 7, 0.0f, angle);
    im.strength.At(at, 3) = 100.0f;
    TestPlane<float> profile(7, 7, 0.0f);
    TestPlane<std::uint8_t> bytes(7, 7, 0);
    // The profile varies across one axis only and is constant along the other.
    for (int k = -2; k <= 2; ++k) {
      for (std::int64_t j = 0; j < 7; ++j) {
        const std::int64_t x = vertical ? j : at + k;
        const std::int64_t y = vertical ? 3 + k : j;
        if (x < 0 || x >= 7) continue;
        profile.At(x, y) = across[static_cast<std::size_t>(k + 2)];
        bytes.At(x, y) = static_cast<std::uint8_t>(across[static_cast<std::size_t>(k + 2)]);
      }
    }
    const auto p = profile.Plane();
    const auto b = bytes.Plane();
    const ImagePlane<const float> pf{p.data, p.pitch, p.width, p.height};
    const ImagePlane<const std::uint8_t> pb{b.data, b.pitch, b.width, b.height};
    return asBytes ? Detect(im, 1.0, 1.0, kCrestPolarityPositive, true, 0, {}, pb)
                   : Detect(im, 1.0, 1.0, kCrestPolarityPositive, true, 0, pf, {});
  };
  const std::vector<float> peak = {10, 20, 30, 20, 10};
  const std::vector<float> flat = {20, 20, 20, 20, 20};
  for (const bool asBytes : {false, true}) {
    SCOPED_TRACE(asBytes);
    EXPECT_EQ(run(0.0f, peak, false, asBytes, 3), 1);
    EXPECT_EQ(run(0.0f, flat, false, asBytes, 3), 0);
    // Octant 1: the column above and below the pixel.
    EXPECT_EQ(run(40.0f, peak, true, asBytes, 3), 1);
    EXPECT_EQ(run(40.0f, peak, false, asBytes, 3), 0);
    // Next to the image edge two samples would lie outside: the test fails.
    EXPECT_EQ(run(0.0f, peak, false, asBytes, 1), 0);
  }
}

}  // namespace

namespace {

std::int64_t DetectVector(Images16& im, double low, double high, std::int32_t polarity, bool subpixel = true,
                          std::uint64_t border = 0) {
  return DetectCrestEdgelsSse2(nullptr, im.strength.Plane(), im.angle.Plane(), im.map.Plane(), im.seeds, low, high,
                               polarity, subpixel, border);
}

class CrestEdgelsVector : public testing::Test {
 protected:
  void SetUp() override {
    if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no SSE4.1 on this processor";
    zav_test::ResetMultiProcessing();
  }
  void TearDown() override {
    zav_test::ResetMultiProcessing();
    zav_test::ResetPlatform();
  }
  // Workers 0: the calling thread; otherwise a split size of 4 splits every image here.
  static void UseWorkers(std::int64_t workers) {
    zav_test::SetWorkerCount(workers == 0 ? 1 : workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, workers == 0 ? 100000 : 4, 64, 64);
  }
};

// The 128-bit form's own rule at its worked values: ties kept, its rounding of U and L,
// the offset from s + 1, thresholds clamped to 16 bits, the block pretest.
TEST_F(CrestEdgelsVector, OwnRuleAtWorkedValues) {
  {
    Images16 im(20, 17, 0, 0);
    const int row[6] = {20, 50, 100, 100, 50, 20};
    for (int x = 0; x < 6; ++x) im.strength.At(x + 5, 8) = static_cast<std::int16_t>(row[x]);
    EXPECT_EQ(DetectVector(im, 1.0, 1.0, kCrestPolarityPositive), 2);
    EXPECT_EQ(im.map.At(7, 8), 127);
    EXPECT_EQ(im.map.At(8, 8), 3);
  }
  {
    // Angle byte 1: U = 11 and L = 10 here (the scalar form has 10 and 11).
    Images16 im(20, 17, 0, 1);
    im.strength.At(9, 8) = 30;
    im.strength.At(10, 8) = 10;
    im.strength.At(10, 7) = 40;
    im.strength.At(8, 8) = 11;
    im.strength.At(8, 9) = 7;
    DetectVector(im, 1.0, 1.0, kCrestPolarityPositive);
    EXPECT_EQ(im.map.At(9, 8), ModelOffsetByte(31, 10, 11));
  }
  struct Case {
    std::int16_t s;
    double low, high;
    std::int64_t kept, seeds;
  };
  const Case cases[] = {
      {1, 0.0, 0.0, 1, 1},    {10, 10.0, 0.0, 1, 1},        {-10, 10.0, 0.0, 1, 1},  {50, 1.0, 50.0, 1, 0},
      {-50, 1.0, 50.0, 1, 1}, {-32767, 1.0, 40000.0, 1, 1}, {32767, 1.0, 1.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " low " << c.low << " high " << c.high);
    Images16 im(20, 17, 0, 0);
    im.strength.At(9, 8) = c.s;
    EXPECT_EQ(DetectVector(im, c.low, c.high, kCrestPolarityBoth), c.kept);
    EXPECT_EQ(im.seeds.Count(), c.seeds);
  }
}

// Split into bands or not, with any worker count: the same map, count and seeds, and
// for polarity Any the seeds in the unsplit order.
TEST_F(CrestEdgelsVector, BandedRunsEqualTheUnsplitRun) {
  const std::int64_t w = 53, h = 70;
  const auto fill = [&](Images16& im) {
    std::uint32_t state = 7;
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        state = state * 1664525u + 1013904223u;
        im.strength.At(x, y) = static_cast<std::int16_t>(static_cast<int>(state >> 20) % 1200 - 600);
        im.angle.At(x, y) = static_cast<std::uint8_t>((state >> 8) & 0xFF);
      }
    }
  };
  for (const std::int32_t polarity : {kCrestPolarityPositive, kCrestPolarityNegative, kCrestPolarityBoth}) {
    UseWorkers(0);
    Images16 reference(w, h, 0, 0);
    fill(reference);
    const std::int64_t kept = DetectVector(reference, 100.0, 300.0, polarity);
    ASSERT_GT(kept, 0);
    const auto seeds = SeedPositions(reference.seeds, reference.map);
    for (const std::int64_t workers : {1, 2, 3, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "polarity " << polarity << " workers " << workers);
      UseWorkers(workers);
      Images16 im(w, h, 0, 0);
      fill(im);
      EXPECT_EQ(DetectVector(im, 100.0, 300.0, polarity), kept);
      EXPECT_EQ(im.map.pixels, reference.map.pixels);
      EXPECT_EQ(SeedPositions(im.seeds, im.map), seeds);
    }
  }
  // The split runs did run on worker teams.
  EXPECT_GT(zav_test::TeamsCreated(), 0);
}

}  // namespace
