/*
 * Runs the edgel search that starts from X and Y derivative images: one call writes magnitude,
 * angle and map and collects the seeds. The tests first pin down the two arithmetic helpers, the
 * table angle and the offset byte, against arctangent and integer division. They then drive whole
 * runs through a small fixture that picks the 16-bit or float form from its derivative type. Most
 * images are 3 x 3, where only (1, 1) has a full neighbourhood, so the returned count is 0 or 1
 * and the outputs can be checked by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"
#include "edgels/edgel_tables.h"
#include "edgel_test_images.h"

namespace {

// Derivative images with the three images the run writes.
template <class D, class M, class A>
struct XYRun {
  // Inputs of the run; a test sets them before Detect, which may be called again on the same
  // fixture.
  TestPlane<D> dX, dY;
  TestPlane<M> magnitude;
  TestPlane<A> angle;
  TestPlane<A> map;
  SeedList seeds;
  XYRun(std::int64_t w, std::int64_t h) : dX(w, h), dY(w, h), magnitude(w, h), angle(w, h), map(w, h) {}
  // The clear flags default to true; tests that look for untouched pixels must pass false, or the
  // old values outside the computed area are lost.
  std::int64_t Detect(double low, double high, bool subpixel = true, std::uint64_t border = 0,
                      bool clearMagnitude = true, bool clearAngle = true) {
    // The condition is a compile-time one, so the call for the other pixel type is discarded
    // rather than compiled with planes that do not fit it.
    if constexpr (std::is_same_v<D, float>) {
      return DetectContourEdgelsXYFloat(dX.Plane(), dY.Plane(), magnitude.Plane(), angle.Plane(), map.Plane(), seeds,
                                        low, high, subpixel, border, clearMagnitude, clearAngle);
    } else {
      return DetectContourEdgelsXYScalar(dX.Plane(), dY.Plane(), magnitude.Plane(), angle.Plane(), map.Plane(), seeds,
                                         low, high, subpixel, border, clearMagnitude, clearAngle);
    }
  }
};
using Run16 = XYRun<std::int16_t, std::uint16_t, std::uint8_t>;
using RunF = XYRun<float, float, float>;

// A full turn is 256 steps and image y points down, so an upward gradient (0, -80) is 64. Just
// below a full turn the result wraps: (200, 3) lies at about 255.4 and gives 0.
TEST(TableGradientAngle, AnglesOfTheWorkedGradients) {
  struct Case {
    std::int16_t dx, dy;
    int angle;
  };
  const Case cases[] =
      {
          {80, 0, 0},       {0, -80, 64},     {-80, 0, 128},   {0, 80, 192}, {100, -100, 32},
          {-100, -100, 96}, {-100, 100, 160}, {100, 100, 224}, {1000, 1, 0}, {200, 3, 0},
          {36, -2, 2},      {-32768, 0, 128}, {0, -32768, 64},  // -32768 counts as -32767
      };
  for (const Case& c : cases) EXPECT_EQ(edgel_rules::TableGradientAngle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
}

TEST(TableGradientAngle, WithinTheTableStepOfTheTrueAngle) {
  for (int dx = -300; dx <= 300; dx += 7) {
    for (int dy = -300; dy <= 300; dy += 11) {
      if (dx == 0 && dy == 0) continue;
      double truth = std::atan2(-dy, dx) * 128.0 / 3.141592653589793;
      if (truth < 0) truth += 256.0;
      const int a = edgel_rules::TableGradientAngle(static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy));
      double diff = std::abs(a - truth);
      // Distance around the circle: angle 0 against a true 255.4 differs by 0.6, not by 255.4.
      diff = std::min(diff, 256.0 - diff);
      EXPECT_LT(diff, 1.5) << dx << "," << dy;
    }
  }
}

// The double-division offset of a kept pixel against the integer one: every
// triple with a centre up to 160, then centres at the top of the root range
// with every neighbour pair near the centre (divisors 0 .. 400, the quotients
// closest below an integer) and a grid over the whole range (large divisors).
TEST(KeptOffsetByte, EqualsTheIntegerDivisionWheneverTheNeighboursAreAtMostTheCentre) {
  // Reports a mismatching triple and carries on, so one run lists the failures instead of stopping
  // at the first.
  const auto check = [](std::int32_t a, std::int32_t l, std::int32_t u) {
    const int expected = edgel_rules::OffsetByte(a, l, u);
    const int got = edgel_rules::KeptOffsetByte(a, l, u);
    if (got != expected) ADD_FAILURE() << a << " " << l << " " << u << ": " << got << " instead of " << expected;
    return got == expected;
  };
  std::int64_t mismatches = 0;
  for (std::int32_t a = 0; a <= 160; ++a)
    for (std::int32_t l = 0; l <= a; ++l)
      for (std::int32_t u = 0; u <= a; ++u) mismatches += check(a, l, u) ? 0 : 1;
  // The smallest centre here is 1000, so a - 200 stays positive and the divisor (a - l) + (a - u)
  // covers 0 to 400.
  for (const std::int32_t a : {46340, 46339, 65535, 40000, 1000}) {
    for (std::int32_t l = a - 200; l <= a; ++l)
      for (std::int32_t u = a - 200; u <= a; ++u) mismatches += check(a, l, u) ? 0 : 1;
    for (std::int32_t l = 0; l <= a; l += 97)
      for (std::int32_t u = 0; u <= a; u += 89) mismatches += check(a, l, u) ? 0 : 1;
  }
  EXPECT_EQ(mismatches, 0);
  // Worked values: flat, the fit's ends and its middle.
  EXPECT_EQ(edgel_rules::KeptOffsetByte(500, 500, 500), 65);
  EXPECT_EQ(edgel_rules::KeptOffsetByte(10, 10, 0), 1);    // (0 + 5) / 10 + 1
  EXPECT_EQ(edgel_rules::KeptOffsetByte(10, 0, 10), 129);  // (1280 + 5) / 10 + 1
  // Equal neighbours leave the peak on the pixel: (1280 + 10) / 20 + 1 = 65 in integers.
  EXPECT_EQ(edgel_rules::KeptOffsetByte(100, 90, 90), ModelOffsetByte(100, 90, 90));
  EXPECT_EQ(edgel_rules::KeptOffsetByte(46340, 0, 46339), ModelOffsetByte(46340, 0, 46339));
}

// The worked row: X derivatives 72, 80, 76 (Y 0) give magnitudes 81, 100, 90.
template <class R>
void FillWorkedRow(R& r) {
  // The three rows are alike, so the gradient stays along x and the peak is decided by the west
  // and east columns.
  for (std::int64_t y = 0; y < 3; ++y) {
    r.dX.At(0, y) = 72;
    r.dX.At(1, y) = 80;
    r.dX.At(2, y) = 76;
  }
}

TEST(ContourEdgelsXY, WorkedRow) {
  Run16 r(3, 3);
  FillWorkedRow(r);
  EXPECT_EQ(r.Detect(1.0, 1.0), 1);
  EXPECT_EQ(r.magnitude.At(0, 1), 81);
  EXPECT_EQ(r.magnitude.At(1, 1), 100);
  EXPECT_EQ(r.magnitude.At(2, 1), 90);
  EXPECT_EQ(r.angle.At(1, 1), 0);
  // a = 2560, l = 2304, u = 2429, D = 387.
  EXPECT_EQ(r.map.At(1, 1), 86);
  // The fit uses square roots, not the magnitudes: 81, 100, 90 directly would give (128 * 19 + 14)
  // / 29 + 1 = 85, while the scaled roots give (128 * 256 + 193) / 387 + 1 = 86.
  EXPECT_EQ(r.map.At(1, 1), ModelOffsetByte(ModelSqrt(100), ModelSqrt(81), ModelSqrt(90)));
  EXPECT_EQ(r.Detect(1.0, 1.0, false), 1);
  EXPECT_EQ(r.map.At(1, 1), 65);
}

TEST(ContourEdgelsXY, FloatWorkedRowFitsOnTheSquareRoots) {
  // Magnitudes 81, 100, 90.25 (roots 9, 10, 9.5); the gradient along +x has
  // angle 256, whose value ahead is E.
  RunF r(3, 3);
  FillWorkedRow(r);
  EXPECT_EQ(r.Detect(1.0, 1.0), 1);
  EXPECT_EQ(r.magnitude.At(2, 1), 90.25f);
  EXPECT_EQ(r.angle.At(1, 1), 256.0f);
  // Roots 9, 10, 9.5 give 1 + 128 * 1 / (1 + 0.5) = 86.3333.
  EXPECT_FLOAT_EQ(r.map.At(1, 1), 86.333328f);
  // One sixth of a pixel ahead of the centre.
  EXPECT_NEAR((r.map.At(1, 1) - 65.0) / 128.0, 1.0 / 6.0, 1e-6);
  EXPECT_EQ(r.Detect(1.0, 1.0, false), 1);
  EXPECT_EQ(r.map.At(1, 1), 65.0f);
}

// The float form reports the +x direction as 256 where the table form gives 0; code that compares
// angles of the two forms must treat these as equal.
TEST(ContourEdgelsXY, FloatAngles) {
  struct Case {
    float dx, dy, angle;
  };
  for (const Case& c : {Case{80, 0, 256}, Case{0, -80, 64}, Case{0, 80, 192}, Case{-80, 0, 128}}) {
    RunF r(3, 3);
    r.dX.At(1, 1) = c.dx;
    r.dY.At(1, 1) = c.dy;
    r.Detect(1.0, 1.0);
    EXPECT_FLOAT_EQ(r.angle.At(1, 1), c.angle) << c.dx << "," << c.dy;
    EXPECT_NE(r.map.At(1, 1), 0.0f);
  }
}

// Equal derivatives everywhere: a plateau of equal magnitudes at the angle of
// the derivatives, kept exactly where the four weights sum to at most 16384.
TEST(ContourEdgelsXY, PlateauKeptUnlessTheWeightsSumAbove16384) {
  std::array<bool, 256> seen{};
  for (int dx = -40; dx <= 40; ++dx) {
    for (int dy = -40; dy <= 40; ++dy) {
      // The magnitude is (dx * dx + dy * dy) >> 6, so a sum below 128 gives at most 1 and would
      // fail the low threshold of 1 whatever the weights are.
      if (dx * dx + dy * dy < 128 || dx * dx + dy * dy > 1600) continue;
      const int a = edgel_rules::TableGradientAngle(static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy));
      if (seen[static_cast<std::size_t>(a)]) continue;
      seen[static_cast<std::size_t>(a)] = true;
      Run16 r(3, 3);
      r.dX.Fill(static_cast<std::int16_t>(dx));
      r.dY.Fill(static_cast<std::int16_t>(dy));
      int sum = 0;
      // On a plateau of magnitude M the interpolated sum is M times this weight sum, compared with
      // 16384 * M. An excess of one in the weights becomes M units, and M is at least 2 here, more
      // than the single unit the upper side tolerates.
      for (std::size_t w = 0; w < 4; ++w) sum += BilinearStepWeights[w][static_cast<std::size_t>(a)];
      const int mod = a % 64;
      const bool above = mod == 17 || mod == 19 || mod == 45 || mod == 47;
      // Ties the listed remainders to the table itself, so a changed table stops the test here
      // rather than in the run's results.
      ASSERT_EQ(above, sum > 16384) << a;
      EXPECT_EQ(r.Detect(1.0, 1.0), above ? 0 : 1) << "angle " << a;
      EXPECT_EQ(r.map.At(1, 1), above ? 0 : 65) << "angle " << a;
    }
  }
  int covered = 0;
  for (bool s : seen) covered += s;
  // Guards against a loop that skips too much: the small gradients must reach more than 200 of the
  // 256 angles.
  EXPECT_GT(covered, 200);
}

TEST(ContourEdgelsXY, UpperSideAdmitsOneUnitAboveTheCentre) {
  // Centre (36, -2): M = 20 at angle 2 (weights 1, 803, 19, 15561); E and NE
  // M = 20, N M = 21, so the upper sum is 16384*20 + 1.
  for (bool southHigher : {false, true}) {
    // North and south each have weight 1 at this angle, so raising one of them from 20 to 21 adds
    // exactly one unit to its side. The upper side accepts that excess; the lower side accepts
    // equality but not one unit more.
    Run16 r(3, 3);
    r.dX.Fill(36);  // M = 20 everywhere
    r.dX.At(1, 1) = 36;
    r.dY.At(1, 1) = -2;
    r.dX.At(1, 0) = 37;                   // N: M = 21
    if (southHigher) r.dX.At(1, 2) = 37;  // lower sum 16384*20 + 1
    EXPECT_EQ(r.Detect(1.0, 1.0, false), southHigher ? 0 : 1);
    EXPECT_EQ(r.angle.At(1, 1), 2);
    EXPECT_EQ(r.magnitude.At(1, 1), 20);
  }
}

// Both thresholds are strict: magnitude 100 fails a low of 100, and 150 is kept but is no seed at
// a high of 150. NaN thresholds block neither.
TEST(ContourEdgelsXY, ThresholdsAndWrittenAngles) {
  struct Case {
    double low, high;
    std::int16_t dx;
    bool candidate;
    std::int64_t seeds;
  };
  // dx 80 gives M 100, 81 gives 102 (6561 >> 6), 98 gives 150, 99 gives 153.
  const Case cases[] = {
      {100.0, 1.0, 80, false, 0},
      {100.0, 1.0, 81, true, 1},
      {1.0, 150.0, 98, true, 0},
      {1.0, 150.0, 99, true, 1},
      {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), 80, true, 1},
  };
  for (const Case& c : cases) {
    Run16 r(3, 3);
    r.dX.At(1, 1) = c.dx;
    // The value 99 marks pixels whose angle was not written. It survives only because the call
    // below turns both clearings off; a candidate gets 0, the angle of +x.
    r.angle.Fill(99);
    EXPECT_EQ(r.Detect(c.low, c.high, true, 0, false, false), c.candidate ? 1 : 0) << c.dx;
    EXPECT_EQ(r.angle.At(1, 1), c.candidate ? 0 : 99) << c.dx;
    EXPECT_EQ(r.angle.At(0, 0), 99);  // not a candidate, not cleared
    EXPECT_EQ(r.seeds.Count(), c.seeds) << c.dx;
  }
}

// With border 0 the magnitude covers the whole image, outer rows and columns included, although
// edgels are examined one pixel further in. Magnitude 1 does not exceed the low threshold, so no
// edgel is involved.
TEST(ContourEdgelsXY, MagnitudeOfTheInnerRegionOnly) {
  Run16 r(5, 5);
  r.dX.Fill(8);  // M = 1
  r.magnitude.Fill(7777);
  r.Detect(1.0, 1.0);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(r.magnitude.At(x, y), 1);

  // Border 1: the frame keeps its values unless the magnitude is cleared.
  for (bool clear : {false, true}) {
    Run16 b(6, 6);
    b.dX.Fill(8);
    b.magnitude.Fill(7777);
    // Border 1 on 6 x 6 leaves columns and rows 1 to 4 to compute; the frame becomes 0 or keeps
    // 7777 depending on the magnitude flag alone.
    b.Detect(1.0, 1.0, true, 1, clear, true);
    EXPECT_EQ(b.magnitude.At(0, 0), clear ? 0 : 7777);
    EXPECT_EQ(b.magnitude.At(5, 3), clear ? 0 : 7777);
    EXPECT_EQ(b.magnitude.At(1, 1), 1);
    EXPECT_EQ(b.magnitude.At(4, 4), 1);
  }
}

TEST(ContourEdgelsXY, SaturatedMagnitudeFitsOnTheLastRootEntry) {
  Run16 r(3, 3);
  r.dX.At(1, 1) = -32768;
  r.dY.At(1, 1) = -32768;
  r.dX.At(0, 1) = 1000;  // M 15625 behind
  EXPECT_EQ(r.Detect(1.0, 1.0), 1);
  // Two squares of 32767 shifted right by 6 give 33552384, so the stored magnitude is capped at
  // 32767.
  EXPECT_EQ(r.magnitude.At(1, 1), 32767);
  const int a = edgel_rules::TableGradientAngle(-32768, -32768);
  EXPECT_EQ(a, 96);
  EXPECT_GE(r.map.At(1, 1), 1);
  EXPECT_LE(r.map.At(1, 1), 129);
}

// Border 1 leaves 2 x 2 pixels, none with a full neighbourhood. The run then returns before any
// clearing, even with both flags on, but still empties the seed list and releases its storage.
TEST(ContourEdgelsXY, TooSmallInnerRegionTouchesNothing) {
  Run16 r(4, 4);
  r.dX.Fill(80);
  r.magnitude.Fill(5);
  r.map.Fill(6);
  r.angle.Fill(7);
  r.seeds.Resize(5, false);
  EXPECT_EQ(r.Detect(1.0, 1.0, true, 1), 0);
  EXPECT_EQ(r.seeds.Count(), 0);
  EXPECT_EQ(r.seeds.Data(), nullptr);
  EXPECT_EQ(r.magnitude.At(1, 1), 5);
  EXPECT_EQ(r.map.At(1, 1), 6);
  EXPECT_EQ(r.angle.At(1, 1), 7);
  RunF f(5, 5);
  // Twice the border exceeds the width here, so the inner size would be negative.
  EXPECT_EQ(f.Detect(1.0, 1.0, true, 3), 0);
}

// The NaN written to the angle shows that the pixel passed the low threshold; the neighbour
// comparison then drops it, leaving 0 in the map.
TEST(ContourEdgelsXY, FloatNaNMagnitudeIsACandidateButNeverKept) {
  RunF r(3, 3);
  r.dX.At(1, 1) = std::numeric_limits<float>::quiet_NaN();
  r.angle.Fill(5.0f);
  EXPECT_EQ(r.Detect(1.0, 1.0, true, 0, true, false), 0);
  EXPECT_TRUE(std::isnan(r.angle.At(1, 1)));
  EXPECT_EQ(r.angle.At(0, 0), 5.0f);
  EXPECT_EQ(r.map.At(1, 1), 0.0f);
}

TEST(ContourEdgelsXY, SeedsInRasterOrderWithReservedStorage) {
  Run16 r(7, 6);
  // Isolated peaks at (2, 2), (4, 2), (2, 4), (4, 4) with rising strength.
  int k = 0;
  // Peaks two pixels apart do not touch, so none suppresses another. Derivatives 100, 120, 140,
  // 160 rise in raster order.
  for (int y : {2, 4})
    for (int x : {2, 4}) r.dX.At(x, y) = static_cast<std::int16_t>(100 + 20 * k++);
  EXPECT_EQ(r.Detect(1.0, 200.0), 4);
  const auto seeds = SeedPositions(r.seeds, r.map);
  // M 156, 225, 306, 400: the last three pass 200.
  ASSERT_EQ(seeds.size(), 3u);
  EXPECT_EQ(seeds[0], std::make_pair(std::int64_t{4}, std::int64_t{2}));
  EXPECT_EQ(seeds[1], std::make_pair(std::int64_t{2}, std::int64_t{4}));
  EXPECT_EQ(seeds[2], std::make_pair(std::int64_t{4}, std::int64_t{4}));
  // The capacity is trimmed to the three seeds found, while the initial step still reflects the
  // reservation of one sixth of the 42 pixels, 7.
  EXPECT_EQ(r.seeds.Capacity(), 3);
  EXPECT_EQ(r.seeds.InitialStep(), static_cast<std::int64_t>(42.0 * 0.16666666666666666));
}

}  // namespace
