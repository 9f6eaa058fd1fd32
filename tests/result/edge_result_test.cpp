/*
 * Exercises a result object through its life: rebuilding the edge lists, changing the edge type,
 * storing image copies, releasing everything and reading coordinates back. Edges are put straight
 * into the result's edge set, and RebuildEdgeLists then brings the lists, counts and label map in
 * line with them. Buffer ownership is checked by comparing the platform's live-buffer count before
 * and after a step. The last test ties a calibration to the result by its id and shows how the
 * output units choose between pixel and world edgels.
 */
#include "result/edge_result.h"

#include <gtest/gtest.h>

#include "platform/testing/zav_test_control.h"
#include "result/edge_selection.h"
#include "context/result_accessor.h"
#include "tests/result/result_fixtures.h"
#include "zav_platform.h"

namespace {

constexpr int64_t kSubset = 0x400000;

struct ResultObject : ::testing::Test {
  // The tests compare absolute live-buffer counts and one makes allocations fail, so each starts
  // from a reset platform and leaves a reset one behind.
  void SetUp() override { zav_test::ResetPlatform(); }
  void TearDown() override { zav_test::ResetPlatform(); }
};

TEST_F(ResultObject, RebuildOfAnEmptySetStillCountsAChange) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  RebuildEdgeLists(result);
  EXPECT_TRUE(result.included_positions.empty());
  EXPECT_TRUE(result.excluded_positions.empty());
  EXPECT_TRUE(result.included_labels.empty());
  EXPECT_EQ(result.label_map.size(), 1u);  // label 0 only, mapped to no edge
  EXPECT_EQ(result.included_count, 0);
  EXPECT_EQ(result.included_edgel_total, 0);
  EXPECT_EQ(result.change_counter, 1u);
  EXPECT_EQ(result.system_id, static_cast<uint64_t>(ZAV_DEFAULT_SYSTEM));
}

TEST_F(ResultObject, RebuildCountsIncludedEdgelsOfTheCurrentView) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  AddRun(*result.edge_set, 5, 0, 0);
  AddRun(*result.edge_set, 2, 0, 1);
  AddRun(*result.edge_set, 7, 0, 2);
  SetEdgeIncluded(*result.edge_set, 1, false);
  RebuildEdgeLists(result);
  EXPECT_EQ(result.included_count, 2);
  // The included runs hold 5 and 7 edgels, which makes 12; the 2 edgels of the excluded run are
  // left out.
  EXPECT_EQ(result.included_edgel_total, 12);
  // The map is indexed by label and holds live positions. Label 2 still maps to position 1
  // although that edge is excluded, and entry 0 stays -1 because labels start at 1.
  EXPECT_EQ(result.label_map, (std::vector<int64_t>{-1, 0, 1, 2}));
  ASSERT_TRUE(BuildNeighbourGrid(*result.neighbour_grid));
  // The cell has to be filled at this point, or finding it empty after the next rebuild would
  // prove nothing.
  EXPECT_FALSE(result.neighbour_grid->pixel_cells[4].Empty());
  RebuildEdgeLists(result);
  EXPECT_TRUE(result.neighbour_grid->pixel_cells[4].Empty()) << "the edge lists changed: the grid is emptied";
}

TEST_F(ResultObject, EdgeTypeChangeDropsRequestsAndOptionallyCopies) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.requested_features.fill(1);
  result.approximation_on = 1;
  result.neighbour_grid->direction_offset = 30.0;
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 4, 8, 4, nullptr);
  ASSERT_TRUE(StoreImageCopy(result.source_copy, static_cast<uint64_t>(image), 8, 4, 1, 8, 0, false));
  SetResultEdgeType(result, kEdgeTypeCrest, 1, false);
  EXPECT_EQ(result.edge_type, static_cast<uint32_t>(kEdgeTypeCrest));
  EXPECT_EQ(result.edge_subtype, 1u);
  EXPECT_EQ(result.requested_features[5], 0);
  EXPECT_EQ(result.approximation_on, 0u);
  EXPECT_EQ(result.neighbour_grid->direction_offset, 30.0) << "a calculation keeps the neighbour settings";
  EXPECT_NE(result.source_copy.buffer, 0u);
  // Counted while both the image and the result's copy of it are alive, so a drop of exactly one
  // shows that the copy went and the caller's image stayed.
  const int64_t live = zav_test::LiveBufferCount();
  SetResultEdgeType(result, kEdgeTypeContour, 2, true);
  EXPECT_EQ(result.source_copy.buffer, 0u);
  EXPECT_EQ(zav_test::LiveBufferCount(), live - 1);
  ZavBufferFree(image);
}

TEST_F(ResultObject, ImageCopyKeepsSizesAndCopiesPixels) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 4, 2, 8, 4, nullptr);
  const unsigned char pixels[8] = {0, 1, 2, 3, 250, 251, 252, 255};
  ZavBufferPutBlock(image, pixels, 0, 0);
  {
    EdgeResult result(ZAV_DEFAULT_SYSTEM);
    // The last argument asks for the transform and the one before it is the stored flag. The
    // values near both ends of the range make the complement easy to see: 0 becomes 255 and 250
    // becomes 5.
    ASSERT_TRUE(StoreImageCopy(result.mask_copy, static_cast<uint64_t>(image), 4, 2, 1, 8, 1, true));
    EXPECT_EQ(result.mask_copy.width, 4);
    EXPECT_EQ(result.mask_copy.flag, 1);
    unsigned char copied[8] = {};
    ZavBufferGetBlock(static_cast<ZavId>(result.mask_copy.buffer), copied, 0, 0);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(copied[i], 255 - pixels[i]);  // the transform complements an 8-bit copy
    }
    // With image id 0 the call succeeds and records the sizes, but there is no buffer to own.
    ASSERT_TRUE(StoreImageCopy(result.source_copy, 0, 9, 9, 1, 8, 0, false));
    EXPECT_EQ(result.source_copy.buffer, 0u);
    EXPECT_EQ(result.source_copy.width, 9);
    // Once allocations fail, copying a real image has to report false; the mask copy made earlier
    // is still freed with the result at the end of the block.
    zav_test::FailBufferAllocations(0);
    EXPECT_FALSE(StoreImageCopy(result.source_copy, static_cast<uint64_t>(image), 4, 2, 1, 8, 0, false));
  }
  // The result freed its copy when it went.
  EXPECT_EQ(zav_test::LiveBufferCount(), 1);
  ZavBufferFree(image);
}

TEST_F(ResultObject, ReleaseFreesSlotBuffersEdgeSetAndGrid) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  // One buffer goes into the slot buffers and one into the slot parents, under different indices,
  // so the count reaches zero only if release walks both arrays.
  result.image_slot_buffers[5] = static_cast<uint64_t>(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 8, 16, 4, nullptr));
  result.image_slot_parents[6] = static_cast<uint64_t>(ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 8, 8, 4, nullptr));
  ASSERT_EQ(zav_test::LiveBufferCount(), 2);
  ReleaseResultImages(result);
  EXPECT_EQ(zav_test::LiveBufferCount(), 0);
  EXPECT_EQ(result.image_slot_buffers[5], 0u);
  EXPECT_EQ(result.edge_set, nullptr);
  EXPECT_EQ(result.neighbour_grid, nullptr);
  // Release leaves the edge set and the grid null, so the members must be made again before the
  // result is used. The new grid has to refer to the new set, not to the one that was destroyed.
  InitResultMembers(result);  // as a restore does
  EXPECT_NE(result.edge_set, nullptr);
  EXPECT_EQ(result.neighbour_grid->edge_set, result.edge_set.get());
}

// A calibrated result: coordinate arrays follow the output units.
TEST_F(ResultObject, CoordinatesFollowTheOutputUnits) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  result.own_id = 4242;
  const double matrix[6] = {10, 0, 0, 0, 10, 0};
  const ZavId calibration = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, matrix);
  // The calibration is tied to the number 4242, which is the result's own_id; that id is how the
  // result counts as calibrated.
  ASSERT_EQ(ZavCalibrationAssociate(calibration, 4242), 1);
  EdgeRecord& r = AddEdge(*result.edge_set, {{1, 2}, {3, 4}});
  // The world points are entered by hand as ten times the pixel points, so each value read back
  // tells which of the two arrays it came from.
  const EdgePoint world[] = {{10, 20}, {30, 40}};
  r.MakeWorldEdgels().Assign(world, 2);
  RebuildEdgeLists(result);
  double x[2] = {};
  ASSERT_EQ(AccessResultValue(result, 65, kSubset, x, nullptr, 64, false), 0);
  EXPECT_EQ(x[0], 10.0);  // automatic units on a calibrated result: world
  EXPECT_EQ(result.edge_set->view, kEdgelViewWorld);
  result.output_units = kUnitsPixel;
  ASSERT_EQ(AccessResultValue(result, 65, kSubset, x, nullptr, 64, false), 0);
  EXPECT_EQ(x[1], 3.0);
  EXPECT_EQ(result.edge_set->view, kEdgelViewPixel);
  // Packed x, y, magnitude also choose the view by the units.
  r.EnsureAttributes().slots[1] = {7, 8};
  result.item_states[3] = 2;
  double packed[6] = {};
  result.output_units = kUnitsWorld;
  // The read starts with the set in pixel view and must still answer world points. Each edgel
  // gives three values in turn, 10, 20, 7 and then 30, 40, 8, with the third taken from attribute
  // slot 1.
  ASSERT_EQ(AccessResultValue(result, 0x200F5, 0, packed, nullptr, 64, false), 0);
  EXPECT_EQ(std::vector<double>(packed, packed + 6), (std::vector<double>{10, 20, 7, 30, 40, 8}));
  EXPECT_EQ(r.current_view, &r.pixel_edgels);  // a one-edge read gives the view back
  // The id is detached from the calibration before the calibration is freed.
  ZavCalibrationAssociate(0, 4242);
  ZavCalibrationFree(calibration);
}

}  // namespace
