// Kernel forms of the recursive contour filters: fitting the kernel size under a limit,
// building and reusing kernel images, their items, and their derivatives against the
// recursive filters.
#include "context/kernel_form_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "tests/context/pipeline_test_support.h"

namespace {

class KernelFormTest : public PlatformFixture<::testing::Test> {};

std::unique_ptr<ContourKernelFormFilter> MakeForm(bool deriche) {
  if (deriche) return std::make_unique<ContourDericheDerivativeFilter>(ZAV_DEFAULT_SYSTEM);
  return std::make_unique<ContourShenDerivativeFilter>(ZAV_DEFAULT_SYSTEM);
}

// The side a fresh recursive filter gives at a smoothness: the oracle of the fit.
int64_t RecursiveSide(bool deriche, double smoothness, int64_t bits) {
  std::unique_ptr<DerivativeOperator> f;
  if (deriche)
    f = std::make_unique<ContourDericheFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  else
    f = std::make_unique<ContourShenFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  f->SetSmoothness(smoothness, -1.0, 1.0);
  return f->KernelSize(0, bits, nullptr, nullptr, 3, 3);
}

TEST_F(KernelFormTest, KindsAndBitsForTheDataClasses) {
  EXPECT_EQ(MakeForm(false)->Kind(), 4);
  EXPECT_EQ(MakeForm(true)->Kind(), 9);
  const int64_t bits[] = {8, 8, 16, 16, 32, 32, 0};
  for (uint32_t c = 0; c < 7; ++c) EXPECT_EQ(KernelBitsForDataClass(c), bits[c]) << c;
}

TEST_F(KernelFormTest, FitLowersTheSmoothnessUntilTheKernelFits) {
  for (const bool deriche : {false, true}) {
    SCOPED_TRACE(deriche ? "Deriche" : "Shen");
    auto form = MakeForm(deriche);
    form->SetSmoothness(50.0, -1.0, 1.0);
    EXPECT_EQ(form->FitKernelSize(0, 16, 3, 3), RecursiveSide(deriche, 50.0, 16));
    EXPECT_FALSE(form->Truncated(0));
    // Limit 9 at 8 bits: the first smoothness 50 - k whose kernel fits.
    form->maxKernelSize = 9;
    double expected_smoothness = 49.0;
    while (RecursiveSide(deriche, expected_smoothness, 8) > 9) expected_smoothness -= 1.0;
    ASSERT_GT(expected_smoothness, 0.0);
    EXPECT_EQ(form->FitKernelSize(0, 8, 3, 3), RecursiveSide(deriche, expected_smoothness, 8));
    EXPECT_FALSE(form->Truncated(0));
    EXPECT_EQ(form->Member().smoothnessX, expected_smoothness);
    EXPECT_EQ(form->smoothnessX, 50.0);
    // Limit 5 at 16 bits: nothing above 0 fits, so the output is truncated at the limit.
    form->maxKernelSize = 5;
    ASSERT_GT(RecursiveSide(deriche, 1.0, 16), 5);
    EXPECT_EQ(form->FitKernelSize(0, 16, 3, 3), 5);
    EXPECT_TRUE(form->Truncated(0));
    EXPECT_FALSE(form->Truncated(1));
    // An even limit answers itself when truncated (the context only sets odd ones).
    form->maxKernelSize = 4;
    EXPECT_EQ(form->FitKernelSize(1, 16, 3, 3), 4);
    EXPECT_TRUE(form->Truncated(1));
    form->maxKernelSize = 1;
    EXPECT_EQ(form->FitKernelSize(1, 8, 3, 3), 3);
  }
}

// Every accepted smoothness with small and large limits ends with an odd side within the
// limit (or the limit, marked truncated).
TEST_F(KernelFormTest, FitEndsForEverySmoothnessAndLimit) {
  for (const bool deriche : {false, true}) {
    auto form = MakeForm(deriche);
    for (int s = 0; s <= 100; ++s) {
      form->SetSmoothness(s, -1.0, 1.0);
      for (uint64_t limit = 3; limit <= 191; ++limit) {
        form->maxKernelSize = limit;
        const int64_t side = form->FitKernelSize(0, 16, 3, 3);
        if (form->Truncated(0)) {
          EXPECT_EQ(side, static_cast<int64_t>(limit)) << deriche << " " << s << " " << limit;
        } else {
          EXPECT_EQ(side % 2, 1) << deriche << " " << s << " " << limit;
          EXPECT_LE(side, static_cast<int64_t>(limit)) << deriche << " " << s << " " << limit;
        }
      }
    }
  }
}

TEST_F(KernelFormTest, KernelImagesAreReusedUntilTheirSettingsChange) {
  auto form = MakeForm(false);
  form->dataMode = 2;
  const ZavId first = form->XKernelImage(false, 0x7FFFFFFF);
  ASSERT_NE(first, 0);
  EXPECT_EQ(InquireBuffer(first, ZAV_BUFFER_SIZE_X), 31);
  EXPECT_EQ(InquireBuffer(first, ZAV_BUFFER_SIZE_Y), 31);
  EXPECT_EQ(InquireBuffer(first, ZAV_BUFFER_TYPE), ZAV_16S);
  EXPECT_EQ(ZavBufferControlInquire(first, ZAV_KERNEL_NORMALIZATION), 32768.0);
  EXPECT_EQ(form->halfKernelX, 15u);
  const int64_t live = zav_test::LiveBufferCount();
  EXPECT_EQ(form->XKernelImage(false, 0x7FFFFFFF), first);
  EXPECT_EQ(zav_test::LiveBufferCount(), live);
  // A float request builds its own image next to the integer one.
  const ZavId floating = form->XKernelImage(true, 0x7FFFFFFF);
  EXPECT_NE(floating, first);
  EXPECT_EQ(InquireBuffer(floating, ZAV_BUFFER_TYPE), ZAV_32F);
  EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
  // Another data class or smoothness rebuilds.
  form->dataMode = 0;
  const ZavId eight = form->XKernelImage(false, 0x7FFFFFFF);
  EXPECT_EQ(InquireBuffer(eight, ZAV_BUFFER_TYPE), ZAV_8S);
  EXPECT_EQ(InquireBuffer(eight, ZAV_BUFFER_SIZE_X), 15);
  EXPECT_EQ(ZavBufferControlInquire(eight, ZAV_KERNEL_NORMALIZATION), 128.0);
  form->SetSmoothness(20.0, -1.0, 1.0);
  const ZavId smoother = form->XKernelImage(false, 0x7FFFFFFF);
  EXPECT_LT(InquireBuffer(smoother, ZAV_BUFFER_SIZE_X), 15);
  EXPECT_EQ(zav_test::LiveBufferCount(), live + 1);
  // A smaller image caps the side; the border items follow the filter on every use.
  form->SetSmoothness(50.0, -1.0, 1.0);
  form->borderMode = 5;
  form->borderValue = 7.8;
  const ZavId capped = form->XKernelImage(false, 8);
  EXPECT_EQ(InquireBuffer(capped, ZAV_BUFFER_SIZE_X), 7);
  EXPECT_EQ(ZavBufferControlInquire(capped, ZAV_KERNEL_BORDER_MODE), 5.0);
  EXPECT_EQ(ZavBufferControlInquire(capped, ZAV_KERNEL_BORDER_VALUE), 7.0);
  EXPECT_EQ(ZavBufferControlInquire(capped, ZAV_KERNEL_CENTER_X), static_cast<double>(Z_DEFAULT));
  // A maximum side of 4 is made odd: 3.
  EXPECT_EQ(InquireBuffer(form->XKernelImage(false, 4), ZAV_BUFFER_SIZE_X), 3);
  EXPECT_EQ(form->maxKernelSize, 0u);
  // A kernel cut down for a small image is built again for a large one, float or not.
  EXPECT_EQ(InquireBuffer(form->XKernelImage(false, 0x7FFFFFFF), ZAV_BUFFER_SIZE_X), 15);
  EXPECT_EQ(InquireBuffer(form->XKernelImage(true, 9), ZAV_BUFFER_SIZE_X), 9);
  EXPECT_EQ(InquireBuffer(form->XKernelImage(true, 64), ZAV_BUFFER_SIZE_X), 31);
}

TEST_F(KernelFormTest, CopiedKernelSitsCentredOnZeros) {
  auto form = MakeForm(true);
  form->dataMode = 2;
  form->maxKernelSize = 5;
  form->SetSmoothness(1.0, -1.0, 1.0);
  const ZavId kernel = form->XKernelImage(false, 0x7FFFFFFF);
  ASSERT_EQ(InquireBuffer(kernel, ZAV_BUFFER_SIZE_X), 5);
  const std::vector<double> taps = ReadPixels(kernel);
  const ZavId destination = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 9, 9, ZAV_32S, ZAV_ATTR_PROC, nullptr);
  ZavBufferClear(destination, 5.0);
  EXPECT_EQ(form->CopyContourKernelImage(destination, 0), 0);
  const std::vector<double> out = ReadPixels(destination);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 2 && y < 7;
      EXPECT_EQ(out[y * 9 + x], inside ? taps[(y - 2) * 5 + (x - 2)] : 0.0) << x << "," << y;
    }
  ZavBufferClear(destination, 5.0);
  EXPECT_EQ(form->CopyContourKernelImage(destination, 2), 0);
  EXPECT_EQ(ReadPixels(destination)[0], 5.0);
  FreeImage(destination);
}

// Convolving with the float kernel gives what the recursion gives, away from the image
// border, for both derivatives of a ramp crossed by a step.
TEST_F(KernelFormTest, FloatKernelDerivativesFollowTheRecursiveFilter) {
  const int64_t w = 64, h = 64;
  std::vector<double> v;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) v.push_back((x > 30 ? 150.0 : 40.0) + 0.8 * y);
  const uint64_t source = MakeImage(w, h, 8, v);
  for (const bool deriche : {false, true}) {
    SCOPED_TRACE(deriche ? "Deriche" : "Shen");
    auto form = MakeForm(deriche);
    std::unique_ptr<ContourDerivativeOperator> recursive;
    if (deriche)
      recursive = std::make_unique<ContourDericheFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    else
      recursive = std::make_unique<ContourShenFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
    for (ContourDerivativeOperator* f : {static_cast<ContourDerivativeOperator*>(form.get()), recursive.get()})
      f->SetSmoothness(40.0, -1.0, 1.0);
    for (const int direction : {0, 1}) {
      const ZavId a = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_32F, ZAV_ATTR_PROC, nullptr);
      const ZavId b = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_32F, ZAV_ATTR_PROC, nullptr);
      ZavId slot_a = a, slot_b = b;
      ASSERT_TRUE(form->DerivativePass(static_cast<ZavId>(source), &slot_a, false, true, direction, true, false));
      ASSERT_TRUE(recursive->DerivativePass(static_cast<ZavId>(source), &slot_b, false, true, direction, true, false));
      const std::vector<double> pa = ReadPixels(a), pb = ReadPixels(b);
      double peak = 0.0;
      for (const double p : pb) peak = std::max(peak, std::fabs(p));
      for (int64_t y = 16; y < h - 16; ++y)
        for (int64_t x = 16; x < w - 16; ++x)
          EXPECT_NEAR(pa[y * w + x], pb[y * w + x], 0.01 * peak) << direction << " " << x << "," << y;
      FreeImage(a);
      FreeImage(b);
    }
  }
  FreeImage(source);
}

TEST_F(KernelFormTest, HalfSizeFollowsTheSmoothnessBeforeEachPass) {
  auto form = MakeForm(false);
  form->dataMode = 0;
  form->PreparePass(0, false);
  EXPECT_EQ(form->halfKernelX, 7u);
  form->PreparePass(1, true);
  EXPECT_EQ(form->halfKernelY, 15u);
  EXPECT_EQ(form->KernelSizeForDataMode(0, true), 31);
  EXPECT_EQ(MakeForm(true)->KernelSizeForDataMode(0, true), 0);
}

}  // namespace
