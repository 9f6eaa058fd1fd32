/*
 * Runs FindNeighbours both as a check of the settings and as a real search. The search settings
 * come from the result's neighbour grid and the state of the edgel angles from item_states, so
 * both are written before the call. The check answers 7 when an angle search would need angles
 * that some edgels lack, else 0. The search answers 0 even when it is refused, and shows the
 * refusal in the output arrays.
 */
#include "result/neighbour_search_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/result/result_fixtures.h"

namespace {

TEST(FindNeighbours, CheckModeWantsAnglesOnlyForAnAngleSearch) {
  EdgeResult result(0);
  const double xy[2] = {1.0, 2.0};
  const double angle[1] = {90.0};
  NeighbourGrid& grid = *result.neighbour_grid;
  struct Case {
    int64_t mode;
    double tolerance;
    const double* angles;
    int32_t angle_state;
    int status;
  };
  // In mode 3 a direction is at most 90 degrees from the query angle or from its reverse, so a
  // tolerance of 180, 90 to each side, admits everything; 179 does not.
  const Case cases[] = {
      {0, 10.0, angle, kItemNone, 0},                                      // no angle search
      {1, 360.0, angle, kItemNone, 0},                                     // every angle is within the tolerance
      {3, 180.0, angle, kItemNone, 0},                                     // mode 3 with half a turn or more
      {3, 179.0, angle, kItemNone, 7},    {1, 10.0, angle, kItemSome, 7},  // angles of some edges only
      {1, 10.0, angle, kItemIncluded, 0}, {1, 10.0, angle, kItemAll, 0},
      {1, 10.0, nullptr, kItemNone, 0},  // no angles given
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.tolerance << " " << c.angle_state);
    grid.polarity_mode = c.mode;
    grid.polarity_tolerance = c.tolerance;
    result.item_states[kItemEdgelAngles] = c.angle_state;
    EXPECT_EQ(FindNeighbours(result, 1, xy, xy + 1, c.angles, nullptr, nullptr, nullptr, nullptr, false, false, true),
              c.status);
  }
}

TEST(FindNeighbours, AFailedSearchFillsEveryEntryOfTheGivenOutputs) {
  EdgeResult result(0);
  AddRun(*result.edge_set, 3, 0.0, 0.0);
  RebuildEdgeLists(result);
  result.neighbour_grid->max_neighbours = 2;
  const double xs[3] = {0.0, 1.0, 2.0};
  const double angles[3] = {0.0, 90.0, 180.0};
  // Three queries with two neighbours each use 6 entries; the seventh keeps its 5. Sub-edgel
  // search with more than one neighbour per query is what gets refused here.
  std::vector<double> out_x(7, 5.0);
  std::vector<double> out_y(7, 5.0);
  std::vector<int64_t> out_label(7, 5);
  EXPECT_EQ(FindNeighbours(result, 3, xs, xs, angles, out_x.data(), out_y.data(), nullptr, out_label.data(), true,
                           false, false),
            0);
  EXPECT_EQ(out_x, (std::vector<double>{-1, -1, -1, -1, -1, -1, 5}));
  EXPECT_EQ(out_y, (std::vector<double>{-1, -1, -1, -1, -1, -1, 5}));
  EXPECT_EQ(out_label, (std::vector<int64_t>{0, 0, 0, 0, 0, 0, 5}));
  EXPECT_EQ(result.neighbour_grid->sub_edgel, 1);
  EXPECT_EQ(result.edge_set->view, static_cast<uint32_t>(kEdgelViewPixel)) << "not calibrated: pixel coordinates";
}

}  // namespace
