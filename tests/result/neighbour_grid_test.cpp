// The neighbour grid: sampling, level choice and reuse, and what a reset keeps.
#include "result/neighbour_grid.h"

#include <gtest/gtest.h>

#include <vector>

#include "result/edge_result.h"
#include "result/edge_selection.h"
#include "result/neighbour_search.h"
#include "tests/result/result_fixtures.h"

namespace {

// Flattens the cells in storage order, so the list can be compared with expected samples when one
// cell holds everything; with several cells the callers use just its size.
std::vector<uint32_t> SampledEdgels(const NeighbourCellGrid& cells) {
  std::vector<uint32_t> edgels;
  for (const auto& cell : cells.cells)
    for (const NeighbourEntry& e : cell) edgels.push_back(e.edgel);
  return edgels;
}

TEST(NeighbourGrid, SamplesEveryStepthEdgelAndTheLast) {
  struct Case {
    int64_t n;
    std::vector<uint32_t> samples;
  };
  // With step 3, 10 edgels end on a sample of their own (9). With 12 the steps from 0 stop at 9,
  // so 11 is added. With 11 the samples start at 1 instead, which lands on 10 without an extra
  // entry.
  const Case cases[] = {{10, {0, 3, 6, 9}}, {12, {0, 3, 6, 9, 11}}, {11, {1, 4, 7, 10}}, {1, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EdgeResult result(0);
    AddRun(*result.edge_set, c.n, 0.0, 0.0);  // mean size below 30: step 3
    RebuildEdgeLists(result);
    NeighbourGrid& grid = *result.neighbour_grid;
    ASSERT_TRUE(BuildNeighbourGrid(grid));
    EXPECT_EQ(grid.level, 4u) << "unlimited: one cell holding everything";
    EXPECT_TRUE(grid.pixel_cells[4].single_cell);
    EXPECT_EQ(grid.pixel_frame.step, 3u);
    // Half a step of diagonal pixel moves, 1.5 * 1.41 = 2.12, plus two diagonals, 2.83: about 4.95
    // pixels. The comparison is exact.
    EXPECT_EQ(grid.pixel_frame.sampling_radius, 3 * 0.7071067811865476 + 2.8284271247461903);
    EXPECT_EQ(SampledEdgels(grid.pixel_cells[4]), c.samples);
  }
}

TEST(NeighbourGrid, NoLiveEdgesBuildsNothing) {
  EdgeResult result(0);
  EXPECT_FALSE(BuildNeighbourGrid(*result.neighbour_grid));
  EXPECT_TRUE(result.neighbour_grid->pixel_cells[4].Empty());
}

// Two runs 200 pixels apart: the box is wide enough for every level.
class GridLevels : public testing::Test {
 protected:
  GridLevels() {
    AddRun(*result.edge_set, 20, 0.0, 0.0);
    AddRun(*result.edge_set, 20, 180.0, 150.0);
    RebuildEdgeLists(result);
  }
  // The limit and the levels built stay in the grid after the call, so the order of calls within a
  // test decides what is reused and what is rebuilt.
  uint64_t LevelFor(double distance) {
    grid.max_distance = distance;
    EXPECT_TRUE(BuildNeighbourGrid(grid));
    return grid.level;
  }
  EdgeResult result{0};
  // Bound to the grid that result owns, so result has to be declared first: members are
  // initialised in declaration order.
  NeighbourGrid& grid = *result.neighbour_grid;
};

TEST_F(GridLevels, LevelFollowsTheMaximumDistance) {
  // Limits are inclusive: 5 still gets level 0, 5.5 moves on to level 1, which also serves 10, and
  // 30 is still on level 3.
  EXPECT_EQ(LevelFor(5.0), 0u);
  EXPECT_EQ(LevelFor(5.5), 1u);
  EXPECT_EQ(LevelFor(10.0), 1u);
  EXPECT_EQ(LevelFor(30.0), 3u);
  EXPECT_EQ(LevelFor(31.0), 4u);
  EXPECT_EQ(LevelFor(250.0), 4u) << "beyond the box: one cell";
  EXPECT_EQ(LevelFor(-1.0), 4u);
  // Cells of level 0 are wide enough for the limit plus the sampling radius.
  const NeighbourFrame& f = grid.pixel_frame;
  // The inverse scale is the cell width in pixels, here at least 5 + 4.95 = 9.95. A match within 5
  // pixels has a sample within the sampling radius, so that sample lies at most one column from
  // the query's.
  EXPECT_GE(1.0 / f.scale_x[0], 5.0 + f.sampling_radius);
  EXPECT_GE(1.0 / f.scale_y[0], 5.0 + f.sampling_radius);
  // The box maps onto the inner cells, two spare cells on each side.
  const NeighbourCellGrid& cells = grid.pixel_cells[0];
  EXPECT_NEAR(f.scale_x[0] * f.box_min_x + f.offset_x[0], 2.0, 1e-4);
  EXPECT_NEAR(f.scale_x[0] * f.box_max_x + f.offset_x[0], static_cast<double>(cells.columns - 2), 1e-4);
}

TEST_F(GridLevels, LargestLevelIsReusedBelowItsDistanceAndRebuiltAbove) {
  LevelFor(40.0);
  EXPECT_EQ(grid.level_limits[4], 40.0);
  LevelFor(35.0);
  EXPECT_EQ(grid.level_limits[4], 40.0);
  LevelFor(45.0);
  EXPECT_EQ(grid.level_limits[4], 45.0);
  // Built levels stay built: searches alternating between limits add nothing twice.
  LevelFor(5.0);
  // If going back to level 0 filled its cells again, the samples would be there twice and the
  // count would double.
  const size_t samples = SampledEdgels(grid.pixel_cells[0]).size();
  LevelFor(45.0);
  LevelFor(5.0);
  EXPECT_EQ(SampledEdgels(grid.pixel_cells[0]).size(), samples);
}

TEST_F(GridLevels, WorldLevelRebuildsBeyondItsDistanceOrFarBelowIt) {
  SelectEdgelView(*result.edge_set, kEdgelViewWorld);
  LevelFor(100.0);
  EXPECT_EQ(grid.world_recorded_distance, 100.0);
  LevelFor(50.0);
  EXPECT_EQ(grid.world_recorded_distance, 100.0);
  LevelFor(9.0);
  EXPECT_EQ(grid.world_recorded_distance, 9.0);
  LevelFor(500.0);
  EXPECT_TRUE(grid.world_cells.single_cell);
  LevelFor(400.0);
  EXPECT_TRUE(grid.world_cells.single_cell);
  // The single cell built for 500 serves 400 as well, but 60 is far enough below to split the box
  // into cells again.
  LevelFor(60.0);
  EXPECT_FALSE(grid.world_cells.single_cell);
}

TEST_F(GridLevels, EdgeListChangesEmptyTheGridAndKeepTheSettings) {
  grid.polarity_tolerance = 30.0;
  grid.max_distance = 5.0;
  const double at[2] = {185.0, 151.0};
  int64_t label = -1;
  ASSERT_TRUE(BuildNeighbourGrid(grid));
  ASSERT_TRUE(SearchNeighbours(grid, 1, at, at + 1, nullptr, nullptr, nullptr, nullptr, &label));
  EXPECT_EQ(label, 2);
  // Excluded: no longer found.
  SetEdgeIncluded(*result.edge_set, 1, false);
  RebuildEdgeLists(result);
  EXPECT_TRUE(grid.pixel_cells[0].Empty());
  ASSERT_TRUE(BuildNeighbourGrid(grid));
  ASSERT_TRUE(SearchNeighbours(grid, 1, at, at + 1, nullptr, nullptr, nullptr, nullptr, &label));
  EXPECT_EQ(label, 0);
  // A new edge beyond the old box is found: the box is measured again.
  AddRun(*result.edge_set, 5, 400.0, 400.0);
  RebuildEdgeLists(result);
  const double beyond[2] = {402.0, 403.0};
  ASSERT_TRUE(BuildNeighbourGrid(grid));
  ASSERT_TRUE(SearchNeighbours(grid, 1, beyond, beyond + 1, nullptr, nullptr, nullptr, nullptr, &label));
  EXPECT_EQ(label, 3);
  EXPECT_EQ(grid.polarity_tolerance, 30.0);
  EXPECT_EQ(grid.max_distance, 5.0);
  // A calculation's full reset keeps them too.
  SetResultEdgeType(result, kEdgeTypeContour, 0, false);
  EXPECT_EQ(grid.polarity_tolerance, 30.0);
}

TEST_F(GridLevels, FarApartEdgesKeepTheGridSmall) {
  AddRun(*result.edge_set, 3, 1e9, 1e9);
  RebuildEdgeLists(result);
  EXPECT_EQ(LevelFor(5.0), 0u);
  const NeighbourCellGrid& cells = grid.pixel_cells[0];
  // Cells about 10 pixels wide would need some 1e8 columns and as many rows for this box, so they
  // have to grow to keep the count down.
  EXPECT_LE(cells.rows * cells.columns, 8192u);
  const double at[2] = {1e9 + 1.0, 1e9 + 0.5};
  int64_t index = -1;
  ASSERT_TRUE(SearchNeighbours(grid, 1, at, at + 1, nullptr, nullptr, nullptr, &index, nullptr));
  EXPECT_EQ(index, 1);
}

}  // namespace
