// What the kernel images of both recursive contour filters share: the buffers they leave
// alone or clear, and the kernel-image noise gain.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "filters/kernel_test_support.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::KernelBuffer;
using test::Pixel;

struct FilterCase {
  const char* name;
  std::function<std::unique_ptr<ContourDerivativeOperator>()> make;
  std::function<double(ContourDerivativeOperator&, std::int64_t)> kernelGain;
  std::int64_t otherOutputAnswer;  // what a 16-bit kernel of output 2 answers
  std::int64_t width;              // of the 16-bit X kernel at smoothness 50
  std::int64_t height;
};

const FilterCase kFilters[] = {
    {"Shen", [] { return std::make_unique<ContourShenFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0); },
     [](ContourDerivativeOperator& f, std::int64_t o) {
       return static_cast<ContourShenFilter&>(f).ShenOutputGain(o, 0);
     },
     0, 31, 29},
    {"Deriche", [] { return std::make_unique<ContourDericheFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0); },
     [](ContourDerivativeOperator& f, std::int64_t o) {
       return static_cast<ContourDericheFilter&>(f).DericheOutputGain(o, 0);
     },
     15, 19, 17},
};

class RecursiveKernelImageTest : public ::testing::TestWithParam<FilterCase> {
 protected:
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

TEST_P(RecursiveKernelImageTest, SmallAndUnsupportedBuffers) {
  const auto filter = GetParam().make();
  // Smaller than 3 x 3: cleared to 0.
  const ZavId small = KernelBuffer(2, 5, ZAV_16S);
  ZavBufferClear(small, 9.0);
  EXPECT_EQ(filter->WriteKernelImage(small, 0), 0);
  EXPECT_EQ(Pixel<std::int16_t>(small, 1, 4), 0.0);
  // A tap type without kernels, or an output the filter does not have: left alone.
  const ZavId unsigned8 = KernelBuffer(5, 5, ZAV_8U);
  ZavBufferClear(unsigned8, 9.0);
  EXPECT_EQ(filter->WriteKernelImage(unsigned8, 0), 0);
  EXPECT_EQ(Pixel<std::uint8_t>(unsigned8, 4, 2), 9.0);
  const ZavId other = KernelBuffer(5, 5, ZAV_16S);
  ZavBufferClear(other, 9.0);
  EXPECT_EQ(filter->WriteKernelImage(other, 2), GetParam().otherOutputAnswer);
  EXPECT_EQ(Pixel<std::int16_t>(other, 4, 2), 9.0);
  EXPECT_EQ(filter->WriteKernelImage(0, 0), 0);
  for (const ZavId id : {small, unsigned8, other}) ZavBufferFree(id);
}

TEST_P(RecursiveKernelImageTest, KernelImageGainMeasuresTheSixteenBitKernel) {
  const FilterCase& c = GetParam();
  const auto filter = c.make();
  const ZavId x = KernelBuffer(c.width, c.height, ZAV_16S);
  const ZavId y = KernelBuffer(c.height, c.width, ZAV_16S);
  filter->WriteKernelImage(x, 0);
  filter->WriteKernelImage(y, 1);
  EXPECT_DOUBLE_EQ(c.kernelGain(*filter, 0), test::TapGain<std::int16_t>(x));
  EXPECT_DOUBLE_EQ(c.kernelGain(*filter, 1), test::TapGain<std::int16_t>(y));
  EXPECT_EQ(c.kernelGain(*filter, 2), 0.0);
  // The measuring buffer is freed again.
  EXPECT_EQ(zav_test::LiveBufferCount(), 2);
  ZavBufferFree(x);
  ZavBufferFree(y);
}

INSTANTIATE_TEST_SUITE_P(Filters, RecursiveKernelImageTest, ::testing::ValuesIn(kFilters),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
