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

// Bright squares on a dark ground, one closed edge each: many short edges.
scenes::GreyImage DottedScene(int64_t width, int64_t height, int64_t spacing) {
  scenes::GreyImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height), 40)};
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x)
      if (x % spacing >= 3 && x % spacing < 9 && y % spacing >= 3 && y % spacing < 9)
        image.pixels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(150 + (x / spacing + y) % 90);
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

// The records a result's edges held in one run are kept for the next one's and made fresh
// by the threads that fill them: edges that held world edgels (a calibrated image), saved
// magnitudes and angles and an approximation, and were then excluded, leave nothing of it
// to the next run's edges, on every worker count.
TEST_P(WorkerBandsTest, RecordsKeptFromRunsThatFilledThemGiveTheNextRunFreshEdges) {
  std::mt19937 random(4043);
  const double matrix[6] = {0.5, 0, 2, 0, 0.5, 3};
  const ZavId calibration = ZavCalibrationAllocAffine(kSystem, matrix);
  const ZavId calibrated = NewImage(DottedScene(330, 250, 12));
  ZavCalibrationAssociate(calibration, calibrated);
  const ZavId plain = NewImage(StrokedScene(random, 200, 150));
  const auto prepare = [](int64_t context) {
    ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_ANGLE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_MAGNITUDE, Z_ENABLE);
    ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
  };
  struct Read {
    std::vector<Edge> edges;
    std::vector<std::vector<double>> magnitudes;
  };
  const auto read = [](int64_t result) {
    Read r{ReadEdges(result, true), {}};
    for (size_t i = 0; i < r.edges.size(); ++i) {
      r.magnitudes.emplace_back(r.edges[i].x.size(), -1.0);
      if (!r.edges[i].x.empty())
        ZedgeGetResult(result, static_cast<int64_t>(i), Z_EDGEL_MAGNITUDE + kDouble, r.magnitudes.back().data(),
                       nullptr);
    }
    return r;
  };
  const auto reference = [&](ZavId image) {
    zav_test::SetWorkerCount(1);
    const int64_t context = NewContext();
    prepare(context);
    const int64_t result = NewResult();
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    return read(result);
  };
  zav_test::ResetMultiProcessing();
  const Read first = reference(calibrated), second = reference(plain);
  ASSERT_GT(first.edges.size(), 4u * 64u);  // blocks of records to keep
  ASSERT_GT(second.edges.size(), 10u);
  for (const int64_t workers : {2, 5, 15}) {
    const std::string what = "workers " + std::to_string(workers);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, 7, 64, 64);
    const int64_t context = NewContext();
    prepare(context);
    const int64_t result = NewResult();
    for (const ZavId image : {calibrated, plain, plain, calibrated, plain}) {
      ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
      const Read& expected = image == calibrated ? first : second;
      const Read got = read(result);
      ExpectSameEdges(expected.edges, got.edges, what);
      ASSERT_EQ(got.magnitudes, expected.magnitudes) << what;
      // Every edge excluded: the records keep that too.
      ZedgeSelect(result, Z_EXCLUDE, Z_ALL_EDGES, 0, 0.0, 0.0);
      ASSERT_TRUE(ReadEdges(result, false).empty()) << what;
    }
  }
  ZavCalibrationAssociate(0, calibrated);
  ZavCalibrationFree(calibration);
}

// A run that fills fewer records than the run before leaves the kept records past its last
// edge for the edges appended after it: an edge put on the result takes the next one and
// holds only what was put, though that record's edge of the run before was excluded and
// held magnitudes and an approximation. Edges the mask of a calculation without a context
// cuts off are appended the same way: they come as a one-thread run's do.
TEST_P(WorkerBandsTest, EdgesAppendedAfterARunOverKeptRecordsComeFresh) {
  // 1200 dots, then 540: fewer blocks of records, and enough edges to fill on the team.
  const ZavId busy = NewImage(DottedScene(480, 360, 12));
  const ZavId sparse = NewImage(DottedScene(330, 250, 12));
  const std::vector<double> xs = {3.0, 4.0, 5.0}, ys = {7.5, 7.5, 7.5};
  // Kept left of column 160, which runs through a column of dots.
  std::vector<uint8_t> left_kept(330 * 250, 0);
  for (int64_t y = 0; y < 250; ++y)
    for (int64_t x = 0; x < 160; ++x) left_kept[static_cast<size_t>(y * 330 + x)] = 255;
  const ZavId mask = NewBuffer(330, 250, ZAV_8U);
  ZavBufferPut2d(mask, 0, 0, 330, 250, left_kept.data());
  // The edges of the sparse scene, a put edge after them, then the mask applied.
  const auto calculate = [&](int64_t context, int64_t result) {
    ZedgeCalculate(context, busy, 0, 0, 0, result, Z_DEFAULT);
    ZedgeSelect(result, Z_EXCLUDE, Z_ALL_EDGES, 0, 0.0, 0.0);
    ZedgeCalculate(context, sparse, 0, 0, 0, result, Z_DEFAULT);
    std::vector<std::vector<Edge>> reads{ReadEdges(result, true)};
    ZedgePut(result, 3, nullptr, xs.data(), ys.data(), nullptr, nullptr, Z_DEFAULT);
    reads.push_back(ReadEdges(result, true));
    ZedgeMask(result, mask, Z_DEFAULT);
    ZedgeCalculate(0, 0, 0, 0, 0, result, Z_DEFAULT);
    ZedgeSelect(result, Z_INCLUDE, Z_ALL_EDGES, 0, 0.0, 0.0);
    reads.push_back(ReadEdges(result, true));
    return reads;
  };
  const auto prepare = [](int64_t context, int64_t result) {
    ZedgeControlDouble(context, Z_CLOSURE, Z_ENABLE);
    ZedgeControlInt64(context, Z_SAVE_MAGNITUDE, Z_ENABLE);
    ZedgeControlInt64(context, Z_CHAIN_APPROXIMATION, Z_LINE);
    ZedgeControlDouble(result, Z_RESULT_SAVE_IMAGE, Z_ENABLE);
  };
  zav_test::ResetMultiProcessing();
  zav_test::SetWorkerCount(1);
  const int64_t one_context = NewContext(), one_result = NewResult();
  prepare(one_context, one_result);
  const std::vector<std::vector<Edge>> expected = calculate(one_context, one_result);
  ASSERT_GE(expected[0].size(), 512u);     // enough for eight threads
  ASSERT_LT(expected[0].size(), 1024u);    // too few for fifteen
  ASSERT_NE(expected[0].size() % 64, 0u);  // the put edge takes a record of the last block
  ASSERT_EQ(expected[1].size(), expected[0].size() + 1);
  EXPECT_EQ(expected[1].back().x, xs);
  EXPECT_EQ(expected[1].back().y, ys);
  ASSERT_GT(expected[2].size(), expected[1].size());  // the mask cut some edges
  EXPECT_EQ(ReportedErrors(), "");
  // Up to eight threads fill on the team; fifteen have too few edges and fill on one.
  for (const int64_t workers : {2, 5, 8, 15}) {
    const std::string what = "workers " + std::to_string(workers);
    zav_test::SetWorkerCount(workers);
    zav_test::SetTuningValues(65536, 0, 64, 64, 7, 64, 64);
    const int64_t context = NewContext(), result = NewResult();
    prepare(context, result);
    const std::vector<std::vector<Edge>> got = calculate(context, result);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) ExpectSameEdges(expected[k], got[k], what + " read " + std::to_string(k));
    EXPECT_EQ(ReportedErrors(), "") << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Direct, WorkerBandsTest, ::testing::Values(CallPath::kDirect), PathName);

}  // namespace
}  // namespace e2e
