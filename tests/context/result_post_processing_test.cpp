// Result post-processing and the coordinate conversions of the edge set.
#include "context/result_post_processing.h"

#include <gtest/gtest.h>

#include "features/feature_slots.h"
#include "result/edge_selection.h"
#include "context/edge_sort.h"
#include "platform/calibration/zav_calibration.h"
#include "tests/context/pipeline_test_support.h"

namespace {

// Only the pixel edgels are filled. World edgels and attributes stay absent until a test asks for
// them, and edges are numbered from label 1 in the order they are added.
EdgeRecord& AddEdge(EdgeSet& set, std::vector<EdgePoint> points) {
  EdgeRecord& edge = NewEdge(set);
  edge.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
  return edge;
}

class PostProcessingTest : public PlatformFixture<::testing::Test> {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    result_.timeout = -9999.0;
  }
  // Built with the fixture object, before SetUp runs, and fresh for every test.
  EdgeResult result_{ZAV_DEFAULT_SYSTEM};
};

TEST_F(PostProcessingTest, RescaleMapsPixelCentresAndSetsTheInverseScaleFactors) {
  EdgeSet& set = *result_.edge_set;
  EdgeRecord& edge = AddEdge(set, {{9.5, 3.0}, {0.0, -0.5}});
  RescaleEdgels(set, 0.5, 0.5);
  EXPECT_EQ(4.5, edge.pixel_edgels[0].x);   // (9.5 + 0.5) x 0.5 - 0.5
  EXPECT_EQ(1.25, edge.pixel_edgels[0].y);  // (3.0 + 0.5) x 0.5 - 0.5
  // (0.0 + 0.5) x 0.5 - 0.5 = -0.25. The y of -0.5 below is the outer border of the first pixel,
  // the one coordinate that no factor moves.
  EXPECT_EQ(-0.25, edge.pixel_edgels[1].x);
  EXPECT_EQ(-0.5, edge.pixel_edgels[1].y);
  // The edge holds the inverse of the factor just applied, 1 / 0.5.
  EXPECT_EQ(2.0, edge.scale_x);
  EXPECT_EQ(2.0, edge.scale_y);
  // The set holds the requested scale itself. The next call divides its own scale by this one to
  // get the factor to apply.
  EXPECT_EQ(0.5, set.inverse_scale_x);
  RescaleEdgels(set, 0.0, 1.0);  // a scale of 0 changes nothing
  RescaleEdgels(set, 0.5, 0.5);  // nor does the current scale
  // One check covers both calls: halving again would have given (4.5 + 0.5) x 0.5 - 0.5 = 2.0.
  EXPECT_EQ(4.5, edge.pixel_edgels[0].x);
  // Scales are absolute, not cumulative: the factor is 1.0 / 0.5 = 2, so x becomes (4.5 + 0.5) x 2
  // - 0.5 = 9.5.
  RescaleEdgels(set, 1.0, 1.0);  // back to the source grid
  EXPECT_EQ(9.5, edge.pixel_edgels[0].x);
  EXPECT_EQ(0.5, edge.scale_x);  // 1 / fx with fx = 1.0 / 0.5
  // An axis whose scale stays keeps its coordinates bit for bit: (0.1 + 0.5) - 0.5 would
  // not give 0.1 back.
  edge.pixel_edgels[1] = {0.1, 0.1};
  RescaleEdgels(set, 1.0, 0.5);
  EXPECT_EQ(0.1, edge.pixel_edgels[1].x);
  EXPECT_DOUBLE_EQ(-0.2, edge.pixel_edgels[1].y);  // (0.1 + 0.5) x 0.5 - 0.5
}

TEST_F(PostProcessingTest, EdgesAppendedInTheWorldViewShowWorldEdgelsAfterTheConversion) {
  EdgeSet& set = *result_.edge_set;
  AddEdge(set, {{1.0, 2.0}});
  SelectEdgelView(set, kEdgelViewWorld);
  EdgeRecord& appended = AddEdge(set, {{3.0, 4.0}});  // gap filling or chaining adds it in pixels
  // Two rows of three: x' = 2x + 10 and y' = 3y - 1.
  const double matrix[6] = {2.0, 0.0, 10.0, 0.0, 3.0, -1.0};
  const ZavId calibration = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, matrix);
  ConvertEdgelsToWorld(set, calibration);
  ASSERT_TRUE(appended.HasWorldEdgels());
  // The pointers are compared, not the contents: the view must refer to the edge's own world
  // array.
  EXPECT_EQ(appended.current_view, appended.world_edgels);
  // 2 x 3.0 + 10 = 16. A view left on the pixel edgels would show 3.0.
  EXPECT_EQ(16.0, (*appended.current_view)[0].x);
  ZavCalibrationFree(calibration);
}

TEST_F(PostProcessingTest, WorldEdgelsComeThroughTheCalibration) {
  EdgeSet& set = *result_.edge_set;
  EdgeRecord& edge = AddEdge(set, {{1.0, 2.0}, {3.0, 4.0}});
  // Sets the world view by hand for this edge alone, without SelectEdgelView.
  edge.current_view = &edge.MakeWorldEdgels();
  const double matrix[6] = {2.0, 0.0, 10.0, 0.0, 3.0, -1.0};
  const ZavId calibration = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, matrix);
  ConvertEdgelsToWorld(set, calibration);
  // The pixel sizes follow the scale terms 2 and 3. The offsets 10 and -1 have no part in them.
  EXPECT_EQ(2.0, set.pixel_size_x);
  EXPECT_EQ(3.0, set.pixel_size_y);
  ASSERT_TRUE(edge.HasWorldEdgels());
  EXPECT_EQ(edge.world_edgels, edge.current_view);
  EXPECT_EQ(12.0, (*edge.world_edgels)[0].x);
  EXPECT_EQ(5.0, (*edge.world_edgels)[0].y);
  EXPECT_EQ(16.0, (*edge.world_edgels)[1].x);
  EXPECT_EQ(11.0, (*edge.world_edgels)[1].y);
  ZavCalibrationFree(calibration);
}

TEST_F(PostProcessingTest, AnEmptyNeverCalculatedResultPostProcessesToTrue) {
  // With no edges there is nothing to sample, so this request succeeds without an image. The next
  // test makes the same request with one edge and fails.
  result_.item_requests[kItemEdgelMagnitudes] = 1;
  EXPECT_TRUE(PostProcessResult(result_, 0));
  EXPECT_EQ(3, result_.feature_states[0]);
}

TEST_F(PostProcessingTest, PerEdgelMagnitudesWithoutAKeptImageFail) {
  result_.edge_type = kEdgeTypeContour;
  AddEdge(*result_.edge_set, {{1.0, 1.0}});
  ResetComputedData(result_);
  result_.item_requests[kItemEdgelMagnitudes] = 1;
  EXPECT_FALSE(PostProcessResult(result_, 0));
}

TEST_F(PostProcessingTest, PerEdgelMagnitudesAreSampledFromTheKeptImage) {
  result_.edge_type = kEdgeTypeContour;
  // The first point reads row trunc(1.1) = 1, column trunc(1.9) = 1, which holds 11. The second
  // reads row 0, column trunc(3.0) = 3, which holds 3.
  AddEdge(*result_.edge_set, {{1.4, 0.6}, {2.5, 0.0}});
  const uint64_t magnitude = MakeImage(4, 2, 16, {0, 1, 2, 3, 10, 11, 12, 13});
  // Must be in place before the reset, which derives the slot's state from it.
  result_.image_slot_buffers[kSlotMagnitude] = magnitude;
  ResetComputedData(result_);
  EXPECT_EQ(2, result_.image_slot_states[kSlotMagnitude]);
  result_.item_requests[kItemEdgelMagnitudes] = 1;
  ASSERT_TRUE(PostProcessResult(result_, 0));
  EXPECT_EQ(3, result_.item_states[kItemEdgelMagnitudes]);
  const EdgeRecord& edge = GetLiveEdge(result_.edge_set->pool, 0);
  ASSERT_TRUE(edge.attributes);
  // Row trunc(y + 0.5), column trunc(x + 0.5).
  EXPECT_EQ((std::vector<double>{11.0, 3.0}), edge.attributes->slots[kAttributeSlotMagnitude]);
  // The test owns the image, so the slot is emptied first: result_ is destroyed later and must not
  // hold a freed handle.
  result_.image_slot_buffers[kSlotMagnitude] = 0;
  FreeImage(magnitude);
}

// The angle states the lists' walk counted in the reset are those a count after the
// post-processing's mask gives: a mask that cuts edges into pieces (each keeping its
// angles) makes them counted again. Every live edge holds angles, so a count from before
// the cut (two of four) would call the state partial.
TEST_F(PostProcessingTest, AttributeStatesCountedByTheResetHoldUnlessAMaskCutsTheEdges) {
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "mask cutting the first edge twice" : "no mask");
    // A new result for each pass keeps the cut edges and counted states of one from reaching the
    // other.
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    result.timeout = -9999.0;
    result.edge_type = kEdgeTypeContour;
    EdgeSet& set = *result.edge_set;
    for (const double y : {1.0, 2.0}) {
      std::vector<EdgePoint> points;
      for (int x = 0; x < 8; ++x) points.push_back({static_cast<double>(x), y});
      AddEdge(set, points).EnsureAttributes().slots[kAttributeSlotAngle].assign(8, 45.0);
    }
    // Row 1 masked out at columns 2-3 and 6: the first edge falls into five runs.
    std::vector<double> bytes(8 * 4, 255.0);
    // Index 8 + x is row 1 of an image 8 wide.
    for (const int x : {2, 3, 6}) bytes[8 + x] = 0.0;
    const uint64_t mask = masked ? MakeImage(8, 4, 8, bytes) : 0;
    // Starting at -1 shows that the reset writes both counts, including the zero.
    LiveAttributeHolding holding{-1, -1};
    ResetComputedData(result, &holding);
    EXPECT_EQ(holding.angles, 2);
    EXPECT_EQ(holding.magnitudes, 0);
    ASSERT_TRUE(PostProcessResult(result, mask, &holding));
    int64_t live = GetLiveEdgeCount(set), holding_angles = 0;
    for (int64_t i = 0; i < live; ++i) {
      const EdgeRecord& edge = GetLiveEdge(set.pool, i);
      if (edge.attributes && !edge.attributes->slots[kAttributeSlotAngle].empty()) ++holding_angles;
    }
    // The runs are columns 0-1, 2-3, 4-5, 6 and 7. The masked-out runs stay live as edges of their
    // own, so five pieces and the untouched second edge make six.
    EXPECT_EQ(live, masked ? 6 : 2);
    EXPECT_EQ(holding_angles, live);
    EXPECT_EQ(result.item_states[kItemEdgelAngles], kItemAll);
    EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], kItemNone);
    if (mask != 0) FreeImage(mask);
  }
}

TEST_F(PostProcessingTest, DirectedGapFillingWithoutAKeptAngleImageFails) {
  result_.edge_type = kEdgeTypeContour;
  AddEdge(*result_.edge_set, {{1.0, 1.0}, {2.0, 1.0}});
  ResetComputedData(result_);
  // Set after the reset, which would switch it off again.
  result_.gap_filling_enabled = 1;
  result_.gap_distance = 3.0;
  for (int32_t polarity : {1, 2}) {
    result_.gap_polarity_code = polarity;
    EXPECT_FALSE(PostProcessResult(result_, 0)) << polarity;
  }
  // Without a polarity no angle image is needed. The same result succeeds here after two failed
  // calls, so a failure does not block later ones.
  result_.gap_polarity_code = 0;
  EXPECT_TRUE(PostProcessResult(result_, 0));
}

TEST_F(PostProcessingTest, NegativeFeretRangeStartIsStoredPlus360AndInvalidatesEveryTime) {
  AddEdge(*result_.edge_set, {{1.0, 1.0}});
  result_.feret_start_angle = -30.0;
  // The test changes no angle between the rounds, yet feature 31 must be invalidated in the second
  // one too. Feature 37 keeps its state, so the invalidation is selective.
  for (int round = 0; round < 2; ++round) {
    result_.feature_states[31] = 3;
    result_.feature_states[37] = 3;
    ASSERT_TRUE(PostProcessResult(result_, 0));
    EXPECT_EQ(330.0, result_.edge_set->feret_start_angle);
    EXPECT_EQ(0, result_.feature_states[31]) << round;
    EXPECT_EQ(3, result_.feature_states[37]) << round;
  }
}

TEST_F(PostProcessingTest, ResetClearsComputedDataAndTheGapRequest) {
  AddEdge(*result_.edge_set, {{1.0, 1.0}});
  result_.feature_states.fill(3);
  result_.item_states.fill(3);
  result_.feature_values[5].assign(3, 1.0);
  result_.gap_filling_enabled = 1;
  ResetComputedData(result_);
  EXPECT_EQ(0, result_.feature_states[5]);
  EXPECT_EQ(0, result_.item_states[3]);
  EXPECT_TRUE(result_.feature_values[5].empty());
  EXPECT_EQ(0, result_.gap_filling_enabled);
  // The count is rebuilt from the edges in the set, which the reset keeps.
  EXPECT_EQ(1, result_.included_count);
}

}  // namespace

namespace {

class PostProcessingOrderTest : public PlatformFixture<::testing::Test> {};

TEST_F(PostProcessingOrderTest, FeaturesAreComputedBeforeTheEdgesAreSortedByThem) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.timeout = -9999.0;
  result.edge_type = kEdgeTypeContour;
  EdgeSet& set = *result.edge_set;
  AddEdge(set, {{0, 0}, {1, 0}});                  // label 1, size 2
  AddEdge(set, {{0, 5}, {1, 5}, {2, 5}, {3, 5}});  // label 2, size 4
  AddEdge(set, {{0, 9}, {1, 9}, {2, 9}});          // label 3, size 3
  ResetComputedData(result);
  RequestFeature(result, 1);
  // Sorting needs the sizes requested above. Sizes 4, 3 and 2 in descending order give labels 2,
  // 3, 1.
  SetSortKey(result, 3072, 0, 0);  // size, descending
  ASSERT_TRUE(PostProcessResult(result, 0));
  EXPECT_EQ((std::vector<int64_t>{2, 3, 1}), result.included_labels);
  // Values are indexed by label and do not move with the sort: entry 2 is label 2 with size 4,
  // though that edge now comes first.
  EXPECT_EQ(4.0, result.feature_values[1][2]);
}

}  // namespace
