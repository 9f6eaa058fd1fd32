// The 3x3 Sobel, Prewitt and FreiChen filters: kernel contents, kernel items, size and
// gain, and their derivatives of a step through the convolution base.
#include "context/kernel_filters_3x3.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/testing/zav_test_control.h"
#include "tests/context/pipeline_test_support.h"

namespace {

// One filter's expected X kernels in integer and float form. The Y kernels have no entry, since
// the test derives them by transposing these.
struct KernelCase {
  const char* name;
  // Selects the class in MakeFilter and is also the value Kind() must answer.
  int32_t kind;
  std::vector<double> integer_x;  // rows from top to bottom
  // For FreiChen the integer taps are these times the normalisation 32, rounded: 1.0617 x 32 =
  // 33.97 gives 34, and 1.50147 x 32 = 48.05 gives 48.
  std::vector<double> float_x;
  double normalisation;  // item 52 of the integer kernels, 0 when not set
};

// FreiChen float entries: 1.0617 and sqrt(2) x 1.0617 in single precision.
const KernelCase kKernels[] = {
    {"Prewitt", 7, {-1, 0, 1, -1, 0, 1, -1, 0, 1}, {-1, 0, 1, -1, 0, 1, -1, 0, 1}, 0},
    {"Sobel", 6, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, 0},
    {"FreiChen",
     8,
     {-34, 0, 34, -48, 0, 48, -34, 0, 34},
     {-1.06169999f, 0, 1.06169999f, -1.50147045f, 0, 1.50147045f, -1.06169999f, 0, 1.06169999f},
     32},
};

// Any kind other than 6 or 7 yields the FreiChen filter, so a mistyped kind in the table shows up
// only through the Kind() check.
std::unique_ptr<Kernel3x3DerivativeFilter> MakeFilter(int32_t kind) {
  switch (kind) {
    case 6: return std::make_unique<SobelDerivativeFilter>(ZAV_DEFAULT_SYSTEM);
    case 7: return std::make_unique<PrewittDerivativeFilter>(ZAV_DEFAULT_SYSTEM);
    default: return std::make_unique<FreiChenDerivativeFilter>(ZAV_DEFAULT_SYSTEM);
  }
}

// Swaps rows and columns of a 3x3 kernel stored row by row: the Sobel X kernel turns into {-1, -2,
// -1, 0, 0, 0, 1, 2, 1}.
std::vector<double> Transposed(const std::vector<double>& k) {
  return {k[0], k[3], k[6], k[1], k[4], k[7], k[2], k[5], k[8]};
}

class KernelTableTest : public PlatformFixture<::testing::TestWithParam<KernelCase>> {};

TEST_P(KernelTableTest, KernelImagesHoldTheTableWithYTheTransposeOfX) {
  const KernelCase& c = GetParam();
  auto filter = MakeFilter(c.kind);
  EXPECT_EQ(c.kind, filter->Kind());
  EXPECT_EQ(1u, filter->halfKernelX);
  EXPECT_EQ(1u, filter->halfKernelY);
  // The second argument differs between these calls, yet the kernels always hold the same nine
  // taps.
  const ZavId ix = filter->XKernelImage(false, 0x7FFFFFFF);
  const ZavId iy = filter->YKernelImage(false, 7);
  const ZavId fx = filter->XKernelImage(true, 3);
  const ZavId fy = filter->YKernelImage(true, 3);
  EXPECT_EQ(0x8000008, InquireBuffer(ix, ZAV_BUFFER_TYPE));
  EXPECT_EQ(0x48000020, InquireBuffer(fx, ZAV_BUFFER_TYPE));
  EXPECT_EQ(c.integer_x, ReadPixels(ix));
  EXPECT_EQ(Transposed(c.integer_x), ReadPixels(iy));
  const std::vector<double> float_x = ReadPixels(fx);
  const std::vector<double> float_y = ReadPixels(fy);
  double sum = 0.0;
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_FLOAT_EQ(static_cast<float>(c.float_x[i]), static_cast<float>(float_x[i])) << i;
    // Transposing the list of indices gives, for each Y position, the X position it comes from;
    // position 1 comes from 3. The match is exact because both kernels hold the same float values.
    EXPECT_EQ(float_x[Transposed({0, 1, 2, 3, 4, 5, 6, 7, 8})[i]], float_y[i]) << i;
    sum += float_x[i];
  }
  // The taps must cancel exactly, so that a flat area has a derivative of zero.
  EXPECT_EQ(0.0, sum);
  if (c.normalisation != 0.0) {
    EXPECT_EQ(c.normalisation, ZavBufferControlInquire(ix, ZAV_KERNEL_NORMALIZATION));
    EXPECT_EQ(c.normalisation, ZavBufferControlInquire(iy, ZAV_KERNEL_NORMALIZATION));
  }
  int64_t w = 0;
  int64_t h = 0;
  EXPECT_EQ(3, filter->KernelSize(0, 16, &w, &h, 9, 9));
  EXPECT_EQ(3, w);
  EXPECT_EQ(3, h);
}

INSTANTIATE_TEST_SUITE_P(Filters, KernelTableTest, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<KernelCase>& info) { return std::string(info.param.name); });

class KernelFilterTest : public PlatformFixture<::testing::Test> {};

TEST_F(KernelFilterTest, BorderItemsFollowTheSettingsOnEveryUse) {
  SobelDerivativeFilter filter(ZAV_DEFAULT_SYSTEM);
  filter.borderMode = 0x1000060;
  filter.borderValue = 7.9;
  const ZavId kernel = filter.XKernelImage(false, 3);
  EXPECT_EQ(static_cast<double>(0x1000060), ZavBufferControlInquire(kernel, ZAV_KERNEL_BORDER_MODE));
  // The border value is cut towards zero: 7.9 gives 7, and -3.5 below gives -3, not -4.
  EXPECT_EQ(7.0, ZavBufferControlInquire(kernel, ZAV_KERNEL_BORDER_VALUE));
  EXPECT_EQ(268435456.0, ZavBufferControlInquire(kernel, ZAV_KERNEL_CENTER_X));
  EXPECT_EQ(268435456.0, ZavBufferControlInquire(kernel, ZAV_KERNEL_CENTER_Y));
  filter.borderMode = 0x1000061;
  filter.borderValue = -3.5;
  // The kernel buffer is made once and reused, but each request writes the border items again, so
  // settings changed after the first use still reach it.
  EXPECT_EQ(kernel, filter.XKernelImage(false, 3));
  EXPECT_EQ(static_cast<double>(0x1000061), ZavBufferControlInquire(kernel, ZAV_KERNEL_BORDER_MODE));
  EXPECT_EQ(-3.0, ZavBufferControlInquire(kernel, ZAV_KERNEL_BORDER_VALUE));
}

// Sobel has squares 1 + 4 + 1 on each side, 12 in all, and absolute taps adding up to 8, hence 12
// / 64. Prewitt has six taps of 1, hence 6 / 36. The fixed kernels give the same gain whatever
// numbers ContourFilterGainAt receives.
TEST_F(KernelFilterTest, GainIsTheXKernelsSquaredTapsOverTheSquaredAbsoluteSum) {
  SobelDerivativeFilter sobel(ZAV_DEFAULT_SYSTEM);
  PrewittDerivativeFilter prewitt(ZAV_DEFAULT_SYSTEM);
  EXPECT_DOUBLE_EQ(12.0 / 64.0, sobel.ContourFilterKernelGain(false));
  EXPECT_DOUBLE_EQ(6.0 / 36.0, prewitt.ContourFilterKernelGain(true));
  EXPECT_DOUBLE_EQ(12.0 / 64.0, sobel.ContourFilterGainAt(10.0, 20.0, false));
}

TEST_F(KernelFilterTest, DestroyingTheFilterFreesItsKernels) {
  const int64_t live = zav_test::LiveBufferCount();
  {
    FreiChenDerivativeFilter filter(ZAV_DEFAULT_SYSTEM);
    filter.XKernelImage(false, 3);
    filter.YKernelImage(true, 3);
    // Kernels are made on request: only the integer X and the float Y kernel exist here, not all
    // four forms.
    EXPECT_EQ(live + 2, zav_test::LiveBufferCount());
  }
  EXPECT_EQ(live, zav_test::LiveBufferCount());
}

TEST_F(KernelFilterTest, ColourStepGivesThreeBandDerivativesBandByBand) {
  // Band b has a step of height 10 (b + 1) at column 4 of an 8 x 6 image.
  std::vector<double> v;
  // The pixels are listed band by band, then row by row, the same order in which ReadPixels
  // returns the derivative.
  for (int b = 0; b < 3; ++b)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) v.push_back(x < 4 ? 0.0 : 10.0 * (b + 1));
  const uint64_t source = MakeImage(8, 6, 8, v, 3);
  SobelDerivativeFilter filter(ZAV_DEFAULT_SYSTEM);
  ZavId x = 0;
  ASSERT_TRUE(filter.DerivativePass(static_cast<ZavId>(source), &x, true, false, 0, false, false));
  ASSERT_NE(0u, x);
  EXPECT_EQ(3, InquireBuffer(x, ZAV_BUFFER_BANDS));
  // Signed 16-bit is needed even for 8-bit sources, as a Sobel sum can reach 4 x 255 = 1020 with
  // either sign.
  EXPECT_EQ(0x8000010, InquireBuffer(x, ZAV_BUFFER_TYPE));
  const std::vector<double> d = ReadPixels(x);
  // Sobel X at columns 3 and 4 of an interior row: (1 + 2 + 1) x step.
  for (int b = 0; b < 3; ++b) {
    // Each band takes 8 x 6 = 48 values and row 2 starts 16 further on, so band 1 is read from 64.
    // Row 2 is clear of the top and bottom borders.
    const size_t row = static_cast<size_t>(b * 48 + 2 * 8);
    EXPECT_EQ(40.0 * (b + 1), d[row + 3]) << b;
    EXPECT_EQ(40.0 * (b + 1), d[row + 4]) << b;
    EXPECT_EQ(0.0, d[row + 1]) << b;
  }
  // A direction the contour filters do not have convolves nothing.
  const std::vector<double> before = ReadPixels(x);
  EXPECT_TRUE(filter.DerivativePass(static_cast<ZavId>(source), &x, true, false, 2, true, false));
  EXPECT_EQ(before, ReadPixels(x));
  FreeImageAndParent(x);
  FreeImage(source);
}

// Each call breaks one condition: the first asks for output but has source 0, the second has a
// valid source but both output flags 0.
TEST_F(KernelFilterTest, ComputeRefusesNoSourceOrNoOutput) {
  PrewittDerivativeFilter filter(ZAV_DEFAULT_SYSTEM);
  const uint64_t source = MakeStepImage(8, 8, 4);
  EXPECT_FALSE(filter.Compute(0, 1, 1, 0, 0, nullptr, 0));
  EXPECT_FALSE(filter.Compute(static_cast<ZavId>(source), 0, 0, 0, 0, nullptr, 0));
  FreeImage(source);
}

}  // namespace
