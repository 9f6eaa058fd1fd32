/*
 * Exercises the fixed-point Deriche kernels from the inside out: first the integer coefficients,
 * then the row and column kernels called directly on a DerichePassBlock, then the complete filter
 * at a forced vector level. Row results are held to the double-precision recursions within a
 * tolerance, because the integer steps round down, while column results must equal an integer lane
 * model exactly. The filter tests compare level 1 with level 0 and with fixed pixel values. They
 * change process-wide platform settings, so their fixture resets the platform before and after
 * each test.
 */
#include "filters/deriche_tile_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "filters/contour_deriche_filter.h"
#include "filters/deriche_gains.h"
#include "filters/deriche_lane_model.h"
#include "filters/deriche_model.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

const FilterKernelSet kKernels;

// Rounding to single precision here means the float parameter of the double-precision model
// receives exactly the alpha the kernels get. AlphaForE does not round, so its values are narrowed
// at the model calls.
double AlphaOf(double smoothness) { return static_cast<float>(DericheAlpha(smoothness, 1.0)); }

// The alpha whose e = exp(-alpha) is the given value.
double AlphaForE(double e) { return -std::log(e); }

// The numbers fit e = 1/4 at a unit of 16384: b1 = 2e gives 8192, b2 = -e^2 gives -1024 and na =
// -(1 - e)^2 gives -9216. Fractions are rounded towards minus infinity, so a3, about -353.2,
// becomes -354, and a0, about 5651.7, becomes 5651. p is the unit plus a0: 16384 + 5651 = 22035.
TEST(DericheTileCoefficients, FourteenBitSetAtSmoothnessFifty) {
  const DericheTileCoefficients k = DericheTileCoefficientsFor(AlphaOf(50.0));
  EXPECT_EQ(k.b1, 8192);
  EXPECT_EQ(k.b2, -1024);
  EXPECT_EQ(k.d, -2048);
  EXPECT_EQ(k.na, -9216);
  EXPECT_EQ(k.a0, 5651);
  EXPECT_EQ(k.a1, 545);
  EXPECT_EQ(k.a2, 3371);
  EXPECT_EQ(k.a3, -354);
  EXPECT_EQ(k.p, 22035);
  EXPECT_EQ(k.m, 10568);
  EXPECT_FALSE(k.shiftOnly);
  // The shift-only form: e within half a unit of 1/2 at unit 128.
  EXPECT_TRUE(DericheTileCoefficientsFor(AlphaForE(0.5)).shiftOnly);
  // In units of 1/128, 63.6 and 64.4 both round to 64, which is exactly 1/2; 63.4 rounds to 63 and
  // 64.6 to 65, so those two need the general form.
  EXPECT_TRUE(DericheTileCoefficientsFor(AlphaForE(63.6 / 128.0)).shiftOnly);
  EXPECT_TRUE(DericheTileCoefficientsFor(AlphaForE(64.4 / 128.0)).shiftOnly);
  EXPECT_FALSE(DericheTileCoefficientsFor(AlphaForE(63.4 / 128.0)).shiftOnly);
  EXPECT_FALSE(DericheTileCoefficientsFor(AlphaForE(64.6 / 128.0)).shiftOnly);
}

TEST(DericheTileKernels, RowDerivativeBandOfAStepRow) {
  std::vector<std::uint8_t> row(24, 0);
  std::fill(row.begin() + 12, row.end(), 255);
  // 77 marks samples that no kernel has written; it does not occur in the expected row.
  std::vector<std::int16_t> out(24, 77);
  const DerichePassBlock block{row.data(), out.data(), 24, 1, 24, 24, AlphaOf(50.0), 1, 1};
  DericheRowDerivativeBand(kKernels, block);
  // The floor shifts make the two sides differ.
  const std::vector<std::int16_t> expected = {1,    1,    1,    2,   4,   12, 39, 129, 415, 1275, 3570, 8160,
                                              8160, 3570, 1275, 413, 126, 37, 10, 2,   0,   -1,   -1,   -1};
  // The peak is 32 * 255 = 8160: at column 11 the anticausal state has settled at 255 while the
  // causal one is still 0. One column further out, the state is multiplied by b1 + b2 = 0.5 -
  // 0.0625 = 0.4375, which gives 3570.
  EXPECT_EQ(out, expected);
}

// The row kernels against the exact recursions (32 x for the 8-bit kernels), in the
// general and the shift-only forms and on odd and even lines; the 14-bit coefficients
// move the gain by up to half a percent at high smoothness.
TEST(DericheTileKernels, RowKernelsFollowTheExactRecursions) {
  for (const double alpha : {AlphaOf(0.0), AlphaOf(50.0), AlphaForE(0.5), AlphaOf(95.0)}) {
    for (const std::int64_t n : {4, 5, 24, 31}) {
      for (const std::uint8_t shortcut : {0, 1}) {
        std::vector<std::uint8_t> x8(static_cast<std::size_t>(n));
        std::vector<std::int16_t> x16(x8.size());
        test::DericheSamples xd(x8.size()), x16d(x8.size());
        for (std::int64_t i = 0; i < n; ++i) {
          x8[i] = static_cast<std::uint8_t>((i * 71 + 13) % 256);
          // Spreads the samples over both signs, within -5000 to 5200; the first one, 13, becomes
          // -4480.
          x16[i] = static_cast<std::int16_t>(40 * x8[i] - 5000);
          xd[i] = x8[i];
          x16d[i] = x16[i];
        }
        const std::string where =
            "alpha " + std::to_string(alpha) + " n " + std::to_string(n) + " shortcut " + std::to_string(shortcut);
        const test::DericheSamples d = test::ModelDericheDerivative(xd, static_cast<float>(alpha));
        const test::DericheSamples d16 = test::ModelDericheDerivative(x16d, static_cast<float>(alpha));
        const test::DericheSamples s = test::ModelDericheSmoothing(xd, static_cast<float>(alpha));
        // Each step's floor shifts pull the state down by up to about 1.5 units, which the
        // recursion accumulates by its gain 1 / (1 - e)^2.
        const double e = std::exp(-alpha);
        // At e = 1/4 this allows 4 + 1.5 / 0.5625, about 6.7 units; at e = 1/2 it allows 10. The
        // checks add a share of the expected value on top for the coefficient rounding.
        const double drift = 4.0 + 1.5 / ((1.0 - e) * (1.0 - e));
        std::vector<std::int16_t> out(x8.size());
        // One block and one output row serve all three kernels, so each result has to be checked
        // before the next call overwrites it.
        DerichePassBlock block{x8.data(), out.data(), n, 1, n, n, alpha, 1, shortcut};
        DericheRowDerivativeBand(kKernels, block);
        for (std::int64_t i = 0; i < n; ++i)
          EXPECT_NEAR(out[i], 32.0 * d[i], drift + 0.005 * std::fabs(32.0 * d[i])) << where << " derivative " << i;
        DericheRowSmoothingBand(kKernels, block);
        for (std::int64_t i = 0; i < n; ++i)
          EXPECT_NEAR(out[i], 32.0 * s[i], drift + 0.01 * 32.0 * s[i]) << where << " smoothing " << i;
        // Only the source changes to the 16-bit samples. This kernel's output is compared without
        // the factor of 32.
        block.source = x16.data();
        DericheRowDerivativeBand16(kKernels, block);
        for (std::int64_t i = 0; i < n; ++i)
          EXPECT_NEAR(out[i], d16[i], drift + 0.005 * std::fabs(d16[i])) << where << " derivative 16 " << i;
      }
    }
  }
}

// --- Column kernels against a lane model --------------------------------------------------

// Strips of 8, 12 (the last eight columns done again) and 19 columns, large values that
// saturate the states, and the shift-only form.
TEST(DericheTileKernels, ColumnKernelsMatchTheLaneModelBitForBit) {
  // The fixed seed repeats the same samples on every run, so a mismatch can be reproduced.
  std::mt19937 random(21);
  for (const double alpha : {AlphaOf(10.0), AlphaOf(50.0), AlphaForE(0.5), AlphaOf(100.0)}) {
    for (const std::int64_t w : {8, 12, 19}) {
      for (const std::int64_t h : {3, 4, 17}) {
        for (const int amplitude : {300, 30000}) {
          std::uniform_int_distribution<int> value(-amplitude, amplitude);
          // Three spare samples per row separate the pitch from the width, so a kernel that steps
          // by the width reads the wrong rows.
          const std::int64_t pitch = w + 3;
          std::vector<std::int16_t> source(static_cast<std::size_t>(pitch * h));
          for (auto& v : source) v = static_cast<std::int16_t>(value(random));
          for (const std::uint8_t shortcut : {0, 1}) {
            std::vector<std::int16_t> smooth(source.size(), 77), deriv(source.size(), 77);
            const DerichePassBlock block{source.data(), smooth.data(), w, h, pitch, pitch, alpha, 4, shortcut};
            DericheColumnSmoothingSse2(kKernels, block);
            DerichePassBlock derivative = block;
            derivative.destination = deriv.data();
            DericheColumnDerivativeSse2(kKernels, derivative);
            // The derivative model needs the shift-only form only when the block permits it and
            // the alpha qualifies. The smoothing model takes no such argument, so smoothing has to
            // give the same result with either shortcut value.
            const bool shiftOnly = shortcut != 0 && DericheTileCoefficientsFor(alpha).shiftOnly;
            for (std::int64_t col = 0; col < w; ++col) {
              std::vector<std::int16_t> column(static_cast<std::size_t>(h));
              // Each column is modelled alone, so any influence between neighbouring lanes, or
              // from redoing overlapping columns, shows up as a mismatch.
              for (std::int64_t r = 0; r < h; ++r) column[r] = source[r * pitch + col];
              const std::vector<std::int16_t> s = test::ModelColumnSmoothing(column, alpha, 4);
              const std::vector<std::int16_t> d = test::ModelColumnDerivative(column, alpha, 4, shiftOnly);
              for (std::int64_t r = 0; r < h; ++r) {
                ASSERT_EQ(smooth[r * pitch + col], s[r]) << alpha << " " << w << "x" << h << " " << col << "," << r;
                ASSERT_EQ(deriv[r * pitch + col], d[r]) << alpha << " " << w << "x" << h << " " << col << "," << r;
              }
            }
            // The pitch padding is never written.
            for (std::int64_t r = 0; r < h; ++r) ASSERT_EQ(smooth[r * pitch + w], 77);
          }
        }
      }
    }
  }
}

TEST(DericheTileKernels, ConstantColumnSmoothsToAnEighthAndSitsLowAtTheBottom) {
  std::vector<std::int16_t> source(8 * 40, 800);
  std::vector<std::int16_t> out(source.size());
  DericheColumnSmoothingSse2(kKernels, {source.data(), out.data(), 8, 40, 8, 8, AlphaOf(50.0), 4, 1});
  // 800 / 8 = 100, with 2 units allowed for rounding; the last row must still be strictly below
  // the first.
  for (std::int64_t r = 0; r < 40; ++r) EXPECT_NEAR(out[r * 8], 100, 2) << r;
  EXPECT_LT(out[39 * 8], out[0]);
}

// Narrow strips and short lines are left alone.
TEST(DericheTileKernels, UnsupportedShapesWriteNothing) {
  std::vector<std::int16_t> source(8 * 8, 5);
  std::vector<std::uint8_t> row(8, 5);
  std::vector<std::int16_t> out(source.size(), 77);
  // Seven columns are one short of the eight-column group.
  DericheColumnSmoothingSse2(kKernels, {source.data(), out.data(), 7, 8, 8, 8, AlphaOf(50.0), 4, 1});
  // Two rows are too few here, while three are accepted by the lane model test above.
  DericheColumnDerivativeSse2(kKernels, {source.data(), out.data(), 8, 2, 8, 8, AlphaOf(50.0), 4, 1});
  // Eight lines of a single sample each: the line length is what rules this out, not the number of
  // lines.
  DericheRowDerivativeBand(kKernels, {row.data(), out.data(), 1, 8, 1, 8, AlphaOf(50.0), 1, 1});
  for (const std::int16_t v : out) EXPECT_EQ(v, 77);
}

// --- Through the filter ---------------------------------------------------------------------

class DericheTilePathTest : public ::testing::Test {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// X and Y derivatives of an 8-bit image through the gradient stage at a vector level.
std::vector<std::vector<double>> Derivatives(std::int64_t w, std::int64_t h, bool vertical, int level) {
  // Forced before the filter is constructed, so that both construction and Compute run at this
  // level.
  zav_test::ForceVectorLevel(level);
  ContourDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId source = test::MakeImage<std::uint8_t>(
      w, h, ZAV_8U, [vertical](std::int64_t x, std::int64_t y) { return (vertical ? y : x) >= 12 ? 255.0 : 0.0; });
  const ZavId x = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId y = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  filter.clearOutputBorders = 0;
  filter.borderMode = 0;
  // A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
  // and the pixels are still read.
  EXPECT_TRUE(filter.Compute(source, x, y, 0, 0, nullptr, 0));
  // The pixels are copied out as doubles before the buffers are freed.
  std::vector<std::vector<double>> out = {test::Pixels<std::int16_t>(x), test::Pixels<std::int16_t>(y)};
  for (const ZavId id : {source, x, y}) ZavBufferFree(id);
  return out;
}

TEST_F(DericheTilePathTest, StepImageOnTheTilePath) {
  const auto d = Derivatives(24, 24, false, 1);
  const auto at = [&](std::int64_t c, std::int64_t r) { return d[0][r * 24 + c]; };
  for (std::int64_t r = 0; r < 24; ++r) {
    // The row peak of 8160 is divided by eight in the column smoothing, giving 1020. The last
    // three rows fall slightly, as the constant column does at its bottom end.
    const double expected = r <= 20 ? 1020 : r == 21 ? 1019 : r == 22 ? 1018 : 1015;
    EXPECT_EQ(at(11, r), expected) << r;
    EXPECT_EQ(at(12, r), expected) << r;
  }
  const std::vector<double> row0 = {0,    0,   0,   0,  0,  2, 5, 16, 52, 159, 446, 1020,
                                    1020, 446, 159, 52, 16, 5, 1, 0,  0,  0,   0,   0};
  EXPECT_EQ(std::vector<double>(d[0].begin(), d[0].begin() + 24), row0);
  // The step does not change from row to row, so the Y derivative must be exactly 0.
  for (const double v : d[1]) EXPECT_EQ(v, 0.0);
}

// The tile path stays within a few units of the scalar one; images narrower than 16 take
// the scalar path whatever the processor.
TEST_F(DericheTilePathTest, TilePathIsCloseToTheScalarPathAndNarrowImagesStayScalar) {
  for (const bool vertical : {false, true}) {
    const auto scalar = Derivatives(24, 24, vertical, 0);
    const auto tile = Derivatives(24, 24, vertical, 1);
    for (int k = 0; k < 2; ++k)
      for (std::size_t i = 0; i < scalar[k].size(); ++i)
        EXPECT_NEAR(tile[k][i], scalar[k][i], 8.0) << vertical << " " << k << " " << i;
  }
  EXPECT_EQ(Derivatives(15, 40, false, 1), Derivatives(15, 40, false, 0));
  // Shows that level 1 really takes another path at the minimum width; without this, the closeness
  // check above would also pass if both levels ran the same code.
  EXPECT_NE(Derivatives(16, 16, false, 1), Derivatives(16, 16, false, 0));
}

// Every form gives the same derivatives whatever worker team and tuning values the
// multi-processing module offers (they run on the calling thread).
TEST_F(DericheTilePathTest, FormsDoNotDependOnTheWorkerCount) {
  for (const int level : {0, 1}) {
    // Clears the team settings so that the reference images are made with the defaults in each
    // round.
    zav_test::ResetMultiProcessing();
    const auto alone = Derivatives(40, 33, false, level);
    zav_test::SetWorkerCount(4);
    // The minimum area of 16 lies far below the 40 x 33 = 1320 pixels of the image, so the area
    // limit is not what keeps the results equal.
    zav_test::SetTuningValues(16, 4, 1, 1, 1, 1, 1);
    EXPECT_EQ(Derivatives(40, 33, false, level), alone) << level;
    zav_test::ResetMultiProcessing();
  }
}

}  // namespace
