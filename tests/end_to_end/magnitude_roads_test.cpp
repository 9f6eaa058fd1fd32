// The magnitude of a contour calculation is read by per-edgel values, strength features,
// the guided chaining methods and the kept magnitude image. Whether or not the result
// keeps the image (without it the default road computes only the rows detection reads),
// every one of them answers the same, at every vector level and worker count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"

namespace e2e {
namespace {

class MagnitudeRoadsTest : public EndToEndTest {};

// What a result answers that the magnitude feeds: the edgels, each edgel's magnitude,
// and the strength features of every edge.
struct MagnitudeAnswers {
  std::vector<double> x, y, magnitudes, strengths;
  bool operator==(const MagnitudeAnswers&) const = default;
};

MagnitudeAnswers Read(int64_t result) {
  MagnitudeAnswers out;
  double count = 0.0;
  ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + kDouble, &count, nullptr);
  for (int64_t i = 0; i < static_cast<int64_t>(count); ++i) {
    double edgels = 0.0;
    ZedgeGetResult(result, i, Z_RESULT_NUMBER_OF_EDGELS + kDouble, &edgels, nullptr);
    const auto n = static_cast<size_t>(edgels);
    for (const auto& [type, values] :
         {std::pair{Z_EDGEL_X, &out.x}, std::pair{Z_EDGEL_Y, &out.y}, std::pair{Z_EDGEL_MAGNITUDE, &out.magnitudes}}) {
      std::vector<double> v(n, -1.0);
      ZedgeGetResult(result, i, type + kDouble, v.data(), nullptr);
      values->insert(values->end(), v.begin(), v.end());
    }
  }
  for (const int64_t feature : {Z_STRENGTH, Z_AVERAGE_STRENGTH}) {
    std::vector<double> v(static_cast<size_t>(count), -1.0);
    if (!v.empty()) ZedgeGetResult(result, Z_INCLUDED_EDGES, feature + kDouble, v.data(), nullptr);
    out.strengths.insert(out.strengths.end(), v.begin(), v.end());
  }
  return out;
}

struct Road {
  const char* name;
  double chaining;  // Z_CHAINING_METHOD
  bool edgel_values;
};

void Configure(int64_t context, const Road& road) {
  if (road.chaining != Z_DEFAULT) ZedgeControlDouble(context, Z_CHAINING_METHOD, road.chaining);
  if (road.edgel_values) ZedgeControlDouble(context, Z_SAVE_CHAIN_MAGNITUDE, Z_ENABLE);
  ZedgeControlDouble(context, Z_STRENGTH, Z_ENABLE);
  ZedgeControlDouble(context, Z_AVERAGE_STRENGTH, Z_ENABLE);
}

TEST_P(MagnitudeRoadsTest, KeptAndUnkeptMagnitudeGiveTheSameAnswers) {
  const Road roads[] = {{"fast, per-edgel values", Z_DEFAULT, true},
                        {"fast, features only", Z_DEFAULT, false},
                        {"max magnitude", Z_MAX_MAGNITUDE, true},
                        {"nearest magnitude", Z_NEAREST_MAGNITUDE, true}};
  const ZavId image = NewImage(scenes::BusyScene(192, 130));
  const auto run = [&](const Road& road, bool keep_image) {
    const int64_t context = NewContext();
    const int64_t result = NewResult();
    Configure(context, road);
    if (keep_image) ZedgeControlDouble(context, Z_SAVE_MAGNITUDE, Z_ENABLE);
    ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
    return Read(result);
  };
  const int levels = zav_test::ProcessorHasAvx2() ? 2 : (zav_test::ProcessorHasSse41() ? 1 : 0);
  for (const Road& road : roads) {
    for (int level = 0; level <= levels; ++level) {
      // The Shen filter's forms round differently, so each level is its own reference:
      // the image kept, on the calling thread.
      zav_test::ForceVectorLevel(level);
      zav_test::ResetMultiProcessing();
      zav_test::SetWorkerCount(1);
      const MagnitudeAnswers kept = run(road, true);
      ASSERT_GE(kept.x.size(), 200u) << road.name;
      if (road.edgel_values) {
        ASSERT_EQ(kept.magnitudes.size(), kept.x.size());
        EXPECT_GT(*std::min_element(kept.magnitudes.begin(), kept.magnitudes.end()), 0.0) << road.name;
      }
      for (const int64_t workers : {1, 5}) {
        for (const bool keep_image : {false, true}) {
          SCOPED_TRACE(std::string(road.name) + ", level " + std::to_string(level) + ", workers " +
                       std::to_string(workers) + (keep_image ? ", image kept" : ", no image kept"));
          zav_test::SetWorkerCount(workers);
          zav_test::SetTuningValues(65536, 0, 64, 64, 4, 64, 64);
          EXPECT_TRUE(run(road, keep_image) == kept);
        }
      }
      // One context and result, the image kept and given up from one calculation to the next.
      const int64_t context = NewContext();
      const int64_t result = NewResult();
      Configure(context, road);
      for (const double keep : {Z_DISABLE, Z_ENABLE, Z_DISABLE, Z_ENABLE}) {
        SCOPED_TRACE(std::string(road.name) + ", level " + std::to_string(level) + ", one context, keep " +
                     std::to_string(keep));
        ZedgeControlDouble(context, Z_SAVE_MAGNITUDE, keep);
        ZedgeCalculate(context, static_cast<int64_t>(image), 0, 0, 0, result, Z_DEFAULT);
        EXPECT_TRUE(Read(result) == kept);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Direct, MagnitudeRoadsTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
