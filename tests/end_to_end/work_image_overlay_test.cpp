// When a default contour calculation keeps no image, detection writes the angles over
// the X derivative's storage and the edgel map over the Y derivative's, once it has read
// each row. Whatever keeps an image or reads the angles, map or derivatives afterwards
// (kept images, per-edgel values, a result keeping its images, gap filling, a mask) takes
// the road with images of their own; every road finds the same edgels, at every vector
// level and worker count, with and without work-buffer padding; one context gives the
// same answers whether the calculation before kept its images or not, and after a
// calculation of another image, whose angles and map its derivatives' memory then holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"

namespace e2e {
namespace {

class WorkImageOverlayTest : public EndToEndTest {};

// The edges' sizes and edgels, in result order.
struct Edgels {
  std::vector<double> sizes, x, y;
  bool operator==(const Edgels&) const = default;
};

Edgels Read(int64_t result) {
  Edgels out;
  for (const Edge& edge : ReadEdges(result, false)) {
    out.sizes.push_back(static_cast<double>(edge.x.size()));
    out.x.insert(out.x.end(), edge.x.begin(), edge.x.end());
    out.y.insert(out.y.end(), edge.y.begin(), edge.y.end());
  }
  return out;
}

// A setting that makes the calculation keep or read an image after detection (or none).
struct Road {
  const char* name;
  int64_t control;         // on the context, 0 for none
  int64_t result_control;  // on the result, 0 for none
};

constexpr Road kNoImageKept{"no image kept", 0, 0};
const Road kRoads[] = {{"angle image kept", Z_SAVE_ANGLE, 0},
                       {"derivatives kept", Z_SAVE_DERIVATIVES, 0},
                       {"magnitude image kept", Z_SAVE_MAGNITUDE, 0},
                       {"per-edgel angles", Z_SAVE_CHAIN_ANGLE, 0},
                       {"per-edgel magnitudes", Z_SAVE_CHAIN_MAGNITUDE, 0},
                       {"result keeps its images", 0, Z_RESULT_SAVE_IMAGE},
                       kNoImageKept};

TEST_P(WorkImageOverlayTest, EveryRoadFindsTheEdgelsOfTheRoadWithImagesOfTheirOwn) {
  // One width a multiple of 16, one not (the map is wider than the image).
  const struct {
    int64_t width, height;
    bool padding, masked;
  } scenes_[] = {{192, 130, false, false}, {197, 131, false, true}, {197, 131, true, false}};
  const int levels = zav_test::ProcessorHasAvx2() ? 2 : (zav_test::ProcessorHasSse41() ? 1 : 0);
  for (const auto& s : scenes_) {
    const ZavId image = NewImage(scenes::BusyScene(s.width, s.height));
    // A mask that keeps all but a band of columns and a corner.
    ZavId mask = 0;
    if (s.masked) {
      std::vector<uint8_t> bytes(static_cast<size_t>(s.width * s.height), 255);
      for (int64_t y = 0; y < s.height; ++y)
        for (int64_t x = 0; x < s.width; ++x)
          if ((x >= 60 && x < 75) || (x > 150 && y > 90)) bytes[static_cast<size_t>(y * s.width + x)] = 0;
      mask = NewBuffer(s.width, s.height, ZAV_8U);
      ZavBufferPut2d(mask, 0, 0, s.width, s.height, bytes.data());
    }
    const auto configure = [&](int64_t context) {
      ZedgeControlDouble(context, Z_WORK_BUFFER_PADDING, s.padding ? Z_ENABLE : Z_DISABLE);
      if (mask != 0) ZedgeMask(context, static_cast<int64_t>(mask), Z_DEFAULT);
    };
    const auto run = [&](const Road& road) {
      const int64_t context = NewContext();
      const int64_t result = NewResult();
      configure(context);
      if (road.control != 0) ZedgeControlDouble(context, road.control, Z_ENABLE);
      if (road.result_control != 0) ZedgeControlDouble(result, road.result_control, Z_ENABLE);
      ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
      return Read(result);
    };
    for (int level = 0; level <= levels; ++level) {
      const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) +
                                (s.padding ? ", padding" : "") + (s.masked ? ", masked" : "") + ", level " +
                                std::to_string(level);
      // The Shen filter's forms round differently: each level is its own reference, the
      // angle image kept, on the calling thread.
      zav_test::ForceVectorLevel(level);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      const Edgels reference = run(kRoads[0]);
      ASSERT_GE(reference.x.size(), 300u) << where;
      for (const int64_t workers : {1, 5, 16}) {
        zav_test::SetWorkerCount(workers);
        zav_test::SetTuningValues(65536, 0, 64, 64, 4, 64, 64);
        for (const Road& road : kRoads) {
          SCOPED_TRACE(where + ", workers " + std::to_string(workers) + ", " + road.name);
          EXPECT_TRUE(run(road) == reference);
        }
        // Gap filling reads the angles near the chain ends, so it keeps an angle image of
        // its own: both roads fill the same gaps (between the many short chains of the
        // noise above a low threshold).
        const auto filled = [&](const Road& road, double distance) {
          const int64_t context = NewContext();
          const int64_t result = NewResult();
          configure(context);
          ZedgeControlDouble(context, Z_THRESHOLD_MODE, Z_LOW);
          ZedgeControlDouble(context, Z_FILL_GAP_DISTANCE, distance);
          if (road.control != 0) ZedgeControlDouble(context, road.control, Z_ENABLE);
          ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
          return Read(result);
        };
        SCOPED_TRACE(where + ", workers " + std::to_string(workers) + ", gaps filled");
        const Edgels gaps = filled(kRoads[0], 10.0);
        EXPECT_LT(gaps.sizes.size(), filled(kRoads[0], 0.0).sizes.size());
        EXPECT_TRUE(filled(kNoImageKept, 10.0) == gaps);
      }
      // One context and result, images kept and given up from one calculation to the next.
      zav_test::SetWorkerCount(5);
      const int64_t context = NewContext();
      const int64_t result = NewResult();
      configure(context);
      for (const double keep : {Z_DISABLE, Z_ENABLE, Z_DISABLE, Z_ENABLE, Z_DISABLE}) {
        SCOPED_TRACE(where + ", one context, keep " + std::to_string(keep));
        ZedgeControlDouble(context, Z_SAVE_ANGLE, keep);
        ZedgeControlDouble(context, Z_SAVE_DERIVATIVES, keep);
        ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
        EXPECT_TRUE(Read(result) == reference);
      }
    }
  }
}

// The derivatives of a calculation hold its angles and map afterwards, and the next
// calculation of that size on the context takes the same memory: under every border mode
// of the filter it finds what a fresh context finds, after a calculation of another image.
TEST_P(WorkImageOverlayTest, ACalculationAfterAnotherOfTheSameSizeFindsWhatAFreshContextFinds) {
  const ZavId first = NewImage(scenes::DemoScene(192, 130));
  const ZavId second = NewImage(scenes::BusyScene(192, 130));
  const int levels = zav_test::ProcessorHasAvx2() ? 2 : (zav_test::ProcessorHasSse41() ? 1 : 0);
  for (const double border : {double{Z_BORDER_REPLICATE}, double{Z_BORDER_CLEAR}, double{Z_BORDER_CONSTANT}}) {
    for (int level = 1; level <= levels; ++level) {
      for (const int64_t workers : {1, 5, 16}) {
        SCOPED_TRACE("border " + std::to_string(border) + ", level " + std::to_string(level) + ", workers " +
                     std::to_string(workers));
        zav_test::ForceVectorLevel(level);
        zav_test::ResetMultiProcessing();
        zav_test::SetWorkerCount(workers);
        zav_test::SetTuningValues(65536, 0, 64, 64, 4, 64, 64);
        const auto calculate = [&](int64_t context, ZavId image) {
          const int64_t result = NewResult();
          ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
          return Read(result);
        };
        const auto context_with_border = [&] {
          const int64_t context = NewContext();
          ZedgeControlDouble(context, Z_FILTER_BORDER_MODE, border);
          if (border == Z_BORDER_CONSTANT) ZedgeControlDouble(context, Z_FILTER_BORDER_VALUE, 90.0);
          return context;
        };
        const Edgels fresh = calculate(context_with_border(), second);
        ASSERT_GE(fresh.x.size(), 300u);
        const int64_t context = context_with_border();
        calculate(context, first);
        EXPECT_TRUE(calculate(context, second) == fresh);
        calculate(context, first);
        EXPECT_TRUE(calculate(context, second) == fresh);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Direct, WorkImageOverlayTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
