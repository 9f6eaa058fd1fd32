#include "chains/end_point_grid.h"

#include <gtest/gtest.h>

#include <vector>

#include "chain_builders.h"

#include "result/edge_set.h"
#include "zav_platform.h"

namespace {

using chain_test::AddChain;
using chain_test::Row;

// Entries of every cell in visiting order, as (record, edgel index, retired).
struct Entry {
  const EdgeRecord* record;
  int64_t index;
  int retired;
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> AllEntries(const EndPointGrid& grid) {
  std::vector<Entry> all;
  for (int64_t r = 0; r < grid.Rows(); ++r)
    for (int64_t c = 0; c < grid.Columns(); ++c)
      for (const ChainEnd& e : grid.Cell(c, r)) all.push_back({e.chain_record, e.edgel_index, e.retired});
  return all;
}

TEST(EndPointGrid, CellsOfAboutFourPerEndButNeverBelowTheRadius) {
  EdgeSet set;
  EdgeRecord& a = AddChain(set, Row(2, 6, 5));
  EdgeRecord& b = AddChain(set, Row(9, 13, 5));
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 3.5, AngleSamples{});
  // Ends x 2..13 on row 5: s = sqrt(4 * 4) = 4, cells ceil(11 / 4) = 3 wide but at least
  // ceil(3.5) = 4; rows 0 / 4 + 3, columns ceil(11 / 4) + 3.
  EXPECT_EQ(grid.SquaredRadius(), 12.25);
  EXPECT_EQ(grid.CellWidth(), 4);
  EXPECT_EQ(grid.CellHeight(), 4);
  EXPECT_EQ(grid.Rows(), 3);
  EXPECT_EQ(grid.Columns(), 6);
  // Cells: x 2..5 in column 1, 6..9 in column 2, 10..13 in column 3; all in row 1.
  EXPECT_EQ(grid.Cell(1, 1).size(), 1u);
  EXPECT_EQ(grid.Cell(2, 1).size(), 2u);  // a's end (6) and b's start (9)
  EXPECT_EQ(grid.Cell(3, 1).size(), 1u);
  EXPECT_EQ(AllEntries(grid), (std::vector<Entry>{{&a, 0, 0}, {&a, 4, 0}, {&b, 0, 0}, {&b, 4, 0}}));
}

TEST(EndPointGrid, EndsInOnePointGiveThreeByThreeCells) {
  EdgeSet set;
  AddChain(set, {{4, 4}});  // one edgel: two entries, both at index 0
  AddChain(set, {{4, 4}});
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 2.2, AngleSamples{});
  EXPECT_EQ(grid.CellWidth(), 3);
  EXPECT_EQ(grid.Rows(), 3);
  EXPECT_EQ(grid.Columns(), 3);
  ASSERT_EQ(grid.Cell(1, 1).size(), 4u);
  EXPECT_EQ(grid.Cell(1, 1)[0].edgel_index, 0);
  EXPECT_EQ(grid.Cell(1, 1)[1].edgel_index, 0);
}

TEST(EndPointGrid, ClosedAndExcludedChainsHoldNoEntry) {
  EdgeSet set;
  AddChain(set, {{2, 2}, {3, 2}, {3, 3}, {2, 3}});  // closed: last touches first, 4 edgels
  EdgeRecord& open = AddChain(set, Row(6, 9, 2));
  EdgeRecord& excluded = AddChain(set, Row(6, 9, 6));
  excluded.included = 0;
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 2.0, AngleSamples{});
  EXPECT_EQ(AllEntries(grid), (std::vector<Entry>{{&open, 0, 0}, {&open, 3, 0}}));
}

TEST(EndPointGrid, RetiringMarksTheFirstLiveMatchOnly) {
  EdgeSet set;
  EdgeRecord& a = AddChain(set, {{4, 4}});
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 2.0, AngleSamples{});
  grid.Retire({&a, &a, 0, 0, 0.0});
  EXPECT_EQ(AllEntries(grid), (std::vector<Entry>{{&a, 0, 1}, {&a, 0, 0}}));
  grid.Retire({&a, &a, 0, 0, 0.0});
  grid.Retire({&a, &a, 0, 0, 0.0});  // nothing left to retire: no change
  EXPECT_EQ(AllEntries(grid), (std::vector<Entry>{{&a, 0, 1}, {&a, 0, 1}}));
}

// Angle values are sampled at the end's pixel of 8-bit and float images, 0.0 outside;
// an image of any other type leaves the grid empty.
TEST(EndPointGrid, AngleValuesFromTheAngleImage) {
  for (const int64_t type : {ZAV_8U, ZAV_32F, ZAV_16U}) {
    SCOPED_TRACE(type);
    const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 8, 8, type, ZAV_ATTR_PROC, nullptr);
    if (type == ZAV_8U) {
      const uint8_t v = 77;
      ZavBufferPut2d(image, 3, 2, 1, 1, &v);
    } else if (type == ZAV_32F) {
      const float v = 77.5f;
      ZavBufferPut2d(image, 3, 2, 1, 1, &v);
    }
    EdgeSet set;
    AddChain(set, {{3.3, 1.8}, {5, 2}, {9.4, 2}});  // start in pixel (3, 2), end outside the image
    EndPointGrid grid;
    grid.Build(GetEdgePool(set), 2.0, InquireAngleSamples(image));
    std::vector<double> values;
    for (int64_t r = 0; r < grid.Rows(); ++r)
      for (int64_t c = 0; c < grid.Columns(); ++c)
        for (const ChainEnd& e : grid.Cell(c, r)) values.push_back(e.angle_value);
    if (type == ZAV_16U) {
      EXPECT_TRUE(values.empty());
    } else {
      EXPECT_EQ(values, (std::vector<double>{type == ZAV_8U ? 77.0 : 77.5, 0.0}));
    }
    ZavBufferFree(image);
  }
}

}  // namespace
