// Crest calculations through the exports with the 128-bit forms forced: the crest Shen
// and crest Deriche filters' 128-bit second derivatives, over bands of 1 to 8 workers
// with tuning values that split every stage, give the calling thread's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "end_to_end_support.h"

namespace e2e {
namespace {

// Dark and bright lines of a few widths at several angles, a ring and a gentle ramp,
// on an image whose width is no multiple of 8 or 16.
scenes::GreyImage CrestScene() {
  constexpr int64_t kWidth = 101;
  constexpr int64_t kHeight = 77;
  scenes::GreyImage image{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth * kHeight))};
  for (int64_t y = 0; y < kHeight; ++y) {
    for (int64_t x = 0; x < kWidth; ++x) {
      const double px = static_cast<double>(x);
      const double py = static_cast<double>(y);
      const auto ridge = [](double distance, double width) {
        const double t = distance / (width / 2.3548200450309493);
        return std::exp(-0.5 * t * t);
      };
      double v = 120.0 + 0.3 * px;
      v -= 90.0 * ridge(0.6 * px - py + 10.3, 2.0);
      v += 80.0 * ridge(px - 0.25 * py - 70.6, 4.0);
      v -= 70.0 * ridge(std::hypot(px - 40.2, py - 45.7) - 17.0, 3.0);
      v += 60.0 * ridge(py - 66.4, 1.0);
      image.pixels[static_cast<size_t>(y * kWidth + x)] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
  }
  return image;
}

class CrestFormsTest : public EndToEndTest {};

TEST_P(CrestFormsTest, BandedVectorFormsGiveTheCallingThreadsEdges) {
  if (!zav_test::ProcessorHasSse41()) GTEST_SKIP() << "no 128-bit operations";
  const ZavId image = NewImage(CrestScene());
  const auto run = [&](double filter, double polarity) {
    const int64_t context = NewContext(Z_CREST);
    const int64_t result = NewResult();
    ZedgeControlDouble(context, Z_FILTER_TYPE, filter);
    ZedgeControlDouble(context, Z_FOREGROUND_VALUE, polarity);
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    return ReadEdges(result, false);
  };
  zav_test::ForceVectorLevel(1);
  for (const double filter : {static_cast<double>(Z_SHEN), static_cast<double>(Z_DERICHE)}) {
    for (const double polarity :
         {static_cast<double>(Z_BLACK), static_cast<double>(Z_WHITE), static_cast<double>(Z_ANY)}) {
      SCOPED_TRACE(testing::Message() << "filter " << filter << " polarity " << polarity);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      const std::vector<Edge> reference = run(filter, polarity);
      ASSERT_GE(reference.size(), polarity == static_cast<double>(Z_ANY) ? 4u : 2u);
      for (int64_t workers = 2; workers <= 8; ++workers) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        zav_test::SetWorkerCount(workers);
        zav_test::SetTuningValues(1, 0, 4, 4, 4, 4, 4);
        const std::vector<Edge> banded = run(filter, polarity);
        ASSERT_EQ(banded.size(), reference.size());
        for (size_t i = 0; i < banded.size(); ++i) {
          ASSERT_EQ(banded[i].x, reference[i].x) << "edge " << i;
          ASSERT_EQ(banded[i].y, reference[i].y) << "edge " << i;
        }
      }
    }
  }
  EXPECT_GT(zav_test::TeamsCreated(), 0);
}

INSTANTIATE_TEST_SUITE_P(Direct, CrestFormsTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
