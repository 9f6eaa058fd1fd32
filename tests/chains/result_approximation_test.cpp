// Approximation of a result's edges: the tolerance of a setting, the state it records,
// what a run leaves alone, worker teams, and segments rebuilt from stored vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "chains/result_approximation.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"
#include "result/feature_storage.h"
#include "zav_platform.h"

namespace {

// Runs the approximation over a result's whole edge set and checks both the segments and the state
// it records. Each test fills the set with identical L-shaped edges through AddEdges, calls
// RunChainApproximation, and reads the edges back through Edge. The fixture starts with
// approximation on, in pixel units, at setting 50. Multiprocessing settings are global to the
// process, so they are reset before and after each test to keep a worker count from leaking into
// the next one.
class ResultApproximation : public ::testing::Test {
 protected:
  ResultApproximation() : result_(ZAV_DEFAULT_SYSTEM) {
    zav_test::ResetMultiProcessing();
    result_.approximation_on = 1;
    result_.approximation_tolerance = 50.0;
    result_.approximation_units = kUnitsPixel;
  }
  ~ResultApproximation() override { zav_test::ResetMultiProcessing(); }

  // Edge k is an L of two sides of 21 edgels each, k pixels apart from the previous one.
  void AddEdges(int count) {
    for (int k = 0; k < count; ++k) {
      EdgeRecord& edge = NewEdge(*result_.edge_set);
      std::vector<EdgePoint> points;
      // The 43 edgels put the corner (20, 0) at index 21. The index is odd on purpose: only every
      // second interior edgel is measured, so a corner at an even index could not be chosen as the
      // split point.
      for (int i = 0; i <= 42; ++i) {
        const double t = i <= 21 ? i * 20.0 / 21.0 : 20.0;
        const double u = i <= 21 ? 0.0 : (i - 21) * 20.0 / 21.0;
        points.push_back({t + k, u + 2.0 * k});
      }
      edge.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
    }
  }
  EdgeRecord& Edge(int64_t i) { return GetLiveEdge(result_.edge_set->pool, i); }

  EdgeResult result_;
};

TEST_F(ResultApproximation, ToleranceOfASetting) {
  // 390625 is 25 to the fourth power, giving about 0.118. The same expression at 50 would give
  // about 0.39 rather than 0.5, so that term alone does not describe the whole range.
  const std::pair<double, double> cases[] = {{0.0, 0.1}, {50.0, 0.5}, {100.0, 10.0}, {25.0, 0.1 + 390625 * 4.65e-8}};
  for (const auto& [setting, tolerance] : cases)
    EXPECT_NEAR(ApproximationToleranceOfSetting(setting), tolerance, 1e-12);
}

TEST_F(ResultApproximation, ApproximatesTheIncludedEdgesAndRecordsHowFar) {
  AddEdges(3);
  RunChainApproximation(result_);
  EXPECT_EQ(result_.approximation_state, static_cast<uint32_t>(kItemAll));
  EXPECT_EQ(result_.edge_set->approximation_tolerance, ApproximationToleranceOfSetting(50.0));
  for (int64_t i = 0; i < 3; ++i) {
    ASSERT_NE(Edge(i).approximation, nullptr);
    EXPECT_EQ(Edge(i).approximation->SegmentCount(), 2);
    EXPECT_EQ(Edge(i).approximation->segments[0].vertex_end, 21);
  }
  // The same setting again changes nothing; another one approximates anew.
  const ChainApproximation* before = Edge(1).approximation.get();
  RunChainApproximation(result_);
  EXPECT_EQ(Edge(1).approximation.get(), before);
  result_.approximation_tolerance = 100.0;
  RunChainApproximation(result_);
  EXPECT_NE(Edge(1).approximation.get(), before);
  // The corner is about 14.1 px from the chord joining the ends, more than the tolerance of 10.
  // One segment still suffices because the fit is judged by the mean squared distance, not by the
  // farthest edgel.
  EXPECT_EQ(Edge(1).approximation->SegmentCount(), 1);  // 10 px swallows the corner
  EXPECT_EQ(result_.edge_set->approximation_setting, 100.0);
}

TEST_F(ResultApproximation, ExcludedEdgesKeepWhatTheyHad) {
  AddEdges(3);
  // One edge left out is enough to lower the recorded state from all items to the included ones.
  SetEdgeIncluded(*result_.edge_set, 1, false);
  RunChainApproximation(result_);
  EXPECT_EQ(result_.approximation_state, static_cast<uint32_t>(kItemIncluded));
  EXPECT_EQ(Edge(1).approximation, nullptr);
  EXPECT_NE(Edge(0).approximation, nullptr);
  EXPECT_EQ(result_.edge_set->view, static_cast<uint32_t>(kEdgelViewPixel));
}

TEST_F(ResultApproximation, SwitchedOffLeavesTheSegmentsAlone) {
  AddEdges(2);
  RunChainApproximation(result_);
  const ChainApproximation* kept = Edge(0).approximation.get();
  result_.approximation_on = 0;
  result_.approximation_tolerance = 10.0;
  RunChainApproximation(result_);
  EXPECT_EQ(Edge(0).approximation.get(), kept);
  EXPECT_EQ(result_.approximation_state, static_cast<uint32_t>(kItemAll));  // a whole state is kept
  // The recorded setting is the one the kept segments were made with, not the 10 requested while
  // switched off.
  EXPECT_EQ(result_.edge_set->approximation_setting, 50.0);
}

TEST_F(ResultApproximation, AWorkerTeamGivesTheCallingThreadsSegments) {
  AddEdges(23);
  RunChainApproximation(result_);
  std::vector<std::vector<std::pair<int64_t, int64_t>>> alone;
  for (int64_t i = 0; i < 23; ++i) {
    alone.emplace_back();
    for (const auto& s : Edge(i).approximation->segments) alone.back().emplace_back(s.vertex_start, s.vertex_end);
  }
  zav_test::SetWorkerCount(4);
  zav_test::SetTuningValues(1, 0, 64, 2, 64, 64, 64);  // 11 parts asked
  result_.approximation_tolerance = 49.0;              // a new setting: approximate again
  // The counter is compared with its value before the run, which proves that a team really did the
  // work and the equal segments are not just a second single-threaded pass.
  const int64_t teams = zav_test::TeamsCreated();
  RunChainApproximation(result_);
  EXPECT_GT(zav_test::TeamsCreated(), teams);
  for (int64_t i = 0; i < 23; ++i) {
    std::vector<std::pair<int64_t, int64_t>> v;
    for (const auto& s : Edge(i).approximation->segments) v.emplace_back(s.vertex_start, s.vertex_end);
    EXPECT_EQ(v, alone[static_cast<size_t>(i)]) << i;
  }
}

TEST_F(ResultApproximation, RestoredSegmentsJoinTheStoredVertices) {
  AddEdges(1);
  EdgeRecord& edge = Edge(0);
  RestoreApproximationSegment(edge, 0, 21);  // no approximation yet: nothing happens
  EXPECT_EQ(edge.approximation, nullptr);
  edge.approximation = std::make_unique<ChainApproximation>();
  // The two ranges share vertex 21, and both ends count, so the second holds 42 - 21 + 1 = 22
  // vertices. Restoring measures no fit, hence kNoFitError.
  for (const auto& [a, b] : {std::pair<int64_t, int64_t>{0, 21}, {21, 42}}) RestoreApproximationSegment(edge, a, b);
  const auto& segments = edge.approximation->segments;
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].vertex_start, 21);
  EXPECT_EQ(segments[1].vertex_end, 42);
  EXPECT_EQ(segments[1].relative_error, kNoFitError);
  EXPECT_EQ(segments[1].vertex_count, 22);
  EXPECT_EQ(edge.approximation->squared_tolerance, 0.25);
}

}  // namespace
