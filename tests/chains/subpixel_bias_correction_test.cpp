#include "chains/subpixel_bias_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "chains/edgel_chaining.h"
#include "drawn_map.h"

namespace {

constexpr double kScale = 1.907348632812e-6;

// trunc(4096 cos) and trunc(4096 sin) of an 8-bit angle, worked out here.
double Cos8(int a) { return std::trunc(4096.0 * std::cos(2.0 * std::numbers::pi * a / 256.0)); }
double Sin8(int a) { return std::trunc(4096.0 * std::sin(2.0 * std::numbers::pi * a / 256.0)); }

// A table whose entry (r, c) is r + c / 100, so a point tells which entry it read.
SubpixelCorrectionTable TaggedTable() {
  SubpixelCorrectionTable t;
  for (int r = 0; r < 33; ++r)
    for (int c = 0; c < 33; ++c) t.entries[static_cast<size_t>(r * 33 + c)] = r + c / 100.0;
  return t;
}

TEST(SubpixelBiasCorrection, EightBitPointsReadTheEntryOfTheirAxisDistanceAndOffset) {
  const SubpixelCorrectionTable table = TaggedTable();
  const struct {
    int code, angle;
    int r, c;
  } cases[] = {
      {97, 32, 32, 16}, {97, 96, 32, 16}, {97, 160, 32, 16}, {97, 224, 32, 16},  // the diagonals
      {97, 16, 16, 16}, {97, 48, 16, 16}, {97, 0, 0, 16},    {97, 64, 0, 16},   {1, 20, 20, 32}, {129, 20, 20, 32},
      {64, 20, 20, 0},  {66, 20, 20, 0},  {65, 20, 20, 0},   {30, 200, 8, 17},  // 200 is 72: 8 past the axis at 64;
                                                                                // offset -35 reads column 17
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << k.code << ", angle " << k.angle);
    const int r = k.r;
    const double d = k.code - 65.0;
    const double e = r + k.c / 100.0;
    const double corrected = d > 0 ? d + e : d - e;  // the centre code counts with the negative ones
    const int a = k.angle % 128;
    const EdgePoint p = MakeCorrectedPoint(uint8_t(k.code), uint8_t(k.angle), 10, 20, table);
    EXPECT_EQ(p.x, 10.0 + std::clamp(Cos8(a) * corrected, -262144.0, 262144.0) * kScale);
    EXPECT_EQ(p.y, 20.0 + std::clamp(-(Sin8(a) * corrected), -262144.0, 262144.0) * kScale);
  }
}

// The centre code on a diagonal with the smoothest Shen table: d' = -1.4283, about 0.011
// pixel against the angle's direction.
TEST(SubpixelBiasCorrection, TheCentreCodeMovesAgainstTheAngle) {
  const EdgePoint p = MakeCorrectedPoint(uint8_t{65}, uint8_t{32}, 10, 20, ShenCorrection1());
  EXPECT_EQ(p.x, 10.0 + 2896.0 * -1.4283 * kScale);
  EXPECT_EQ(p.y, 20.0 - 2896.0 * -1.4283 * kScale);
  EXPECT_NEAR(std::hypot(p.x - 10.0, p.y - 20.0), 0.0112, 0.0001);
}

TEST(SubpixelBiasCorrection, EightBitDisplacementStaysWithinHalfAPixel) {
  SubpixelCorrectionTable large;
  large.entries.fill(100.0);
  const double half = 262144.0 * kScale;
  for (int angle = 0; angle < 256; angle += 8) {
    for (const int code : {1, 129}) {
      const EdgePoint p = MakeCorrectedPoint(uint8_t(code), uint8_t(angle), 10, 20, large);
      EXPECT_LE(std::fabs(p.x - 10.0), half);
      EXPECT_LE(std::fabs(p.y - 20.0), half);
    }
  }
  EXPECT_EQ(MakeCorrectedPoint(uint8_t{129}, uint8_t{0}, 10, 20, large).x, 10.0 + half);
  EXPECT_EQ(MakeCorrectedPoint(uint8_t{1}, uint8_t{0}, 10, 20, large).x, 10.0 - half);
}

// Float map: the truncated angle serves sine and cosine over the full turn; the table
// angle is folded into one turn, and a code beyond half a pixel reads the last column.
TEST(SubpixelBiasCorrection, FloatPointsTruncateTheAngleAndStayInsideTheTable) {
  const SubpixelCorrectionTable table = TaggedTable();
  const struct {
    float code, angle;
    double truncated;  // the angle of sine and cosine
    int r, c;
  } cases[] = {
      {97.0f, 33.7f, 33.0, 31, 16},   {129.0f, 192.0f, 192.0, 0, 32}, {97.0f, 256.0f, 256.0, 0, 16},
      {97.0f, 300.5f, 300.0, 20, 16}, {97.0f, -20.2f, -20.0, 20, 16}, {300.0f, 20.0f, 20.0, 20, 32},
      {-80.0f, 20.0f, 20.0, 20, 32},  {65.5f, 20.0f, 20.0, 20, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << k.code << ", angle " << k.angle);
    const double d = static_cast<double>(k.code) - 65.0;
    const double e = k.r + k.c / 100.0;
    const double corrected = d > 0 ? d + e : d - e;
    const double t = k.truncated * 0.02454369260617026;
    const EdgePoint p = MakeCorrectedPoint(k.code, k.angle, 10, 20, table);
    EXPECT_EQ(p.x, 10.0 + std::cos(t) * corrected * 0.0078124);
    EXPECT_EQ(p.y, 20.0 + std::sin(t) * corrected * -0.0078124);
  }
  // A NaN angle reads row 0 and gives a NaN point, nothing out of the table.
  const EdgePoint nan = MakeCorrectedPoint(97.0f, std::numeric_limits<float>::quiet_NaN(), 10, 20, table);
  EXPECT_TRUE(std::isnan(nan.x));
}

// The smoothest Shen table: linear between its given rows and columns, its given largest
// entry at (32, 17).
TEST(SubpixelBiasCorrection, SmoothestShenTableInterpolatesItsGivenRows) {
  const double rows[4][9] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0.3995, 2.3971, 4.3034, 5.8175, 6.7881, 6.7417, 5.7126, 4.0391, 0.2538},
      {1.3505, 7.2725, 11.3584, 13.5355, 14.2315, 13.7242, 11.6702, 8.8363, 4.2731},
      {1.4283, 9.1280, 15.3461, 19.5024, 21.3392, 21.1221, 19.3734, 16.2633, 14.4412},
  };
  const int at[4] = {0, 8, 16, 32};
  const SubpixelCorrectionTable& t = ShenCorrection1();
  for (int r = 0; r <= 32; ++r) {
    for (int c = 0; c <= 32; ++c) {
      double expected = 21.4343;
      if (r != 32 || c != 17) {
        const int k = r >= 16 ? 2 : r / 8;  // the given rows at[k] <= r <= at[k + 1]
        const double fr = double(r - at[k]) / (at[k + 1] - at[k]);
        const int j = std::min(c / 4, 7);
        const double fc = (c - 4 * j) / 4.0;
        auto row = [&](int i) { return rows[i][j] * (1 - fc) + rows[i][j + 1] * fc; };
        expected = row(k) * (1 - fr) + row(k + 1) * fr;
      }
      EXPECT_NEAR(t.At(r, c), expected, 1e-12) << r << ", " << c;
    }
  }
}

// Every table: layout and bounds as the stored results have them, and none for the classes
// without a table. The largest entries of the Deriche tables 7 and 12 are the stored ones.
TEST(SubpixelBiasCorrection, TablesOfTheCorrectionClasses) {
  struct Largest {
    int32_t correction_class;
    double value;
    int row;
    int column;
  };
  const Largest kLargest[] = {{1, 21.4343, 32, 17}, {7, 21.1290, 31, 19}, {12, 13.1910, 31, 32}};
  for (int32_t k = -2; k <= 18; ++k) {
    SCOPED_TRACE(k);
    const SubpixelCorrectionTable* t = FindSubpixelCorrectionTable(k);
    const bool has = (k >= 1 && k <= 14) || k == 17;
    ASSERT_EQ(t != nullptr, has);
    if (!has) continue;
    const bool deriche = k >= 7 && k <= 12;
    double largest = 0.0;
    int largest_row = -1, largest_column = -1;
    for (int r = 0; r <= 32; ++r) {
      for (int c = 0; c <= 32; ++c) {
        EXPECT_GE(t->At(r, c), 0.0);
        if (r == 0) {
          EXPECT_LT(t->At(r, c), deriche ? 0.006 : 0.0001);
        }
        if (t->At(r, c) > largest) {
          largest = t->At(r, c);
          largest_row = r;
          largest_column = c;
        }
      }
    }
    EXPECT_GT(largest, 10.0);
    EXPECT_LT(largest, 21.5);
    for (const Largest& l : kLargest) {
      if (l.correction_class != k) continue;
      EXPECT_EQ(largest, l.value);
      EXPECT_EQ(largest_row, l.row);
      EXPECT_EQ(largest_column, l.column);
    }
    if (!deriche) {
      EXPECT_EQ(t->At(8, 32), 0.2538);
      EXPECT_EQ(t->At(16, 32), 4.2731);
    }
  }
}

// Chaining with a table emits corrected points; class 0 and integer points never read one.
TEST(SubpixelBiasCorrection, ChainingEmitsCorrectedPointsOnlyWithATable) {
  for (const int32_t k : {1, 0, kIntegerPoints}) {
    chain_test::DrawnMap drawn({"........", ".#####..", "........"}, {{3, 1}});
    std::fill(drawn.angle.begin(), drawn.angle.end(), uint8_t{32});
    EdgeSet set;
    ASSERT_EQ(ChainEdgels(drawn.seeds, drawn.Planes(), 5, set, 1, kChainFast, k, 1, FindSubpixelCorrectionTable(k)), 1);
    const EdgePoint p = GetLiveEdge(GetEdgePool(set), 0).pixel_edgels[2];
    EXPECT_EQ(p.x, k == 1 ? 3.0 + 2896.0 * -1.4283 * kScale : 3.0) << k;
    EXPECT_EQ(p.y, k == 1 ? 1.0 - 2896.0 * -1.4283 * kScale : 1.0) << k;
  }
}

}  // namespace
