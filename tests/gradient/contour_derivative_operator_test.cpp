/*
 * Drives the contour derivative operator on small images and checks which passes run, what reaches
 * the outputs, and which buffers stay alive. A derived filter replaces the two derivative passes
 * with constant fills, so the base class's sequencing, border decisions, abort handling and image
 * reuse show up in its recorded calls. The later tests skip the passes and hand derivative images
 * straight to the magnitude and angle step, comparing pixel types and kernel forms. The fixture
 * takes a live-buffer count after making its source image, and leak checks measure against a count
 * like that, so a test must free what it allocates.
 */
#include "gradient/contour_derivative_operator.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "gradient/colour_magnitude_angle.h"
#include "gradient/image_helpers.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::Inquire;
using test::MakeImage;
using test::Pixel;

// One recorded call of a derivative pass. Vector order is call order, so index 0 is the X pass
// whenever both passes run.
struct PassCall {
  // 0 is the X pass and 1 is the Y pass.
  std::int32_t direction;
  bool clear;
  // Set when the slot holds an image supplied by the caller, not one the filter allocated.
  bool external;
  bool floatMode;
};

// A derived filter whose passes write constant derivatives (X: 30, Y: 40 in
// every band) and record how they were called.
class RecordingFilter : public ContourDerivativeOperator {
 public:
  RecordingFilter() : ContourDerivativeOperator(ZAV_DEFAULT_SYSTEM, 50.0, -1.0) {}

  // SetSourceImage has to come before the gradient call, because the argument passed on is the
  // member source, not the parameter.
  bool Compute(ZavId sourceImage, ZavId xOut, ZavId yOut, ZavId magnitudeOut, ZavId angleOut,
               const std::uint8_t* abortFlag, std::uint8_t padWidth) override {
    RefreshProcessorFlags();
    SetSourceImage(sourceImage);
    return ComputeContourGradient(source, xOut, yOut, magnitudeOut, angleOut, abortFlag, padWidth);
  }

  // Gives both directions a half kernel of 2 in place of one derived from a real filter.
  void PreparePass(std::int32_t direction, bool) override { (direction == 0 ? halfKernelX : halfKernelY) = 2; }

  // Follows the slot contract of a real pass: a slot of 0 is filled with a new image, while a
  // non-zero slot, whether the caller's or one kept from an earlier run, is written in place.
  bool DerivativePass(ZavId sourceImage, ZavId* slot, bool threeBand, bool floatMode, std::int32_t direction,
                      bool external, bool clear) override {
    // Recorded before the forced failure below, so a failing pass still counts as a call.
    calls.push_back({direction, clear, external, floatMode});
    if (failDirection == direction) {
      return false;
    }
    if (*slot == 0) {
      const std::int64_t type = floatMode ? ZAV_32F : ZAV_16S;
      // With oneBandY set, a colour source gets a three-band X but a one-band Y, a mismatch the
      // colour magnitude step has to reject.
      const std::int64_t bands = threeBand && !(oneBandY && direction == 1) ? 3 : 1;
      *slot = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, Inquire(sourceImage, ZAV_BUFFER_SIZE_X),
                                  Inquire(sourceImage, ZAV_BUFFER_SIZE_Y), type, ZAV_ATTR_PROC, nullptr);
      if (*slot == 0) {
        return false;
      }
      // Only new images are listed, so the size of this vector shows whether a later computation
      // reused its slots.
      allocated.push_back(*slot);
    }
    // 30 and 40 give a whole-number root: sqrt(900 + 1600) = 50.
    ZavBufferClear(*slot, direction == 0 ? 30.0 : 40.0);
    // The flag is raised after X is written and the pass still reports success, so it is the base
    // class that has to notice the abort before starting Y.
    if (abortAfterX != nullptr && direction == 0) {
      *abortAfterX = 1;
    }
    return true;
  }

  std::vector<PassCall> calls;
  std::vector<ZavId> allocated;
  // The default of -1 matches neither direction, so no pass fails.
  std::int32_t failDirection = -1;
  bool oneBandY = false;
  // Borrowed pointer to the caller's abort flag; null means that no abort is raised.
  std::uint8_t* abortAfterX = nullptr;
};

class ContourGradientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    source = MakeImage<std::uint8_t>(8, 6, ZAV_8U, [](auto x, auto) { return 10 * x; });
    // Counted after the source is made, so the baseline includes it and a test adds only its own
    // images.
    baseline = zav_test::LiveBufferCount();
  }
  void TearDown() override {
    ZavBufferFree(source);
    zav_test::ResetPlatform();
  }
  // Makes an image of the same 8 by 6 size as the source. The test that asks for it must free it.
  ZavId Image(std::int64_t type, std::int64_t bands = 1) {
    return ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, bands, 8, 6, type, ZAV_ATTR_PROC, nullptr);
  }

  ZavId source = 0;
  std::int64_t baseline = 0;
};

// X or Y alone needs just its own pass, while magnitude or angle needs both derivatives even when
// the caller wants neither of them.
TEST_F(ContourGradientTest, TheGivenOutputsDecideWhichPassesRun) {
  struct Case {
    bool x, y, magnitude, angle;
    std::vector<std::int32_t> passes;
  };
  const Case cases[] = {
      {true, false, false, false, {0}},    {false, true, false, false, {1}}, {false, false, true, false, {0, 1}},
      {false, false, false, true, {0, 1}}, {true, true, true, true, {0, 1}},
  };
  for (const Case& c : cases) {
    RecordingFilter filter;
    const ZavId x = c.x ? Image(ZAV_16S) : 0;
    const ZavId y = c.y ? Image(ZAV_16S) : 0;
    const ZavId magnitude = c.magnitude ? Image(ZAV_16S) : 0;
    const ZavId angle = c.angle ? Image(ZAV_8U) : 0;
    EXPECT_TRUE(filter.Compute(source, x, y, magnitude, angle, nullptr, 0));
    std::vector<std::int32_t> passes;
    for (const PassCall& call : filter.calls) {
      passes.push_back(call.direction);
    }
    EXPECT_EQ(passes, c.passes);
    if (c.x) {
      EXPECT_EQ(Pixel<std::int16_t>(x, 4, 3), 30.0) << "the caller's X image was written";
      EXPECT_TRUE(filter.calls[0].external);
    }
    if (c.magnitude) {
      // The norm is scaled by 16, so 16 * 50 = 800.
      EXPECT_EQ(Pixel<std::int16_t>(magnitude, 4, 3), 800.0) << "norm 16 sqrt(30^2 + 40^2)";
    }
    for (ZavId image : {x, y, magnitude, angle}) {
      if (image != 0) {
        ZavBufferFree(image);
      }
    }
    // The filter is still in scope here, so the count shows that Compute itself released the
    // images, not the destructor.
    EXPECT_EQ(zav_test::LiveBufferCount(), baseline) << "own images released after the computation";
  }
}

// The height of 9 is large enough, so the width of 2 alone causes the refusal. No pass runs, yet
// the pad width argument has already been stored.
TEST_F(ContourGradientTest, ASourceBelowThreePixelsIsRefused) {
  RecordingFilter filter;
  const ZavId narrow = MakeImage<std::uint8_t>(2, 9, ZAV_8U, [](auto, auto) { return 0; });
  const ZavId x = Image(ZAV_16S);
  EXPECT_FALSE(filter.Compute(narrow, x, 0, 0, 0, nullptr, 1));
  EXPECT_TRUE(filter.calls.empty());
  EXPECT_EQ(filter.padDerivativeWidth, 1);
  ZavBufferFree(narrow);
  ZavBufferFree(x);
}

TEST_F(ContourGradientTest, BorderClearingFollowsModeAndSettings) {
  struct Case {
    std::int64_t borderMode;
    std::uint8_t clearOutputs;
    bool floatMode;
    bool clearX, clearY;
  };
  const Case cases[] = {
      {kBorderAutomatic, 1, false, true, true},
      {kBorderAutomatic, 0, false, false, false},  // integer, outputs not kept
      {kBorderAutomatic, 0, true, true, true},     // float always clears
      {kBorderClearAll, 0, true, true, true},
      {kBorderClearAll, 1, false, true, true},
      {Z_DEFAULT, 1, false, false, false},
      {Z_DEFAULT, 1, true, false, false},
  };
  for (const Case& c : cases) {
    RecordingFilter filter;
    filter.borderMode = c.borderMode;
    filter.clearOutputBorders = c.clearOutputs;
    // The type of the output images selects float mode; there is no separate setting for it.
    const ZavId x = Image(c.floatMode ? ZAV_32F : ZAV_16S);
    const ZavId y = Image(c.floatMode ? ZAV_32F : ZAV_16S);
    ASSERT_TRUE(filter.Compute(source, x, y, 0, 0, nullptr, 0));
    ASSERT_EQ(filter.calls.size(), 2u);
    EXPECT_EQ(filter.calls[0].clear, c.clearX) << c.borderMode;
    EXPECT_EQ(filter.calls[1].clear, c.clearY) << c.borderMode;
    EXPECT_EQ(filter.calls[0].floatMode, c.floatMode);
    // The direct query must give the same answer that the Y pass received through its clear
    // argument.
    EXPECT_EQ(filter.MustClearContourBorder(0, c.floatMode, true), c.clearY);
    ZavBufferFree(x);
    ZavBufferFree(y);
  }
  // Not honouring the mode: the keep-outputs setting alone decides.
  RecordingFilter filter;
  filter.borderMode = Z_DEFAULT;
  // This border mode gave false in the table above, where the last argument was true. With false,
  // the mode is ignored.
  EXPECT_TRUE(filter.MustClearContourBorder(0, false, false));
  filter.clearOutputBorders = 0;
  EXPECT_FALSE(filter.MustClearContourBorder(0, false, false));
}

TEST_F(ContourGradientTest, AbortAfterTheXPassAnswersFailureButStillSignalsAndReleases) {
  RecordingFilter filter;
  std::uint8_t abort = 0;
  filter.abortAfterX = &abort;
  const ZavId magnitude = Image(ZAV_16S);
  const ZavId angle = Image(ZAV_8U);
  EXPECT_FALSE(filter.Compute(source, 0, 0, magnitude, angle, &abort, 0));
  ASSERT_EQ(filter.calls.size(), 1u) << "no Y pass after the abort";
  EXPECT_EQ(filter.derivativeX, 0) << "temporaries released";
  // Only the two caller outputs remain above the baseline, although the filter is still alive.
  EXPECT_EQ(zav_test::LiveBufferCount(), baseline + 2);
  int signalled = 0;
  for (const auto& control : zav_test::BufferControls()) {
    // Both outputs are signalled as modified even though the magnitude step was not reached, so
    // the total over the two is 2.
    if (control.item == ZAV_BUFFER_MODIFIED && control.value == 4.0 &&
        (control.buffer == magnitude || control.buffer == angle)) {
      ++signalled;
    }
  }
  EXPECT_EQ(signalled, 2);
  ZavBufferFree(magnitude);
  ZavBufferFree(angle);
}

TEST_F(ContourGradientTest, AFailedPassOrMagnitudeStepAnswersFailure) {
  // The pixels are left unset, since the recording passes write constants without reading the
  // source.
  const ZavId colour = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 8, 6, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const ZavId magnitude = Image(ZAV_16S);
  {
    RecordingFilter filter;
    // X succeeds first, so the failure arrives when one derivative image already exists.
    filter.failDirection = 1;
    EXPECT_FALSE(filter.Compute(source, 0, 0, magnitude, 0, nullptr, 0));
  }
  {
    // Three-band X with a one-band Y: the colour step cannot run.
    RecordingFilter filter;
    filter.oneBandY = true;
    EXPECT_FALSE(filter.Compute(colour, 0, 0, magnitude, 0, nullptr, 0));
    // Both passes ran, which places the failure in the magnitude step.
    EXPECT_EQ(filter.calls.size(), 2u);
  }
  {
    RecordingFilter filter;
    EXPECT_TRUE(filter.Compute(colour, 0, 0, magnitude, 0, nullptr, 0));
    // Squares are summed over the bands before the root: 3 * (900 + 1600) = 7500, and 16 *
    // sqrt(7500) = 1385.64, which rounds to 1386.
    EXPECT_EQ(Pixel<std::int16_t>(magnitude, 2, 2), std::round(16.0 * std::sqrt(3.0 * 2500.0)));
  }
  ZavBufferFree(colour);
  ZavBufferFree(magnitude);
}

TEST_F(ContourGradientTest, OwnImagesAreKeptForReuseUnlessReleased) {
  RecordingFilter filter;
  // With this setting at 0 the derivative images outlive Compute, so the test has to release them
  // explicitly at the end.
  filter.releaseTemporaries = 0;
  const ZavId magnitude = Image(ZAV_16S);
  ASSERT_TRUE(filter.Compute(source, 0, 0, magnitude, 0, nullptr, 0));
  const ZavId keptX = filter.derivativeX;
  EXPECT_NE(keptX, 0);
  EXPECT_EQ(filter.derivativeXExternal, 0);
  ASSERT_TRUE(filter.Compute(source, 0, 0, magnitude, 0, nullptr, 0));
  EXPECT_EQ(filter.derivativeX, keptX) << "same size and mode: reused";
  // One X and one Y image from the first run serve both runs.
  EXPECT_EQ(filter.allocated.size(), 2u);

  // A float output changes the mode: the own images are dropped and remade.
  const ZavId floatMagnitude = Image(ZAV_32F);
  ASSERT_TRUE(filter.Compute(source, 0, 0, floatMagnitude, 0, nullptr, 0));
  EXPECT_EQ(filter.allocated.size(), 4u);
  EXPECT_EQ(Inquire(filter.derivativeX, ZAV_BUFFER_TYPE), ZAV_32F);

  // A caller's X replaces the own one, which is freed, and is never freed itself.
  const ZavId x = Image(ZAV_32F);
  ASSERT_TRUE(filter.Compute(source, x, 0, floatMagnitude, 0, nullptr, 0));
  EXPECT_EQ(filter.derivativeX, x);
  filter.FreeDerivativeImages();
  // The size can still be read, so freeing the derivative images left the caller's X alone.
  EXPECT_EQ(Inquire(x, ZAV_BUFFER_SIZE_X), 8);
  filter.ReleaseContourTemporaries();
  // The three remaining images are magnitude, floatMagnitude and x, all owned by the test.
  EXPECT_EQ(zav_test::LiveBufferCount(), baseline + 3);
  for (ZavId image : {magnitude, floatMagnitude, x}) {
    ZavBufferFree(image);
  }
}

// Three-band derivatives with a different value per band and pixel.
ZavId ColourDerivative(std::int64_t type, int seed) {
  const ZavId image = ZavBufferAllocColor(ZAV_DEFAULT_SYSTEM, 3, 7, 5, type, ZAV_ATTR_PROC, nullptr);
  for (int band = 0; band < 3; ++band) {
    // A child view addresses one band of the parent. Freeing it below releases the view, while the
    // parent stays valid and is returned.
    const ZavId view = ZavBufferChildColor(image, band, nullptr);
    // The pitch counts elements and can exceed the width of 7, so rows are stepped by pitch.
    const std::int64_t pitch = Inquire(view, ZAV_BUFFER_PITCH);
    for (std::int64_t y = 0; y < 5; ++y) {
      for (std::int64_t x = 0; x < 7; ++x) {
        // Values stay within -100..100. For seed 4, band 2 at (6, 4) the sum is 124 + 34 + 42 + 52
        // = 252, which wraps to 51 and gives -49. Being whole numbers, they are held exactly by
        // both pixel types.
        const int v = ((seed * 31 + band * 17 + static_cast<int>(x * 7 + y * 13)) % 201) - 100;
        if (type == ZAV_32F) {
          test::Host<float>(view)[y * pitch + x] = static_cast<float>(v);
        } else {
          test::Host<std::int16_t>(view)[y * pitch + x] = static_cast<std::int16_t>(v);
        }
      }
    }
    ZavBufferFree(view);
  }
  return image;
}

TEST_F(ContourGradientTest, ColourMagnitudeAndAngleFromSixteenBitAndFloatDerivativesAgree) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId x16 = ColourDerivative(ZAV_16S, 1), y16 = ColourDerivative(ZAV_16S, 2);
  const ZavId xf = ColourDerivative(ZAV_32F, 1), yf = ColourDerivative(ZAV_32F, 2);
  const auto output = [] { return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 7, 5, ZAV_32F, ZAV_ATTR_PROC, nullptr); };
  const ZavId m16 = output(), a16 = output(), mf = output(), af = output();
  for (std::uint32_t type : {0u, 1u}) {
    op.SetMagnitudeType(type);
    ASSERT_TRUE(op.ComputeMagnitudeAngle(x16, y16, m16, a16));
    ASSERT_TRUE(op.ComputeMagnitudeAngle(xf, yf, mf, af));
    // Exact equality is fair because both input pairs hold the same whole numbers.
    EXPECT_EQ(test::Pixels<float>(m16), test::Pixels<float>(mf));
    EXPECT_EQ(test::Pixels<float>(a16), test::Pixels<float>(af));
    // Spot check one pixel against the kernel itself.
    float px[3], py[3];
    for (int band = 0; band < 3; ++band) {
      px[band] = static_cast<float>(Pixel<float>(xf, 3, 2, band));
      py[band] = static_cast<float>(Pixel<float>(yf, 3, 2, band));
    }
    ColourDerivativePlanes planes;
    for (int band = 0; band < 3; ++band) {
      planes.x[band] = &px[band];
      planes.y[band] = &py[band];
    }
    planes.pitchX = planes.pitchY = 1;
    float magnitude = 0, angle = 0;
    // Runs the scalar kernel on a 1 by 1 image whose planes are the gathered band values.
    ColourMagnitudeAngleScalar(planes, &magnitude, 1, &angle, 1, 1, 1, kMagnitudeAndAngle, type);
    EXPECT_EQ(Pixel<float>(mf, 3, 2), magnitude);
    EXPECT_EQ(Pixel<float>(af, 3, 2), angle);
  }
  // A 16-bit magnitude output receives the float result converted.
  const ZavId m16out = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 7, 5, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  op.SetMagnitudeType(0);
  ASSERT_TRUE(op.ComputeMagnitudeAngle(x16, y16, m16out, 0));
  ASSERT_TRUE(op.ComputeMagnitudeAngle(xf, yf, mf, 0));
  EXPECT_EQ(Pixel<std::int16_t>(m16out, 4, 1), std::round(Pixel<float>(mf, 4, 1)));
  for (ZavId image : {x16, y16, xf, yf, m16, a16, mf, af, m16out}) {
    ZavBufferFree(image);
  }
}

TEST_F(ContourGradientTest, ColourKernelFormsGiveOneResultAndLeaveNoFloatingPointFlags) {
  // A NaN derivative raises the invalid-operation flag inside the kernel.
  const ZavId xf = ColourDerivative(ZAV_32F, 3), yf = ColourDerivative(ZAV_32F, 4);
  const ZavId band1 = ZavBufferChildColor(xf, 1, nullptr);
  // Puts the NaN at column 5, row 2 of the middle band of X.
  test::Host<float>(band1)[2 * Inquire(band1, ZAV_BUFFER_PITCH) + 5] = std::nanf("");
  ZavBufferFree(band1);
  const ZavId x16 = ColourDerivative(ZAV_16S, 3), y16 = ColourDerivative(ZAV_16S, 4);
  const auto output = [] { return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 7, 5, ZAV_32F, ZAV_ATTR_PROC, nullptr); };
  std::vector<std::vector<double>> results[2];
  // Level 1 is tried only where the processor has SSE4.1; elsewhere only the flag check at level 0
  // remains.
  for (int level = 0; level < (zav_test::ProcessorHasSse41() ? 2 : 1); ++level) {
    zav_test::ForceVectorLevel(level);
    ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    for (std::uint32_t type : {0u, 1u}) {
      op.SetMagnitudeType(type);
      for (const auto& [x, y] : {std::pair{xf, yf}, std::pair{x16, y16}}) {
        const ZavId m = output(), a = output();
        // Cleared right before the call, so a flag found afterwards was raised during it.
        std::feclearexcept(FE_ALL_EXCEPT);
        ASSERT_TRUE(op.ComputeMagnitudeAngle(x, y, m, a));
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0) << "level " << level;
        // Both levels append in the same order, 2 types * 2 input pairs * 2 images = 8 entries, so
        // equal indices can be compared. Entry 5, for example, is the type 1 angle of the float
        // pair.
        results[level].push_back(test::Pixels<float>(m));
        results[level].push_back(test::Pixels<float>(a));
        ZavBufferFree(m);
        ZavBufferFree(a);
      }
    }
  }
  if (zav_test::ProcessorHasSse41()) {
    ASSERT_EQ(results[1].size(), results[0].size());
    for (std::size_t i = 0; i < results[0].size(); ++i) {
      // NaN outputs compare as equal when both are NaN.
      for (std::size_t k = 0; k < results[0][i].size(); ++k) {
        const double a = results[0][i][k], b = results[1][i][k];
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i << " " << k;
      }
    }
  }
  for (ZavId image : {x16, y16, xf, yf}) ZavBufferFree(image);
}

TEST_F(ContourGradientTest, AColourTemporaryThatCannotBeAllocatedAnswersFailureWithoutLeaks) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId x = ColourDerivative(ZAV_16S, 3), y = ColourDerivative(ZAV_16S, 4);
  // Neither output is float, so the colour step needs float temporaries before converting, and
  // those are the allocations made to fail here.
  const ZavId magnitude = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 7, 5, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId angle = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 7, 5, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  const std::int64_t live = zav_test::LiveBufferCount();
  int failures = 0;
  // Each round moves the failure to a later allocation. Once skip passes the number of allocations
  // the call makes, it succeeds, so the test asks for at least one failure rather than twenty.
  for (std::int64_t skip = 0; skip < 20; ++skip) {
    zav_test::FailBufferAllocations(skip);
    const bool ok = op.ComputeMagnitudeAngle(x, y, magnitude, angle);
    // Ends the forced failures before the buffer count is checked and the next round starts.
    zav_test::FailBufferAllocations(0, 0);
    failures += ok ? 0 : 1;
    EXPECT_EQ(zav_test::LiveBufferCount(), live) << "after failing allocation " << skip;
  }
  EXPECT_GT(failures, 0);
  for (ZavId image : {x, y, magnitude, angle}) {
    ZavBufferFree(image);
  }
}

TEST_F(ContourGradientTest, OneBandMagnitudeFollowsTheMagnitudeType) {
  ContourDerivativeOperator op(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId x = MakeImage<std::int16_t>(4, 4, ZAV_16S, [](auto, auto) { return 30; });
  const ZavId y = MakeImage<std::int16_t>(4, 4, ZAV_16S, [](auto, auto) { return 40; });
  const ZavId magnitude = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 4, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  // A missing derivative is an error, whereas having no output to write, two lines below, counts
  // as success.
  EXPECT_FALSE(op.ComputeMagnitudeAngle(0, y, magnitude, 0));
  EXPECT_FALSE(op.ComputeMagnitudeAngle(x, 0, magnitude, 0));
  EXPECT_TRUE(op.ComputeMagnitudeAngle(x, y, 0, 0));
  ASSERT_TRUE(op.ComputeMagnitudeAngle(x, y, magnitude, 0));
  EXPECT_EQ(Pixel<std::int16_t>(magnitude, 1, 1), 800.0);
  // Type 1 leaves out the root and scales the sum of squares down by 64, dropping the fraction.
  op.SetMagnitudeType(1);
  ASSERT_TRUE(op.ComputeMagnitudeAngle(x, y, magnitude, 0));
  EXPECT_EQ(Pixel<std::int16_t>(magnitude, 1, 1), 2500.0 / 64.0 - 0.0625);  // (900 + 1600) >> 6 = 39
  for (ZavId image : {x, y, magnitude}) {
    ZavBufferFree(image);
  }
}

}  // namespace
