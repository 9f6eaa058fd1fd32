// The kernel size and noise gain of every filter, asked through the exports on every call
// path: a user sizing a border or weighing noise gets the filters' own figures.
#include <gtest/gtest.h>

#include <cmath>

#include "end_to_end_support.h"

namespace e2e {
namespace {

struct InquiryCase {
  const char* name;
  double filter_type;
  double filter_mode;  // 0: leave the default (recursive)
  double float_mode;
  double side;
  double gain;       // < 0: not checked here (kernel-image gains are checked in the context tests)
  int64_t kind = 0;  // 0: a contour context
};

// Smoothness 50 on 8-bit data: Shen kernels 15 (8-bit taps) or 31 (16-bit, float mode),
// Deriche 11 or 19, the 3x3 filters 3. The recursive filters answer their analytic gain:
// Shen 1/32.4, Deriche 0.204 x 0.2186425051451135; Sobel 12 / 8^2, Prewitt 6 / 6^2.
const InquiryCase kCases[] = {
    {"Shen", Z_SHEN, 0.0, Z_DISABLE, 15.0, 0.030864197530864196},
    {"Shen float", Z_SHEN, 0.0, Z_ENABLE, 31.0, 0.030864197530864196},
    {"Shen kernel", Z_SHEN_KERNEL, 0.0, Z_DISABLE, 15.0, -1.0},
    {"Shen kernel mode", Z_SHEN, Z_KERNEL, Z_ENABLE, 31.0, -1.0},
    {"Deriche", Z_DERICHE, 0.0, Z_DISABLE, 11.0, 0.204 * 0.2186425051451135},
    {"Deriche float", Z_DERICHE, 0.0, Z_ENABLE, 19.0, 0.204 * 0.2186425051451135},
    {"Deriche kernel", Z_DERICHE_KERNEL, 0.0, Z_ENABLE, 19.0, -1.0},
    {"Sobel", Z_SOBEL, 0.0, Z_DISABLE, 3.0, 12.0 / 64.0},
    {"Prewitt", Z_PREWITT, 0.0, Z_ENABLE, 3.0, 6.0 / 36.0},
    {"FreiChen", Z_FREICHEN, 0.0, Z_DISABLE, 3.0, 9232.0 / 53824.0},
    // Crest contexts: the larger of the XX and XY kernels, Shen 15 or 31, Deriche 11 or 19.
    {"crest Shen", Z_SHEN, 0.0, Z_DISABLE, 15.0, -1.0, Z_CREST},
    {"crest Shen kernel", Z_SHEN_KERNEL, 0.0, Z_ENABLE, 31.0, -1.0, Z_CREST},
    {"crest Deriche", Z_DERICHE, 0.0, Z_ENABLE, 19.0, -1.0, Z_CREST},
    {"crest Deriche kernel mode", Z_DERICHE, Z_KERNEL, Z_DISABLE, 11.0, -1.0, Z_CREST},
};

class FilterInquiryExportsTest : public EndToEndTest {};

TEST_P(FilterInquiryExportsTest, KernelSizeAndGainOfEveryFilter) {
  for (const InquiryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t context = c.kind != 0 ? NewContext(c.kind) : NewContext();
    ZedgeControlDouble(context, Z_FILTER_TYPE, c.filter_type);
    if (c.filter_mode != 0.0) ZedgeControlDouble(context, Z_FILTER_MODE, c.filter_mode);
    ZedgeControlDouble(context, Z_FLOAT_MODE, c.float_mode);
    double side = -1.0;
    double gain = -1.0;
    ZedgeInquire(context, Z_FILTER_KERNEL_SIZE + kDouble, &side);
    ZedgeInquire(context, Z_FILTER_NOISE_GAIN + kDouble, &gain);
    EXPECT_EQ(ReportedErrors(), "");
    EXPECT_EQ(side, c.side);
    if (c.gain >= 0.0)
      EXPECT_DOUBLE_EQ(gain, c.gain);
    else
      EXPECT_GT(gain, 0.0);
    // The inquiries leave the filter selected.
    double type = 0.0;
    ZedgeInquire(context, Z_FILTER_TYPE + kDouble, &type);
    EXPECT_EQ(type, c.filter_type);
  }
}

// A kernel-size limit lowers the smoothness of the kernel forms until the kernel fits.
TEST_P(FilterInquiryExportsTest, KernelSizeLimitCapsTheKernelForms) {
  const int64_t context = NewContext();
  ZedgeControlDouble(context, Z_FILTER_TYPE, Z_SHEN_KERNEL);
  ZedgeControlDouble(context, Z_KERNEL_SIZE_LIMIT, 9.0);
  double side = -1.0;
  ZedgeInquire(context, Z_FILTER_KERNEL_SIZE + kDouble, &side);
  EXPECT_EQ(ReportedErrors(), "");
  EXPECT_GE(side, 3.0);
  EXPECT_LE(side, 9.0);
}

INSTANTIATE_TEST_SUITE_P(CallPaths, FilterInquiryExportsTest, kAllCallPaths, PathName);

}  // namespace
}  // namespace e2e
