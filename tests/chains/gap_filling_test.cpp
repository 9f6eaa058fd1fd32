#include "chains/gap_filling.h"

#include <gtest/gtest.h>

#include <vector>

#include "result/edge_selection.h"

namespace {

void AddRun(EdgeSet& set, int n, double y) {
  EdgeRecord& r = NewEdge(set);
  for (int i = 0; i < n; ++i) r.pixel_edgels.Append({double(i), y});
}

TEST(GapFilling, DistanceZeroJoinsNothingButRecomputesTheNextLabel) {
  EdgeSet set;
  AddRun(set, 5, 1);
  AddRun(set, 5, 3);
  AddRun(set, 5, 5);
  DeleteEdge(set, 2);  // label 3 gone
  set.included_count = 2;
  EXPECT_EQ(set.next_label, 4);
  std::vector<uint8_t> flags{9};
  EXPECT_FALSE(FillGaps(set, 0, 0.0, 360.0, -1.0, 0, 0, &flags, 0));
  EXPECT_EQ(set.next_label, 3);
  EXPECT_EQ(set.included_count, 2);
  EXPECT_EQ(GetLiveEdgeCount(set), 2);
  EXPECT_EQ(flags, std::vector<uint8_t>{9});  // no search, flags untouched
}

TEST(GapFilling, EmptySetOrNoIncludedEdgesOnlyRenumbers) {
  EdgeSet empty;
  empty.next_label = 7;
  EXPECT_FALSE(FillGaps(empty, 0, 3.0, 360.0, -1.0, 0, 0, nullptr, 0));
  EXPECT_EQ(empty.next_label, 1);

  EdgeSet excluded;
  AddRun(excluded, 4, 1);
  ExcludeEdges(excluded, kAllEdges);
  EXPECT_FALSE(FillGaps(excluded, 0, -1.0, 360.0, -1.0, 0, 0, nullptr, 0));
  EXPECT_EQ(excluded.next_label, 2);
  EXPECT_EQ(GetLiveEdgeCount(excluded), 1);
}

}  // namespace
