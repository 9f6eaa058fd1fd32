// Kernel forms of the recursive crest filters: their sizes under a limit, the crest
// Deriche kernel image, second derivatives by convolution against the recursive filters,
// and the crest kernel-size and gain inquiries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "context/extraction_engine.h"
#include "context/filter_inquiry.h"
#include "context/kernel_form_filters.h"
#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"
#include "platform/imaging/zav_imaging.h"
#include "tests/context/pipeline_test_support.h"

namespace {

class CrestKernelFormTest : public PlatformFixture<::testing::Test> {};

std::unique_ptr<CrestKernelFormFilter> MakeForm(bool deriche) {
  if (deriche) return std::make_unique<CrestDericheDerivativeFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  return std::make_unique<CrestShenDerivativeFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
}

std::unique_ptr<CrestDerivativeOperator> MakeRecursive(bool deriche) {
  if (deriche) return std::make_unique<CrestDericheFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  return std::make_unique<CrestShenFilter>(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
}

ZavId NewBuffer(int64_t w, int64_t h, int64_t type) {
  return ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_KERNEL, nullptr);
}

struct SizeCase {
  bool deriche;
  int64_t output;
  int64_t bits;
  int64_t side;
};

// Smoothness 50: the Shen XX kernel is 27 x 25 at 16 bits and 11 x 9 at 8, XY 31 x 31 and
// 15 x 15; the Deriche tables give XX 19 and XY 13 at 16 bits, 11 and 7 at 8.
TEST_F(CrestKernelFormTest, SizesAreTheMembersSidesAndFitUnderALimit) {
  const SizeCase cases[] = {{false, 0, 16, 27}, {false, 1, 16, 27}, {false, 2, 16, 31}, {false, 0, 8, 11},
                            {false, 2, 8, 15},  {true, 0, 16, 19},  {true, 1, 16, 19},  {true, 2, 16, 13},
                            {true, 0, 8, 11},   {true, 2, 8, 7}};
  for (const SizeCase& c : cases) {
    auto form = MakeForm(c.deriche);
    int64_t w = 0, h = 0;
    EXPECT_EQ(form->KernelSize(c.output, c.bits, &w, &h, 3, 3), c.side)
        << c.deriche << " " << c.output << " " << c.bits;
    EXPECT_EQ(w, c.side);
    EXPECT_EQ(h, c.side);
  }
  EXPECT_EQ(MakeForm(false)->Kind(), 4);
  EXPECT_EQ(MakeForm(true)->Kind(), 9);
  // Limit 13 on the Shen XX kernel at 16 bits: the first smoothness 50 - k that fits.
  auto shen = MakeForm(false);
  shen->maxKernelSize = 13;
  CrestShenFilter oracle(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  double expected = 49.0;
  for (;; expected -= 1.0) {
    oracle.SetSmoothness(expected, -1.0, 1.0);
    if (oracle.KernelSize(0, 16, nullptr, nullptr, 3, 3) <= 13) break;
  }
  EXPECT_EQ(shen->FitKernelSize(0, 16, 3, 3), oracle.KernelSize(0, 16, nullptr, nullptr, 3, 3));
  EXPECT_EQ(shen->Member().smoothnessX, expected);
  EXPECT_EQ(shen->smoothnessX, 50.0);
  EXPECT_FALSE(shen->Truncated(0));
  // The Deriche XX table never goes below 7 at 16 bits: a limit of 5 truncates XX only.
  auto deriche = MakeForm(true);
  deriche->maxKernelSize = 5;
  EXPECT_EQ(deriche->FitKernelSize(0, 16, 3, 3), 5);
  EXPECT_TRUE(deriche->Truncated(0));
  EXPECT_EQ(deriche->FitKernelSize(2, 16, 3, 3), 5);
  EXPECT_FALSE(deriche->Truncated(1));
  EXPECT_FALSE(deriche->Truncated(3));
}

// The integer crest Deriche kernel is its float kernel times 2^s, rounded, with s the
// largest exponent that keeps both the larger signed sum within 2^22 and every tap
// within the tap width.
TEST_F(CrestKernelFormTest, DericheIntegerKernelScalesTheImpulseResponse) {
  for (const double smoothness : {10.0, 50.0, 90.0}) {
    for (const int64_t output : {0, 1, 2}) {
      for (const int64_t type : {ZAV_8S, ZAV_16S, ZAV_32S}) {
        SCOPED_TRACE(testing::Message() << smoothness << " " << output << " " << type);
        CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
        const int64_t bits = type & 0xFF;
        const int64_t side = filter.KernelSize(output, bits == 32 ? 16 : bits, nullptr, nullptr, 3, 3);
        const ZavId real = NewBuffer(side, side, ZAV_32F);
        const ZavId integer = NewBuffer(side, side, type);
        EXPECT_EQ(filter.WriteKernelImage(real, output), 0);
        const auto s = static_cast<int>(filter.WriteKernelImage(integer, output));
        const std::vector<double> f = ReadPixels(real), k = ReadPixels(integer);
        double positive = 0.0, negative = 0.0, largest = 0.0;
        for (const double v : f) {
          (v > 0.0 ? positive : negative) += v;
          largest = std::max(largest, std::fabs(v));
        }
        ASSERT_GT(largest, 0.0);
        const double sum = std::max(positive, -negative);
        const double tap_bound = std::ldexp(1.0, static_cast<int>(bits) - 1);
        EXPECT_LE(std::ldexp(sum, s), 4194304.0);
        EXPECT_LE(std::ldexp(largest, s), tap_bound);
        EXPECT_TRUE(std::ldexp(sum, s + 1) > 4194304.0 || std::ldexp(largest, s + 1) > tap_bound);
        for (size_t i = 0; i < f.size(); ++i) ASSERT_EQ(k[i], std::round(std::ldexp(f[i], s))) << i;
        FreeImage(real);
        FreeImage(integer);
      }
    }
  }
  // Too small a buffer is cleared to -1; another tap type is left alone.
  CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const ZavId small = NewBuffer(2, 5, ZAV_16S);
  EXPECT_EQ(filter.WriteKernelImage(small, 0), 0);
  for (const double v : ReadPixels(small)) EXPECT_EQ(v, -1.0);
  const ZavId unsigned8 = NewBuffer(5, 5, ZAV_8U);
  ZavBufferClear(unsigned8, 7.0);
  EXPECT_EQ(filter.WriteKernelImage(unsigned8, 0), 0);
  for (const double v : ReadPixels(unsigned8)) EXPECT_EQ(v, 7.0);
  FreeImage(small);
  FreeImage(unsigned8);
}

// A dark ridge on a slope: convolving with the kernels gives the second derivatives of
// the recursion away from the border, float and 16-bit, and the kernel buffers and half
// sizes follow the output.
TEST_F(CrestKernelFormTest, ConvolutionFollowsTheRecursiveFilter) {
  const int64_t w = 72, h = 64;
  std::vector<double> v;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      const double d = (x - 36.3) * 0.8 + (y - 31.6) * 0.6;
      v.push_back(170.0 - 110.0 * std::exp(-d * d / 8.0) + 0.5 * y);
    }
  const uint64_t source = MakeImage(w, h, 8, v);
  for (const bool deriche : {false, true}) {
    for (const bool float_mode : {true, false}) {
      auto form = MakeForm(deriche);
      auto recursive = MakeRecursive(deriche);
      for (CrestDerivativeOperator* f : {static_cast<CrestDerivativeOperator*>(form.get()), recursive.get()})
        f->SetSmoothness(45.0, -1.0, 1.0);
      form->dataMode = 2;
      for (const int output : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << (deriche ? "Deriche" : "Shen") << (float_mode ? " float" : " 16-bit")
                                        << " output " << output);
        const int64_t type = float_mode ? ZAV_32F : ZAV_16S;
        ZavId a = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_PROC, nullptr);
        ZavId b = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, type, ZAV_ATTR_PROC, nullptr);
        ZavId input = 0;
        if (!float_mode && recursive->PreShiftCount(false) != 0) {
          input = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_16S, ZAV_ATTR_PROC, nullptr);
          ZavImShift(static_cast<ZavId>(source), input, recursive->PreShiftCount(false));
        }
        form->PreparePass(output, float_mode);
        ASSERT_TRUE(
            form->SecondDerivativePass(static_cast<ZavId>(source), 0, &a, false, float_mode, output, true, false));
        ASSERT_TRUE(recursive->SecondDerivativePass(static_cast<ZavId>(source), input, &b, false, float_mode, output,
                                                    true, false));
        const ZavId kernel = form->CrestKernelImage(output, float_mode, 64);
        const uint64_t half =
            output == 0 ? form->halfKernelXX : (output == 1 ? form->halfKernelYY : form->halfKernelXY);
        EXPECT_EQ(static_cast<uint64_t>(InquireBuffer(kernel, ZAV_BUFFER_SIZE_X) >> 1), half);
        const std::vector<double> pa = ReadPixels(a), pb = ReadPixels(b);
        double peak = 0.0;
        for (const double p : pb) peak = std::max(peak, std::fabs(p));
        ASSERT_GT(peak, float_mode ? 1.0 : 20.0);
        const double tolerance = (float_mode ? 0.02 : 0.04) * peak + (float_mode ? 0.0 : 2.0);
        for (int64_t y = 18; y < h - 18; ++y)
          for (int64_t x = 18; x < w - 18; ++x) ASSERT_NEAR(pa[y * w + x], pb[y * w + x], tolerance) << x << "," << y;
        FreeImage(a);
        FreeImage(b);
        if (input != 0) FreeImage(input);
      }
    }
  }
  FreeImage(source);
}

// One-pixel stripes of a 16-bit source have second derivatives far beyond what the
// strength look-up reads: the 16-bit kernel results are held to -1023..1023.
TEST_F(CrestKernelFormTest, IntegerResultsAreHeldToTheStrengthRange) {
  const int64_t w = 32, h = 32;
  std::vector<double> v;
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) v.push_back((x & 1) != 0 ? 4000.0 : 0.0);
  const uint64_t source = MakeImage(w, h, 16, v);
  for (const bool deriche : {false, true}) {
    auto form = MakeForm(deriche);
    ZavId out = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, w, h, ZAV_16S, ZAV_ATTR_PROC, nullptr);
    ASSERT_TRUE(form->SecondDerivativePass(static_cast<ZavId>(source), 0, &out, false, false, 0, true, false));
    const std::vector<double> p = ReadPixels(out);
    EXPECT_EQ(*std::max_element(p.begin(), p.end()), 1023.0) << deriche;
    EXPECT_EQ(*std::min_element(p.begin(), p.end()), -1023.0) << deriche;
    // An output the filter lacks convolves nothing.
    ZavBufferClear(out, 5.0);
    EXPECT_TRUE(form->SecondDerivativePass(static_cast<ZavId>(source), 0, &out, false, false, 3, true, false));
    EXPECT_EQ(ReadPixels(out)[0], 5.0);
    FreeImage(out);
  }
  FreeImage(source);
}

TEST_F(CrestKernelFormTest, CopiedKernelSitsCentredOnZeros) {
  auto form = MakeForm(false);
  form->dataMode = 0;
  const ZavId kernel = form->CrestKernelImage(2, false, 0x7FFFFFFF);
  ASSERT_EQ(InquireBuffer(kernel, ZAV_BUFFER_SIZE_X), 15);
  EXPECT_EQ(ZavBufferControlInquire(kernel, ZAV_KERNEL_NORMALIZATION), std::ldexp(1.0, 9));
  const std::vector<double> taps = ReadPixels(kernel);
  const ZavId destination = NewBuffer(19, 19, ZAV_32S);
  ZavBufferClear(destination, 5.0);
  EXPECT_EQ(form->CopyCrestKernelImage(destination, 2), 0);
  const std::vector<double> out = ReadPixels(destination);
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 19; ++x) {
      const bool inside = x >= 2 && x < 17 && y >= 2 && y < 17;
      ASSERT_EQ(out[y * 19 + x], inside ? taps[(y - 2) * 15 + (x - 2)] : 0.0) << x << "," << y;
    }
  ZavBufferClear(destination, 5.0);
  EXPECT_EQ(form->CopyCrestKernelImage(destination, 3), 0);
  EXPECT_EQ(ReadPixels(destination)[0], 5.0);
  FreeImage(destination);
}

// The plain convolution base has no kernels: size 3, kind 5, and no source or no output
// is a failure.
TEST_F(CrestKernelFormTest, ConvolutionBaseAnswers) {
  CrestDerivativeFilter base(ZAV_DEFAULT_SYSTEM);
  EXPECT_EQ(base.Kind(), 5);
  EXPECT_FALSE(base.ClassAnswer());
  int64_t w = 0, h = 0;
  EXPECT_EQ(base.KernelSize(2, 16, &w, &h, 9, 9), 3);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(base.CrestKernelImage(0, false, 64), 0);
  const uint64_t source = MakeImage(8, 8, 8, std::vector<double>(64, 10.0));
  const ZavId out = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 8, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  EXPECT_FALSE(base.Compute(0, out, 0, 0, 0, 0, 0, 0, nullptr, 0));
  EXPECT_FALSE(base.Compute(static_cast<ZavId>(source), 0, 0, 0, 0, 0, 0, 0, nullptr, 0));
  FreeImage(out);
  FreeImage(source);
}

class CrestInquiryTest : public PlatformFixture<::testing::Test> {
 protected:
  EdgeContext context_{ZAV_DEFAULT_SYSTEM, 2049};
  CrestExtractionEngine& engine_ = static_cast<CrestExtractionEngine&>(*context_.engine);
};

// Smoothness 50, 8-bit data: the larger of the XX and XY sides, Shen 15 (31 in float
// mode), Deriche 11 (19); indices without a crest filter 0.
TEST_F(CrestInquiryTest, KernelSizeOfEveryFilterIndex) {
  const SizeCase cases[] = {{false, 0, 8, 15}, {false, 0, 2, 31}, {false, 1, 8, 15}, {false, 1, 2, 31},
                            {true, 2, 8, 11},  {true, 2, 2, 19},  {true, 3, 8, 11},  {true, 3, 2, 19},
                            {false, 4, 8, 0},  {false, 5, 8, 0},  {false, 8, 8, 0},  {false, 9, 8, 0}};
  for (const SizeCase& c : cases) {
    engine_.filter_index = static_cast<int32_t>(c.output);
    engine_.requested_data_mode = c.bits == 2 ? 2 : 1;
    int64_t w = -1, h = -1;
    InquireCrestKernelSize(engine_, &w, &h);
    EXPECT_EQ(w, c.side) << c.output << " " << c.bits;
    EXPECT_EQ(h, c.side) << c.output << " " << c.bits;
  }
  engine_.filter_index = 0;
  engine_.requested_data_mode = 1;
  engine_.kernel_size_limit = 9;
  int64_t w = 0, h = 0;
  InquireCrestKernelSize(engine_, &w, &h);
  EXPECT_LE(w, 9);
  EXPECT_GE(w, 3);
}

TEST_F(CrestInquiryTest, NoiseGainOfTheKernelForms) {
  CrestShenFilter shen(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  CrestDericheFilter deriche(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  const double shen8 = GainOfKernel(shen, 11, ZAV_8S);
  ASSERT_GT(shen8, 0.0);
  engine_.filter_mode = 0;
  engine_.filter_index = 0;
  EXPECT_DOUBLE_EQ(InquireCrestFilterGain(engine_, false), shen8);
  const double shen_float = GainOfKernel(shen, 27, ZAV_32F);
  EXPECT_NEAR(InquireCrestFilterGain(engine_, true), shen_float, 1e-7 * shen_float);
  engine_.filter_mode = 1;
  engine_.filter_index = 1;
  EXPECT_DOUBLE_EQ(InquireCrestFilterGain(engine_, false), shen8);
  engine_.filter_index = 3;
  engine_.data_bit_depth = 16;
  EXPECT_DOUBLE_EQ(InquireCrestFilterGain(engine_, false), GainOfKernel(deriche, 19, ZAV_16S));
  engine_.filter_index = 4;
  EXPECT_EQ(InquireCrestFilterGain(engine_, false), 0.0);
  // The crest Deriche filter measures its gain on its own 16-bit kernel image.
  EXPECT_DOUBLE_EQ(deriche.CrestDericheOutputGain(2, 0), GainOfKernel(deriche, 13, ZAV_16S, 2));
}

}  // namespace
