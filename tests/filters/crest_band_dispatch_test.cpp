// The 128-bit road of the crest Shen and crest Deriche filters: the factors of the Shen
// dispatchers at worked smoothness values, the choice of the road (the 128-bit flag and
// at least 16 x 16 pixels), every output against a plain model of the passes' own
// arithmetic bit for bit whatever the worker count, against the scalar passes within
// the rounding the two forms differ by, and the strongest patterns against the float
// outputs (the unclipped 16-bit intermediates never wrap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "filters/crest_deriche_filter.h"
#include "filters/crest_shen_filter.h"
#include "filters/deriche_gains.h"
#include "filters/deriche_lane_model.h"
#include "filters/deriche_tile_kernels.h"
#include "filters/shen_model.h"
#include "gradient/image_helpers.h"
#include "platform/mp/zav_mp.h"
#include "platform/testing/zav_test_control.h"

namespace {

using test::ModelImage;
using test::Samples;

class CrestBandDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zav_test::ResetPlatform();
    if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no 128-bit operations";
  }
  void TearDown() override { zav_test::ResetPlatform(); }
};

// Worked by hand from v = floor(32767 / ((1/b + 1) f)), L = floor(log2 v),
// M = trunc((2^L / b + 2^L) f), k = L + 6, with f = 1 (XX, YY) or single(0.25 / b) (XY).
TEST_F(CrestBandDispatchTest, ShenVectorFactorsAtWorkedSmoothness) {
  struct Case {
    double smoothness;
    int output;
    std::int64_t multiplier;
    int shift;
  };
  const Case cases[] = {
      {50.0, 0, 24576, 19}, {50.0, 1, 24576, 19}, {50.0, 2, 24576, 20},  {0.0, 0, 17468, 17},   {0.0, 2, 16440, 16},
      {10.0, 0, 26891, 18}, {10.0, 2, 18706, 17}, {100.0, 1, 17310, 19}, {100.0, 2, 19266, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smoothness << " output " << c.output);
    CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, c.smoothness, -1.0);
    filter.UpdateCrestShenPoles();
    const CrestShenFactors f = CrestShenVectorFactors(filter.poles.bmax, c.output);
    EXPECT_EQ(f.multiplier, c.multiplier);
    EXPECT_EQ(f.shift, c.shift);
  }
  // Over the whole range M fits a 16-bit lane, k is 17 to 19 for XX and YY and 16 to 21
  // for XY.
  for (int s = 0; s <= 100; ++s) {
    CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, s, -1.0);
    filter.UpdateCrestShenPoles();
    for (int output = 0; output < 3; ++output) {
      const CrestShenFactors f = CrestShenVectorFactors(filter.poles.bmax, output);
      EXPECT_LE(f.multiplier, 32767) << s << " " << output;
      EXPECT_GE(f.shift, output == 2 ? 16 : 17) << s << " " << output;
      EXPECT_LE(f.shift, output == 2 ? 21 : 19) << s << " " << output;
    }
  }
}

// --- Images and the two filters ---------------------------------------------------------------

// Ridges, a corner and noise, in a view `offset` columns into a wider parent so that
// rows and bands start off any alignment.
std::uint8_t SourcePixel(std::int64_t x, std::int64_t y) {
  const std::uint32_t noise = static_cast<std::uint32_t>(x * 7919 + y * 104729 + x * y * 31) % 23;
  const bool ridge = (x + 2 * y) % 19 < 3 || (x > 2 * y && x < 2 * y + 4);
  const bool corner = x > 30 && y > 20;
  return static_cast<std::uint8_t>((ridge ? 200 : 40) + (corner ? 30 : 0) + noise);
}

struct Seconds {
  std::vector<double> xx, yy, xy;
  bool operator==(const Seconds&) const = default;
};

struct Size {
  std::int64_t width, height, offset;
};

template <typename Filter>
Seconds RunFilter(const Size& size, double smoothnessX, double smoothnessY) {
  const ZavId parent =
      test::MakeImage<std::uint8_t>(size.width + size.offset, size.height, ZAV_8U,
                                    [&](std::int64_t x, std::int64_t y) { return SourcePixel(x - size.offset, y); });
  const ZavId source = ZavBufferChild2d(parent, size.offset, 0, size.width, size.height, nullptr);
  Filter filter(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  filter.SetSmoothness(smoothnessX, smoothnessY, 1.0);
  ZavId out[3];
  for (ZavId& image : out)
    image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, size.width, size.height, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  EXPECT_TRUE(filter.Compute(source, out[0], out[1], out[2], 0, 0, 0, 0, nullptr, 0));
  Seconds s{test::Pixels<std::int16_t>(out[0]), test::Pixels<std::int16_t>(out[1]), test::Pixels<std::int16_t>(out[2])};
  for (const ZavId image : out) ZavBufferFree(image);
  ZavBufferFree(source);
  ZavBufferFree(parent);
  return s;
}

Seconds Shen(const Size& size, double sx, double sy) { return RunFilter<CrestShenFilter>(size, sx, sy); }
Seconds Deriche(const Size& size, double sx, double sy) { return RunFilter<CrestDericheFilter>(size, sx, sy); }

ModelImage SourceModel(const Size& size) {
  ModelImage in(size.width, size.height);
  for (std::int64_t y = 0; y < size.height; ++y)
    for (std::int64_t x = 0; x < size.width; ++x) in.at(x, y) = SourcePixel(x, y);
  return in;
}

// --- Plain models of the 128-bit arithmetic ---------------------------------------------------

struct ModelFactors {
  double multiplier;
  int shift;
};

ModelFactors ModelVectorFactors(double b, int output) {
  const double f = output == 2 ? static_cast<double>(static_cast<float>(0.25 / b)) : 1.0;
  const double v = std::floor(32767.0 / ((1.0 / b + 1.0) * f));
  const int level = static_cast<int>(std::floor(std::log2(v)));
  const double p = std::ldexp(1.0, level);
  return {std::trunc((p / b + p) * f), level + 6};
}

ModelImage Minus(ModelImage a, const ModelImage& b) {
  for (std::size_t i = 0; i < a.pixels.size(); ++i) a.pixels[i] -= b.pixels[i];
  return a;
}

// XX = S_Y(S_X(J) - J), YY = S_X(S_Y(J) - J) with J = 128 I, the general smoothing steps
// and the narrow factors on the second pass; XY the exact row derivative followed by the
// halved 16-bit column derivative.
Seconds ShenVectorModel(const ModelImage& in, double sx, double sy) {
  const int ax = static_cast<int>(test::ModelShenPole(sx, 1.0) * 128.0);
  const int ay = static_cast<int>(test::ModelShenPole(sy, 1.0) * 128.0);
  const double b = std::max(ax, ay) / 128.0;
  ModelImage j = in;
  for (double& v : j.pixels) v *= 128.0;
  const auto smooth = [](int a, ModelFactors f) {
    return [=](const Samples& l) { return test::ModelSmoothing(l, a, f.multiplier, f.shift); };
  };
  const ModelFactors none{1.0, 0};
  Seconds s;
  s.xx = test::ApplyToColumns(Minus(test::ApplyToRows(j, smooth(ax, none)), j), smooth(ay, ModelVectorFactors(b, 0)))
             .pixels;
  s.yy = test::ApplyToRows(Minus(test::ApplyToColumns(j, smooth(ay, none)), j), smooth(ax, ModelVectorFactors(b, 1)))
             .pixels;
  const ModelFactors fxy = ModelVectorFactors(b, 2);
  s.xy = test::ApplyToColumns(
             test::ApplyToRows(in, [ax](const Samples& l) { return test::ModelDerivative(l, ax); }),
             [ay, fxy](const Samples& l) { return test::ModelHalvedDerivative(l, ay, fxy.multiplier, fxy.shift); })
             .pixels;
  return s;
}

// The Deriche band kernels in the order of the 128-bit road: the row kernels run over
// the whole image, the column kernels through their lane model.
using Plane = std::vector<std::int16_t>;

Seconds DericheVectorModel(const Size& size, double sx, double sy) {
  const std::int64_t w = size.width;
  const std::int64_t h = size.height;
  std::vector<std::uint8_t> source(static_cast<std::size_t>(w * h));
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) source[static_cast<std::size_t>(y * w + x)] = SourcePixel(x, y);
  const double ax = static_cast<float>(DericheAlpha(sx, 1.0));
  const double ay = static_cast<float>(DericheAlpha(sy, 1.0));
  const auto rows = [&](void (*kernel)(const FilterKernelSet&, const DerichePassBlock&), const void* in, double alpha) {
    Plane out(static_cast<std::size_t>(w * h));
    kernel(FilterKernelSet{}, DerichePassBlock{in, out.data(), w, h, w, w, alpha, 1, 1});
    return out;
  };
  const auto columns = [&](const Plane& in, double alpha, int shift, bool smoothing) {
    Plane out(in.size());
    const bool shiftOnly = DericheTileCoefficientsFor(alpha).shiftOnly;
    for (std::int64_t x = 0; x < w; ++x) {
      Plane column(static_cast<std::size_t>(h));
      for (std::int64_t y = 0; y < h; ++y) column[y] = in[y * w + x];
      const Plane c = smoothing ? test::ModelColumnSmoothing(column, alpha, shift)
                                : test::ModelColumnDerivative(column, alpha, shift, shiftOnly);
      for (std::int64_t y = 0; y < h; ++y) out[y * w + x] = c[y];
    }
    return out;
  };
  const auto doubles = [](const Plane& p) { return std::vector<double>(p.begin(), p.end()); };
  const Plane xRows = rows(DericheRowDerivativeBand, source.data(), ax * 1.6);
  const Plane xxRows = rows(DericheRowDerivativeBand16, xRows.data(), ax * 1.6);
  const Plane smoothRows = rows(DericheRowSmoothingBand, source.data(), ax);
  Seconds s;
  s.xx = doubles(columns(xxRows, ay, 5, true));
  s.yy = doubles(columns(columns(smoothRows, ay * 1.6, 1, false), ay * 1.6, 5, false));
  s.xy = doubles(columns(xRows, ay * 1.6, 5, false));
  return s;
}

// --- The road ---------------------------------------------------------------------------------

// Under 16 columns or rows the scalar passes run even with the 128-bit flag; from 16 x 16
// up the dispatchers, which give the model of their own arithmetic and differ from the
// scalar passes.
TEST_F(CrestBandDispatchTest, NarrowImagesTakeTheScalarPassesAndSixteenBySixteenTheDispatchers) {
  for (const Size& narrow : {Size{15, 40, 0}, Size{40, 15, 0}}) {
    zav_test::ForceVectorLevel(0);
    const Seconds shen = Shen(narrow, 30.0, 30.0);
    const Seconds deriche = Deriche(narrow, 30.0, 30.0);
    zav_test::ForceVectorLevel(1);
    EXPECT_EQ(Shen(narrow, 30.0, 30.0), shen) << narrow.width << " x " << narrow.height;
    EXPECT_EQ(Deriche(narrow, 30.0, 30.0), deriche) << narrow.width << " x " << narrow.height;
  }
  const Size square{16, 16, 0};
  zav_test::ForceVectorLevel(1);
  const Seconds shen = Shen(square, 30.0, 30.0);
  const Seconds deriche = Deriche(square, 30.0, 30.0);
  EXPECT_EQ(shen, ShenVectorModel(SourceModel(square), 30.0, 30.0));
  EXPECT_EQ(deriche, DericheVectorModel(square, 30.0, 30.0));
  zav_test::ForceVectorLevel(0);
  EXPECT_NE(Shen(square, 30.0, 30.0).xy, shen.xy);
  EXPECT_NE(Deriche(square, 30.0, 30.0).xx, deriche.xx);
}

const Size kSizes[] = {{16, 16, 0}, {97, 41, 1}, {333, 64, 3}, {40, 200, 5}};

struct Smoothness {
  double x, y;
};
const Smoothness kSmoothness[] = {{50.0, 50.0}, {0.0, 0.0}, {100.0, 100.0}, {10.0, 0.0}, {30.0, 70.0}};

// Bit for bit against the models on the calling thread and on 2 to 8 workers with the
// tuning values set so that every image is split.
TEST_F(CrestBandDispatchTest, EveryOutputMatchesItsModelOnAnyNumberOfWorkers) {
  zav_test::ForceVectorLevel(1);
  const std::int64_t defaultArea = Value_10002870;
  for (const Size& size : kSizes) {
    for (const Smoothness& s : kSmoothness) {
      const Seconds shen = ShenVectorModel(SourceModel(size), s.x, s.y);
      const Seconds deriche = DericheVectorModel(size, s.x, s.y);
      for (std::int64_t workers = 1; workers <= 8; ++workers) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " offset " << size.offset
                                        << " smoothness " << s.x << "/" << s.y << " workers " << workers);
        zav_test::SetWorkerCount(workers);
        zav_test::SetTuningValues(workers == 1 ? defaultArea : 1, 0, 64, 64, 64, 64, 64);
        const Seconds gotShen = Shen(size, s.x, s.y);
        ASSERT_EQ(gotShen.xx, shen.xx);
        ASSERT_EQ(gotShen.yy, shen.yy);
        ASSERT_EQ(gotShen.xy, shen.xy);
        const Seconds gotDeriche = Deriche(size, s.x, s.y);
        ASSERT_EQ(gotDeriche.xx, deriche.xx);
        ASSERT_EQ(gotDeriche.yy, deriche.yy);
        ASSERT_EQ(gotDeriche.xy, deriche.xy);
      }
    }
  }
  EXPECT_GT(zav_test::TeamsCreated(), 0);
  EXPECT_EQ(zav_test::LiveTeams(), 0);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
}

// Largest difference between two images.
double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// Against the scalar passes: the Shen XX and YY differ only through the factors, by at
// most one unit of rounding; XY also through the halved samples and the separate floors
// of the 16-bit column derivative. The Deriche band kernels keep their own fixed-point
// formats (14-bit coefficients, floor shifts at every pass) and are not clipped.
TEST_F(CrestBandDispatchTest, CloseToTheScalarPasses) {
  double worst[2][3] = {};
  for (const Size& size : kSizes) {
    for (const Smoothness& s : kSmoothness) {
      SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " smoothness " << s.x << "/" << s.y);
      zav_test::ForceVectorLevel(0);
      const Seconds shenScalar = Shen(size, s.x, s.y);
      const Seconds dericheScalar = Deriche(size, s.x, s.y);
      zav_test::ForceVectorLevel(1);
      const Seconds shen = Shen(size, s.x, s.y);
      const Seconds deriche = Deriche(size, s.x, s.y);
      const double shenDifference[3] = {LargestDifference(shen.xx, shenScalar.xx),
                                        LargestDifference(shen.yy, shenScalar.yy),
                                        LargestDifference(shen.xy, shenScalar.xy)};
      const double dericheDifference[3] = {LargestDifference(deriche.xx, dericheScalar.xx),
                                           LargestDifference(deriche.yy, dericheScalar.yy),
                                           LargestDifference(deriche.xy, dericheScalar.xy)};
      // Measured: the Deriche XX, through three floor-shifted passes, by up to 6.
      const double shenLimit[3] = {1.0, 1.0, 2.0};
      const double dericheLimit[3] = {6.0, 2.0, 2.0};
      for (int k = 0; k < 3; ++k) {
        EXPECT_LE(shenDifference[k], shenLimit[k]) << k;
        EXPECT_LE(dericheDifference[k], dericheLimit[k]) << k;
        worst[0][k] = std::max(worst[0][k], shenDifference[k]);
        worst[1][k] = std::max(worst[1][k], dericheDifference[k]);
      }
    }
  }
  std::printf(
      "128-bit against scalar, largest difference XX / YY / XY: Shen %.0f / %.0f / %.0f, Deriche %.0f / %.0f / %.0f\n",
      worst[0][0], worst[0][1], worst[0][2], worst[1][0], worst[1][1], worst[1][2]);
}

// The strongest 8-bit patterns (a bright line one pixel wide, a bright corner, a step)
// at the sharpest and the smoothest settings: the 128-bit intermediates never wrap, so the
// unclipped outputs follow the float outputs of the same filter.
TEST_F(CrestBandDispatchTest, StrongPatternsFollowTheFloatOutputs) {
  const auto strong = [](std::int64_t x, std::int64_t y) {
    return x == 10 || (x > 25 && y > 25) || y == 5 ? 255.0 : 0.0;
  };
  constexpr std::int64_t kSide = 41;
  zav_test::ForceVectorLevel(1);
  for (const double smoothness : {0.0, 50.0, 100.0}) {
    for (const bool deriche : {false, true}) {
      SCOPED_TRACE(testing::Message() << smoothness << (deriche ? " Deriche" : " Shen"));
      const ZavId source = test::MakeImage<std::uint8_t>(kSide, kSide, ZAV_8U, strong);
      std::vector<double> got[3], single[3];
      for (const bool floatMode : {false, true}) {
        ZavId out[3];
        for (ZavId& image : out)
          image =
              ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, kSide, kSide, floatMode ? ZAV_32F : ZAV_16S, ZAV_ATTR_PROC, nullptr);
        if (deriche) {
          CrestDericheFilter filter(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
          EXPECT_TRUE(filter.Compute(source, out[0], out[1], out[2], 0, 0, 0, 0, nullptr, 0));
        } else {
          CrestShenFilter filter(ZAV_DEFAULT_SYSTEM, smoothness, -1.0);
          EXPECT_TRUE(filter.Compute(source, out[0], out[1], out[2], 0, 0, 0, 0, nullptr, 0));
        }
        for (int k = 0; k < 3; ++k) {
          (floatMode ? single : got)[k] = floatMode ? test::Pixels<float>(out[k]) : test::Pixels<std::int16_t>(out[k]);
          ZavBufferFree(out[k]);
        }
      }
      ZavBufferFree(source);
      for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < got[k].size(); ++i) {
          EXPECT_NEAR(got[k][i], single[k][i], 8.0 + 0.03 * std::fabs(single[k][i])) << k << " " << i;
        }
      }
    }
  }
}

// A missing output image or one smaller than the source fails the dispatcher; the output
// index beyond XY does nothing.
TEST_F(CrestBandDispatchTest, UnfilterableImagesFail) {
  const ZavId source = test::MakeImage<std::uint8_t>(20, 20, ZAV_8U, SourcePixel);
  const ZavId converted =
      test::MakeImage<std::int16_t>(20, 20, ZAV_16S, [](auto x, auto y) { return 128 * SourcePixel(x, y); });
  const ZavId small = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 19, 20, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  const ZavId out = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 20, 20, ZAV_16S, ZAV_ATTR_PROC, nullptr);
  ZavBufferClear(small, 0.0);
  CrestShenFilter shen(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  shen.UpdateCrestShenPoles();
  EXPECT_FALSE(shen.RunCrestShenDerivativeXXSse2(converted, small));
  EXPECT_FALSE(shen.RunCrestShenDerivativeYYSse2(converted, 0));
  EXPECT_FALSE(shen.RunCrestShenDerivativeXYSse2(source, small));
  EXPECT_FALSE(shen.RunCrestShenDerivativeXYSse2(converted, small));
  CrestDericheFilter deriche(ZAV_DEFAULT_SYSTEM, 50.0, -1.0);
  deriche.UpdateCrestDericheAlphas();
  EXPECT_FALSE(deriche.RunCrestDericheDerivativeXXSse2(source, small));
  EXPECT_FALSE(deriche.RunCrestDericheDerivativeYYSse2(converted, small));
  EXPECT_FALSE(deriche.RunCrestDericheDerivativeXYSse2(source, 0));
  // Nothing of the too-small output was written.
  for (const double v : test::Pixels<std::int16_t>(small)) EXPECT_EQ(v, 0.0);
  // No work image: failure, and nothing left allocated.
  const std::int64_t live = zav_test::LiveBufferCount();
  zav_test::FailBufferAllocations(0);
  EXPECT_FALSE(shen.RunCrestShenDerivativeXYSse2(source, out));
  zav_test::FailBufferAllocations(0);
  EXPECT_FALSE(deriche.RunCrestDericheDerivativeXXSse2(source, out));
  EXPECT_EQ(zav_test::LiveBufferCount(), live);
  for (const ZavId image : {source, converted, small, out}) ZavBufferFree(image);
}

}  // namespace
