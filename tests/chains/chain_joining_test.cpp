#include "chains/chain_joining.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chain_builders.h"
#include "result/edge_set.h"
#include "zav_platform.h"

namespace {

using chain_test::AddChain;
using chain_test::Row;

std::vector<ChainEnd> LiveEntries(const EndPointGrid& grid) {
  std::vector<ChainEnd> live;
  for (int64_t r = 0; r < grid.Rows(); ++r)
    for (int64_t c = 0; c < grid.Columns(); ++c)
      for (const ChainEnd& e : grid.Cell(c, r))
        if (e.retired == 0) live.push_back(e);
  return live;
}

// A gap of 5 pixels along x and 2 along y: one bridge edgel per x step between the ends,
// x0 + 1 to x0 + 4, on the straight line between them.
TEST(ChainJoining, TheBridgeStepsAlongTheDominantAxis) {
  EdgeSet set;
  EdgeRecord& a = AddChain(set, {{0, 2}, {1, 2}, {2, 2}});
  EdgeRecord& b = AddChain(set, {{7, 4}, {8, 4}, {9, 4}});
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 6.0, AngleSamples{});
  int64_t added = -1;
  EXPECT_TRUE(JoinChains(grid, GetEdgePool(set), {&a, &a, 2, 0, 0.0}, {&b, &b, 0, 0, 0.0}, added, 0, AngleSamples{}));
  EXPECT_EQ(added, 4);
  ASSERT_EQ(a.pixel_edgels.Count(), 10);
  const double expected[4][2] = {{3, 2.4}, {4, 2.8}, {5, 3.2}, {6, 3.6}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.pixel_edgels[3 + i].x, expected[i][0]);
    EXPECT_DOUBLE_EQ(a.pixel_edgels[3 + i].y, expected[i][1]);
  }
  EXPECT_EQ(GetLiveEdgeCount(set), 1);
  // The grid holds the joined chain's two ends only.
  const std::vector<ChainEnd> live = LiveEntries(grid);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].chain_record, &a);
  EXPECT_EQ(live[1].chain_record, &a);
}

// The new ends take the angle image's values at their own pixels: the gap's value would
// misjudge the polarity of every later join of the chain.
TEST(ChainJoining, NewEndsTakeTheAngleAtTheirOwnPixels) {
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 16, 8, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  std::vector<uint8_t> row(16);
  for (int x = 0; x < 16; ++x) row[static_cast<size_t>(x)] = static_cast<uint8_t>(10 * x);
  ZavBufferPut2d(image, 0, 3, 16, 1, row.data());
  const AngleSamples angles = InquireAngleSamples(image);
  EdgeSet set;
  EdgeRecord& a = AddChain(set, Row(1, 5, 3));
  EdgeRecord& b = AddChain(set, Row(8, 12, 3));
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 4.0, angles);
  int64_t added = 0;
  JoinChains(grid, GetEdgePool(set), {&a, &a, 4, 0, 50.0}, {&b, &b, 0, 0, 80.0}, added, 0, angles);
  const std::vector<ChainEnd> live = LiveEntries(grid);
  ASSERT_EQ(live.size(), 2u);
  std::vector<double> values = {live[0].angle_value, live[1].angle_value};
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<double>{10.0, 120.0}));  // at x = 1 and x = 12
  ZavBufferFree(image);
}

// A chain closing on itself becomes a closed contour, whose ends the grid never holds.
TEST(ChainJoining, ASelfJoinClosesTheChainAndPutsNoEndBack) {
  EdgeSet set;
  EdgeRecord& a = AddChain(set, {{2, 2}, {3, 2}, {4, 3}, {3, 4}, {2, 3}});
  EndPointGrid grid;
  grid.Build(GetEdgePool(set), 2.0, AngleSamples{});
  ASSERT_EQ(LiveEntries(grid).size(), 0u);  // touching ends: already closed
  EdgeSet open;
  EdgeRecord& c = AddChain(open, {{2, 2}, {3, 2}, {4, 2}, {5, 3}, {4, 4}, {3, 4}, {2, 4}});
  EndPointGrid open_grid;
  open_grid.Build(GetEdgePool(open), 3.0, AngleSamples{});
  ASSERT_EQ(LiveEntries(open_grid).size(), 2u);
  int64_t added = -1;
  JoinChains(open_grid, GetEdgePool(open), {&c, &c, 6, 0, 0.0}, {&c, &c, 0, 0, 0.0}, added, 0, AngleSamples{});
  EXPECT_EQ(added, 1);  // (2, 3) between (2, 4) and (2, 2)
  EXPECT_EQ(c.pixel_edgels.Count(), 8);
  EXPECT_EQ(LiveEntries(open_grid).size(), 0u);
  EXPECT_EQ(a.pixel_edgels.Count(), 5);
}

}  // namespace
