/*
 * Covers the operations that include, exclude, invert, save, restore and delete edges, together
 * with the index lists, the view switch and the vertex count built on the same set. The operations
 * address edges by live position, or the whole set through kAllEdges, and positions close up after
 * a deletion while labels stay. The running included_count is checked next to the flags, since
 * both must change together.
 */
#include "result/edge_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/result/result_fixtures.h"

namespace {

struct ThreeEdges : ::testing::Test {
  void SetUp() override {
    // The three edges get labels 1 to 3 at live positions 0 to 2, and all start included.
    for (int i = 0; i < 3; ++i) AddRun(set, 3, 0.0, i);
  }
  std::vector<uint8_t> Flags() {
    std::vector<uint8_t> f;
    for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) f.push_back(GetLiveEdge(set.pool, i).included);
    return f;
  }
  EdgeSet set;
};

TEST_F(ThreeEdges, IncludeAllCountsOnlyExcludedOnes) {
  ExcludeEdges(set, 1);
  EXPECT_EQ(set.included_count, 2);
  // Just edge 1 changes here, so the count goes from 2 to 3 and not up by the size of the set.
  IncludeEdges(set, kAllEdges);
  EXPECT_EQ(set.included_count, 3);
  IncludeEdges(set, kAllEdges);
  EXPECT_EQ(set.included_count, 3);
}

TEST_F(ThreeEdges, InvertTwiceRestores) {
  ExcludeEdges(set, 0);
  InvertSelection(set, kAllEdges);
  EXPECT_EQ(Flags(), (std::vector<uint8_t>{1, 0, 0}));
  EXPECT_EQ(set.included_count, 1);
  InvertSelection(set, kAllEdges);
  EXPECT_EQ(Flags(), (std::vector<uint8_t>{0, 1, 1}));
  EXPECT_EQ(set.included_count, 2);
}

TEST_F(ThreeEdges, SaveExcludeRestore) {
  ExcludeEdges(set, 2);
  // The saved flags are 1, 1, 0. Excluding everything afterwards must not touch them, or the two
  // restores below would have nothing to bring back.
  SaveSelection(set, kAllEdges);
  ExcludeEdges(set, kAllEdges);
  EXPECT_EQ(set.included_count, 0);
  RestoreSelection(set, 1);
  EXPECT_EQ(Flags(), (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(set.included_count, 1);
  RestoreSelection(set, kAllEdges);
  EXPECT_EQ(Flags(), (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_EQ(set.included_count, 2);
}

TEST_F(ThreeEdges, DeleteIncludedListLeavesOnlyExcluded) {
  ExcludeEdges(set, 1);
  std::vector<int64_t> included;
  ListIncludedEdgeIndices(set, included);
  EXPECT_EQ(included, (std::vector<int64_t>{0, 2}));
  // Both positions are those from before the call. Once position 0 is gone, old position 2 has
  // become 1, yet the edge with label 2 must be the one that survives.
  DeleteEdges(set, included);
  EXPECT_EQ(set.included_count, 0);
  EXPECT_EQ(GetLiveEdgeCount(set), 1);
  EXPECT_EQ(GetLiveEdge(set.pool, 0).label, 2);
  // Deleting an excluded edge must not lower the count, which would otherwise fall to -1.
  DeleteEdge(set, 0);
  EXPECT_EQ(set.included_count, 0);
}

TEST_F(ThreeEdges, ListsAfterDeletionMapDeletedLabelToMinusOne) {
  DeleteEdge(set, 1);    // label 2
  ExcludeEdges(set, 1);  // label 3
  std::vector<int64_t> inc, labels, map, exc;
  BuildEdgeIndexLists(set, inc, labels, map, exc);
  EXPECT_EQ(inc, (std::vector<int64_t>{0}));
  EXPECT_EQ(labels, (std::vector<int64_t>{1}));
  EXPECT_EQ(exc, (std::vector<int64_t>{1}));
  // Indexed by label: 0 was never given and 2 is deleted, so both hold -1, while the excluded
  // label 3 still maps to its position 1.
  EXPECT_EQ(map, (std::vector<int64_t>{-1, 0, -1, 1}));
}

TEST_F(ThreeEdges, ViewSwitchUsesWorldArrayWhenPresentAndOnlyOnChange) {
  EdgeRecord& a = GetLiveEdge(set.pool, 0);
  a.MakeWorldEdgels().Assign(a.pixel_edgels.Data(), a.pixel_edgels.Count());
  SelectEdgelView(set, kEdgelViewWorld);
  EXPECT_EQ(a.current_view, a.world_edgels);
  EXPECT_NE(a.current_view, &a.pixel_edgels);
  EdgeRecord& b = GetLiveEdge(set.pool, 1);
  EXPECT_EQ(b.current_view, &b.pixel_edgels);  // no world edgels of its own
  // A record appended while the set is in world view starts on its pixel edgels, and asking for
  // the same view again does not visit it.
  EdgeRecord& c = AddRun(set, 2, 0, 9);
  c.MakeWorldEdgels();
  SelectEdgelView(set, kEdgelViewWorld);  // already world: nothing happens
  EXPECT_EQ(c.current_view, &c.pixel_edgels);
  SelectEdgelView(set, kEdgelViewPixel);
  EXPECT_EQ(a.current_view, &a.pixel_edgels);
}

TEST_F(ThreeEdges, ApproximationVerticesOpenClosedAndNone) {
  // Edge 0: open run of 5 edgels, 4 segments -> 5 vertices.
  EdgeRecord& open = AddRun(set, 5, 0, 20);
  open.approximation = std::make_unique<ChainApproximation>();
  // The count depends on the number of segments, so their contents stay at the defaults.
  open.approximation->segments.resize(4);
  // A closed square outline of 8 edgels, 4 segments -> 4 vertices.
  EdgeRecord& closed = AddEdge(set, {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}});
  closed.approximation = std::make_unique<ChainApproximation>();
  closed.approximation->segments.resize(4);
  EdgeRecord& empty = AddRun(set, 3, 0, 30);
  empty.approximation = std::make_unique<ChainApproximation>();
  EXPECT_EQ(CountEdgeApproximationVertices(set, 3), 5);
  EXPECT_EQ(CountEdgeApproximationVertices(set, 4), 4);
  EXPECT_EQ(CountEdgeApproximationVertices(set, 5), 0);
  EXPECT_EQ(CountEdgeApproximationVertices(set, 0), 0);  // no approximation at all
  // The three fixture edges have no approximation and the empty one adds nothing, so the total is
  // 5 + 4 = 9. Excluding the open run then leaves 4, since the total takes included edges only.
  EXPECT_EQ(CountEdgeApproximationVertices(set, kAllEdges), 9);
  ExcludeEdges(set, 3);
  EXPECT_EQ(CountEdgeApproximationVertices(set, kAllEdges), 4);
}

}  // namespace
