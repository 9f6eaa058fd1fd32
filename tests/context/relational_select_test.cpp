#include "context/relational_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "context/edge_select.h"
#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

// The points of a closed polygon with axis-parallel sides, one per pixel step, from the
// first corner round to the point before it again.
EdgeRecord& AddPolygon(EdgeSet& set, std::vector<EdgePoint> corners) {
  std::vector<EdgePoint> points;
  for (size_t i = 0; i < corners.size(); ++i) {
    EdgePoint p = corners[i];
    const EdgePoint& q = corners[(i + 1) % corners.size()];
    const double dx = q.x > p.x ? 1.0 : (q.x < p.x ? -1.0 : 0.0);
    const double dy = q.y > p.y ? 1.0 : (q.y < p.y ? -1.0 : 0.0);
    for (; p.x != q.x || p.y != q.y; p = {p.x + dx, p.y + dy}) points.push_back(p);
  }
  EdgeRecord& r = NewEdge(set);
  r.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
  return r;
}

// Label 1: a closed U, box 2 to 14 both ways, whose notch (x 6 to 10, y 6 to 14) opens
// downwards. Then, all included:
//  2 a closed square nested in the U's top bar   3 a run in the U's left leg
//  4 a run in the notch (inside the box only)    5 a run crossing the notch's top side
//  6 a run touching the U's top side (y = 2)     7 edgels alternating top bar / notch
//  8 a run far away                              9 an open run, far away
std::unique_ptr<EdgeResult> UAndCandidates() {
  auto result = std::make_unique<EdgeResult>(0);
  EdgeSet& set = *result->edge_set;
  AddPolygon(set, {{2, 2}, {14, 2}, {14, 14}, {10, 14}, {10, 6}, {6, 6}, {6, 14}, {2, 14}});
  AddPolygon(set, {{3, 3}, {5, 3}, {5, 5}, {3, 5}});
  AddEdge(set, {{3, 10}, {4, 10}});
  AddEdge(set, {{8, 10}, {8, 11}, {8, 12}});
  AddEdge(set, {{8, 4}, {8, 5}, {8, 6}, {8, 7}, {8, 8}, {8, 9}, {8, 10}});
  AddEdge(set, {{4, 4}, {4, 3}, {4, 2}});
  AddEdge(set, {{8, 4}, {8, 10}, {8, 4}, {8, 10}, {8, 4}});
  AddEdge(set, {{30, 30}, {31, 30}});
  AddEdge(set, {{40, 40}, {41, 40}, {42, 40}});
  RebuildEdgeLists(*result);
  return result;
}

TEST(RelationalSelection, InsideAndOutsideTheBoxAndTheChainOfOneEdge) {
  struct Case {
    int64_t operation, condition, parameter;
    std::vector<int64_t> included;
  };
  const Case cases[] = {
      // Inside the chain: the nested square, the leg run and the alternating edge (its even
      // edgels lie inside); the notch run and the crossing run stay.
      {kSelectExclude, 301, 1, {1, 4, 5, 6, 8, 9}},
      // Or equal: the boundary counts, so the touching run is inside, and the reference meets.
      {kSelectExclude, 365, 1, {4, 5, 8, 9}},
      {kSelectIncludeOnly, 301, 1, {2, 3, 7}},
      {kSelectIncludeOnly, 365, 1, {1, 2, 3, 6, 7}},
      {kSelectExclude, 303, 1, {1, 2, 3, 6, 7}},
      {kSelectExcludeOnly, 367, 1, {2, 3, 7}},
      // The box: the touching run is on its side.
      {kSelectIncludeOnly, 300, 1, {2, 3, 4, 5, 7}},
      {kSelectIncludeOnly, 364, 1, {1, 2, 3, 4, 5, 6, 7}},
      {kSelectExclude, 302, 1, {1, 2, 3, 4, 5, 6, 7}},
      {kSelectExclude, 366, 1, {2, 3, 4, 5, 7}},
      // Named by its position in the included list.
      {kSelectExclude, 301, 0x2000000, {1, 4, 5, 6, 8, 9}},
      // An open reference: chain conditions change nothing, box conditions work.
      {kSelectExclude, 301, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {kSelectIncludeOnly, 367, 9, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {kSelectExclude, 302, 0x1000000 + 9, {9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.condition << " " << c.parameter);
    const auto result = UAndCandidates();
    EXPECT_EQ(SelectRelational(*result, c.operation, c.condition, kSelectSpecificEdge, c.parameter), kSelectDone);
    EXPECT_EQ(IncludedLabels(*result), c.included);
    EXPECT_EQ(result->included_count, static_cast<int64_t>(c.included.size()));
  }
}

TEST(RelationalSelection, DeleteAndIncludeFromTheExcludedEdges) {
  const auto result = UAndCandidates();
  ASSERT_EQ(SelectRelational(*result, kSelectDelete, 301, kSelectSpecificEdge, 1), kSelectDone);
  EXPECT_EQ(LiveLabels(*result), (std::vector<int64_t>{1, 4, 5, 6, 8, 9}));
  ExcludeEdges(*result->edge_set, kAllEdges);
  SetEdgeIncluded(*result->edge_set, 0, true);
  RebuildEdgeLists(*result);
  ASSERT_EQ(SelectRelational(*result, kSelectInclude, 364, kSelectSpecificEdge, 1), kSelectDone);
  EXPECT_EQ(IncludedLabels(*result), (std::vector<int64_t>{1, 4, 5, 6}));
  EXPECT_EQ(result->span_cache.size(), 1u) << "the chain's spans are kept once";
  ASSERT_EQ(SelectRelational(*result, kSelectDelete, 366, kSelectSpecificEdge, 1), kSelectDone);
  EXPECT_EQ(LiveLabels(*result), (std::vector<int64_t>{4, 5, 8, 9})) << "the touching run and the reference go";
  EXPECT_TRUE(result->span_cache.empty()) << "a deleted reference's spans are dropped";
}

TEST(RelationalSelection, RefusedRequestsChangeNothing) {
  const auto result = UAndCandidates();
  EXPECT_EQ(SelectRelational(*result, 4, 301, kSelectSpecificEdge, 1), kSelectBadValue);
  EXPECT_EQ(SelectRelational(*result, kSelectExclude, 304, kSelectSpecificEdge, 1), kSelectBadValue);
  EXPECT_EQ(SelectRelational(*result, kSelectExclude, 301, 2, 1), kSelectBadValue);
  EXPECT_EQ(SelectRelational(*result, kSelectExclude, 301, kSelectSpecificEdge, 10), kSelectUnavailable);
  EXPECT_EQ(SelectRelational(*result, kSelectExclude, 301, kSelectSpecificEdge, 0x2000000 + 9), kSelectUnavailable);
  EXPECT_EQ(IncludedLabels(*result), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ExcludeEdges(*result->edge_set, kAllEdges);
  RebuildEdgeLists(*result);
  EXPECT_EQ(SelectRelational(*result, kSelectExclude, 301, kSelectSpecificEdge, 0x2000000), kSelectUnavailable);
}

// Two closed squares, box 0 to 10 (label 1) and 5 to 15 (label 2), and three runs: one
// inside both boxes (3), one inside the first only (4), one outside both (5).
std::unique_ptr<EdgeResult> TwoReferences() {
  auto result = std::make_unique<EdgeResult>(0);
  EdgeSet& set = *result->edge_set;
  AddPolygon(set, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  AddPolygon(set, {{5, 5}, {15, 5}, {15, 15}, {5, 15}});
  AddEdge(set, {{7, 7}, {8, 7}});
  AddEdge(set, {{2, 2}, {3, 2}});
  AddEdge(set, {{20, 20}, {21, 20}});
  RebuildEdgeLists(*result);
  return result;
}

TEST(RelationalSelection, EveryReferenceOfASubset) {
  struct Case {
    int64_t operation, condition, subset;
    std::vector<int64_t> included, live;
  };
  // Labels 1 and 2 excluded, the runs included.
  const Case from_excluded[] = {
      // Delete: the runs inside every reference's box; the or-equal form also drops the
      // references, but they are not included.
      {kSelectDelete, 300, kSelectExcludedEdges, {4, 5}, {1, 2, 4, 5}},
      {kSelectDelete, 364, kSelectExcludedEdges, {4, 5}, {1, 2, 4, 5}},
      // Exclude: the runs inside at least one box.
      {kSelectExclude, 300, kSelectExcludedEdges, {5}, {1, 2, 3, 4, 5}},
      {kSelectExclude, 301, kSelectExcludedEdges, {5}, {1, 2, 3, 4, 5}},
      // Include from the runs around the included references: nothing to include.
      {kSelectInclude, 300, kSelectIncludedEdges, {3, 4, 5}, {1, 2, 3, 4, 5}},
      // Include only over every edge: the edges inside some other edge's box; the or-equal
      // form includes the references too, and here every edge is one.
      {kSelectIncludeOnly, 300, kSelectAllEdges, {3, 4}, {1, 2, 3, 4, 5}},
      {kSelectIncludeOnly, 364, kSelectAllEdges, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      // Exclude only: outside one of the boxes is enough (4 lies outside the second).
      {kSelectExcludeOnly, 302, kSelectExcludedEdges, {3}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : from_excluded) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.condition << " " << c.subset);
    const auto result = TwoReferences();
    SetEdgeIncluded(*result->edge_set, 0, false);
    SetEdgeIncluded(*result->edge_set, 1, false);
    RebuildEdgeLists(*result);
    EXPECT_EQ(SelectRelational(*result, c.operation, c.condition, c.subset, 0), kSelectDone);
    EXPECT_EQ(IncludedLabels(*result), c.included);
    EXPECT_EQ(LiveLabels(*result), c.live);
  }
  // Include: the runs excluded, the references included.
  const auto result = TwoReferences();
  for (int64_t i = 2; i < 5; ++i) SetEdgeIncluded(*result->edge_set, i, false);
  RebuildEdgeLists(*result);
  ASSERT_EQ(SelectRelational(*result, kSelectInclude, 300, kSelectIncludedEdges, 0), kSelectDone);
  EXPECT_EQ(IncludedLabels(*result), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(RelationalSelection, OnlyOpenReferencesChangeNothing) {
  const auto result = UAndCandidates();
  for (int64_t i = 0; i < 8; ++i) SetEdgeIncluded(*result->edge_set, i, false);  // label 9 alone included
  RebuildEdgeLists(*result);
  for (int64_t operation : {kSelectIncludeOnly, kSelectExcludeOnly, kSelectDelete}) {
    ASSERT_EQ(SelectRelational(*result, operation, 301, kSelectIncludedEdges, 0), kSelectDone);
    EXPECT_EQ(IncludedLabels(*result), (std::vector<int64_t>{9}));
    EXPECT_EQ(GetLiveEdgeCount(*result->edge_set), 9);
  }
}

}  // namespace
