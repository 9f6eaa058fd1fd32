// The kernel-size and noise-gain inquiries through temporary filter objects.
#include "context/filter_inquiry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "context/extraction_engine.h"
#include "filters/contour_deriche_filter.h"
#include "filters/contour_shen_filter.h"
#include "tests/context/pipeline_test_support.h"

namespace {

class FilterInquiryTest : public PlatformFixture<::testing::Test> {
 protected:
  EdgeContext context_{ZAV_DEFAULT_SYSTEM, 2048};
  ContourExtractionEngine& engine_ = ContourEngine(context_);
};

struct SizeCase {
  int32_t index;
  bool float_mode;
  int64_t side;
};

// Smoothness 50, 8-bit data, no limit: Shen 15 at 8 bits and 31 at 16 (float), Deriche 11
// and 19; the 3x3 filters 3; indices without a filter 0.
TEST_F(FilterInquiryTest, KernelSizeOfEveryFilterIndex) {
  const SizeCase cases[] = {{0, false, 15}, {0, true, 31},  {1, false, 15}, {1, true, 31}, {2, false, 11},
                            {2, true, 19},  {3, false, 11}, {3, true, 19},  {4, false, 3}, {5, true, 3},
                            {8, false, 3},  {6, false, 0},  {7, true, 0},   {9, false, 0}};
  for (const SizeCase& c : cases) {
    engine_.filter_index = c.index;
    engine_.requested_data_mode = c.float_mode ? 2 : 1;
    int64_t w = -1, h = -1;
    InquireContourKernelSize(engine_, &w, &h);
    EXPECT_EQ(w, c.side) << c.index << " " << c.float_mode;
    EXPECT_EQ(h, c.side) << c.index << " " << c.float_mode;
  }
  // The limit and the smoothness of the engine count.
  engine_.filter_index = 0;
  engine_.requested_data_mode = 1;
  engine_.kernel_size_limit = 9;
  int64_t w = 0, h = 0;
  InquireContourKernelSize(engine_, &w, &h);
  EXPECT_LE(w, 9);
  engine_.kernel_size_limit = 0;
  engine_.smoothness = 100.0;
  engine_.requested_data_mode = 2;
  InquireContourKernelSize(engine_, &w, &h);
  EXPECT_EQ(w, 191);
}

TEST_F(FilterInquiryTest, NoiseGainOfEveryFilterIndex) {
  // Recursive filters: their analytic gains at the smoothness.
  engine_.filter_mode = 1;
  engine_.filter_index = 0;
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), 0.030864197530864196);
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, true), 0.030864197530864196);
  engine_.filter_index = 2;
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), 0.204 * 0.2186425051451135);
  // Kernel forms (filter mode 0, or the kernel indices): the gain of their kernel image,
  // 8-bit taps for 8-bit data, float taps in float mode.
  ContourShenFilter shen(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  ContourDericheFilter deriche(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const double shen8 = GainOfKernel(shen, 15, ZAV_8S);
  const double shenFloat = GainOfKernel(shen, 31, ZAV_32F);
  const double deriche8 = GainOfKernel(deriche, 11, ZAV_8S);
  engine_.filter_mode = 0;
  engine_.filter_index = 0;
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), shen8);
  EXPECT_NEAR(InquireContourFilterGain(engine_, true), shenFloat, 1e-7 * shenFloat);
  engine_.filter_mode = 1;
  engine_.filter_index = 1;
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), shen8);
  engine_.filter_index = 3;
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), deriche8);
  engine_.data_bit_depth = 16;
  EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), GainOfKernel(deriche, 19, ZAV_16S));
  // The 3x3 kernels: Sobel 12 / 8^2, Prewitt 6 / 6^2, FreiChen (4 x 34^2 + 2 x 48^2) / 232^2.
  engine_.data_bit_depth = 8;
  const struct {
    int32_t index;
    double gain;
  } fixed[] = {{4, 12.0 / 64.0}, {5, 6.0 / 36.0}, {8, 9232.0 / 53824.0}, {6, 0.0}, {7, 0.0}, {9, 0.0}};
  for (const auto& f : fixed) {
    engine_.filter_index = f.index;
    EXPECT_DOUBLE_EQ(InquireContourFilterGain(engine_, false), f.gain) << f.index;
  }
  engine_.filter_index = 8;
  const double r = std::sqrt(2.0);
  EXPECT_NEAR(InquireContourFilterGain(engine_, true), (4.0 + 2.0 * r * r) / std::pow(4.0 + 2.0 * r, 2.0), 1e-6);
}

}  // namespace
