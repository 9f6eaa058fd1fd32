/*
 * Checks FindNeighbours on hand-made results: its status when it only checks a request, what it
 * writes when a search finds nothing, and the units it works in once a calibration is associated.
 * The tests set fields of the result and its neighbour_grid directly, and call RebuildEdgeLists
 * after adding edges and before searching. A search also leaves state behind in the grid and in
 * the edge set's view, which the later expectations read.
 */
#include "context/neighbour_search_entry.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/result/result_fixtures.h"
#include "zav_platform.h"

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
  // Mode 3 turns at exactly 180: that tolerance answers 0 without complete angles, 179 answers 7.
  // With tolerance 10 in mode 1 the state decides, so kItemSome gives 7 while kItemIncluded and
  // kItemAll give 0. Passing no angles gives 0 whatever the state.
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
    // One result serves every row, so each setting a row depends on has to be written again here.
    grid.polarity_mode = c.mode;
    grid.polarity_tolerance = c.tolerance;
    result.item_states[kItemEdgelAngles] = c.angle_state;
    // The last argument asks for the check alone. The result holds no edges and all outputs are
    // null, so the status is the whole answer.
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
  // Three sources times max_neighbours 2 make six entries. The seventh keeps its 5 and shows that
  // nothing is written past them.
  std::vector<double> out_x(7, 5.0);
  std::vector<double> out_y(7, 5.0);
  std::vector<int64_t> out_label(7, 5);
  // Finding nothing is not an error: the status stays 0, coordinates become -1 and labels become
  // 0.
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

namespace {

// A calibrated result answers in the units it reports its edgels in; sources are taken in
// the same units.
TEST(FindNeighbours, CalibratedResultSearchesInItsOutputUnits) {
  EdgeResult result(ZAV_DEFAULT_SYSTEM);
  // The calibration is associated with this id, not with the object, so both places must use the
  // same number.
  result.own_id = 4243;
  const double matrix[6] = {10, 0, 0, 0, 10, 0};
  const ZavId calibration = ZavCalibrationAllocAffine(ZAV_DEFAULT_SYSTEM, matrix);
  ASSERT_EQ(ZavCalibrationAssociate(calibration, 4243), 1);
  EdgeRecord& r = AddEdge(*result.edge_set, {{1, 2}, {3, 4}});
  // World edgels are set by hand and must agree with the matrix: scaling by 10 takes (1, 2) to
  // (10, 20) and (3, 4) to (30, 40).
  const EdgePoint world[] = {{10, 20}, {30, 40}};
  r.MakeWorldEdgels().Assign(world, 2);
  RebuildEdgeLists(result);
  struct Case {
    int64_t units;
    double x, y;
    double found_x, found_y;
  };
  // Both rows describe the same place: (31, 41) in world units is (3.1, 4.1) in pixels, and the
  // second edgel is nearest either way.
  const Case cases[] = {{kUnitsAutomatic, 31.0, 41.0, 30.0, 40.0}, {kUnitsPixel, 3.1, 4.1, 3.0, 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    result.output_units = c.units;
    double x = 0.0, y = 0.0;
    int64_t index = -1, label = -1;
    EXPECT_EQ(FindNeighbours(result, 1, &c.x, &c.y, nullptr, &x, &y, &index, &label, false, true, false), 0);
    EXPECT_EQ(std::make_tuple(x, y, index, label), std::make_tuple(c.found_x, c.found_y, int64_t{1}, int64_t{1}));
  }
  // No source points: nothing written, the grid still made ready.
  ResetNeighbourGrid(*result.neighbour_grid, false);
  // The grid was just reset, so filled cells after the call can only come from that call.
  double untouched = 5.0;
  EXPECT_EQ(
      FindNeighbours(result, 0, nullptr, nullptr, nullptr, &untouched, nullptr, nullptr, nullptr, false, true, false),
      0);
  EXPECT_EQ(untouched, 5.0);
  EXPECT_FALSE(result.neighbour_grid->pixel_cells[4].Empty());
  // The association is removed before the calibration is freed, so the id does not go on naming a
  // freed object.
  ZavCalibrationAssociate(0, 4243);
  ZavCalibrationFree(calibration);
}

}  // namespace
