// The default calculation split over worker bands (detection and chaining) against the
// calling thread's, through the exports, on scenes of many sizes: the same edges in the
// same order with the same labels, edgels and closure, however many workers and bands;
// and a context that calculates images of other sizes in between (its kept seed, flood
// and lane storage holding what earlier runs left) still gives the first run's edges.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "end_to_end_support.h"
#include "examples/synthetic_scenes.h"
#include "platform/testing/zav_test_control.h"

namespace e2e {
namespace {

class WorkerBandsTest : public EndToEndTest {};

// A busy scene with bright and dark strokes across it: long edges that run through
// many bands, cross each other and meet the shapes' contours.
scenes::GreyImage StrokedScene(std::mt19937& random, int64_t width, int64_t height) {
  scenes::GreyImage image = scenes::BusyScene(width, height);
  const int strokes = 2 + static_cast<int>(random() % 5);
  for (int s = 0; s < strokes; ++s) {
    double x = static_cast<double>(random() % width), y = 0.0;
    const double slope = (static_cast<double>(random() % 200) - 100.0) / 100.0;
    const uint8_t level = random() % 2 == 0 ? 250 : 10;
    for (; y < static_cast<double>(height); y += 1.0, x += slope) {
      for (int k = 0; k < 3; ++k) {
        const auto px = static_cast<int64_t>(x) + k;
        if (px >= 0 && px < width) image.pixels[static_cast<size_t>(static_cast<int64_t>(y) * width + px)] = level;
      }
    }
  }
  return image;
}

void ExpectSameEdges(const std::vector<Edge>& reference, const std::vector<Edge>& edges, const std::string& what) {
  ASSERT_EQ(edges.size(), reference.size()) << what;
  for (size_t i = 0; i < edges.size(); ++i) {
    ASSERT_EQ(edges[i].label, reference[i].label) << what << " edge " << i;
    ASSERT_EQ(edges[i].x, reference[i].x) << what << " edge " << i;
    ASSERT_EQ(edges[i].y, reference[i].y) << what << " edge " << i;
    ASSERT_EQ(edges[i].closure, reference[i].closure) << what << " edge " << i;
  }
}

TEST_P(WorkerBandsTest, SplitRunsGiveTheCallingThreadsEdgesOnScenesOfEverySize) {
  std::mt19937 random(4041);
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
  auto calculate = [&](ZavId image) {
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    return ReadEdges(result, true);
  };
  size_t edges = 0;
  ZavId previous = 0;
  std::vector<Edge> previousEdges;
  for (int scene = 0; scene < 40; ++scene) {
    const int64_t w = 40 + random() % 180, h = 40 + random() % 240;
    const ZavId image = NewImage(StrokedScene(random, w, h));
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    const std::vector<Edge> reference = calculate(image);
    ASSERT_GE(reference.size(), 1u) << scene;
    edges += reference.size();
    for (int run = 0; run < 2; ++run) {
      const int64_t workers = 2 + random() % 14;
      const int64_t split = 3 + random() % 30;
      const std::string what = "scene " + std::to_string(scene) + " " + std::to_string(w) + "x" + std::to_string(h) +
                               " workers " + std::to_string(workers) + " split " + std::to_string(split);
      zav_test::SetWorkerCount(workers);
      zav_test::SetTuningValues(65536, 0, 64, 64, split, 64, 64);
      ExpectSameEdges(reference, calculate(image), what);
      // The previous scene again, after this one's size.
      if (previous != 0) ExpectSameEdges(previousEdges, calculate(previous), what + ", previous scene again");
    }
    previous = image;
    previousEdges = reference;
  }
  EXPECT_GT(edges, 150u);
  EXPECT_GT(zav_test::TeamsCreated(), 0);
}

TEST_P(WorkerBandsTest, AutomaticThresholdsCountedInBandsEqualTheCallingThreads) {
  // The threshold histogram is counted in bands too: the thresholds the
  // calculation settles, and so its edges, are the calling thread's.
  std::mt19937 random(4042);
  const int64_t context = NewContext();
  const int64_t result = NewResult();
  const auto threshold = [&](int64_t type) {
    double value = -1.0;
    ZedgeGetResult(result, Z_DEFAULT, type + kDouble, &value, nullptr);
    return value;
  };
  struct Size {
    int64_t w, h;
  };
  const Size sizes[] = {{90, 70}, {200, 260}, {530, 520}, {700, 480}};
  for (const Size& s : sizes) {
    const ZavId image = NewImage(StrokedScene(random, s.w, s.h));
    zav_test::ResetMultiProcessing();
    zav_test::SetWorkerCount(1);
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    const double low = threshold(Z_RESULT_THRESHOLD_LOW), high = threshold(Z_RESULT_THRESHOLD_HIGH);
    const std::vector<Edge> reference = ReadEdges(result, false);
    ASSERT_GT(high, 0.0) << s.w << "x" << s.h;
    for (const int64_t workers : {2, 4, 9}) {
      const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " workers " + std::to_string(workers);
      zav_test::SetWorkerCount(workers);
      zav_test::SetTuningValues(65536, 0, 64, 64, 5, 64, 64);
      ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
      EXPECT_EQ(threshold(Z_RESULT_THRESHOLD_LOW), low) << what;
      EXPECT_EQ(threshold(Z_RESULT_THRESHOLD_HIGH), high) << what;
      ExpectSameEdges(reference, ReadEdges(result, false), what);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Direct, WorkerBandsTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
