/*
 * Drives the two edge selection calls, by criterion and by position, over small hand-built edge
 * results. A test builds a result, requests an operation and compares the labels of the included
 * edges, and mostly of the live ones too, where live also covers excluded edges that were not
 * deleted. Selection alters the result in place, so the table tests that change edges build a new
 * result per row, while refused requests share one result that must stay as it was. The position
 * tests chain calls on one result, so an expectation there depends on the calls before it.
 */
#include "context/edge_select.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "context/edge_put_crop_mask.h"
#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

// The three codes are criteria as passed to SelectByCriterion. kSizeSlot belongs to another
// numbering, the index into the per-feature arrays of the result, so the two must not be mixed.
constexpr int64_t kLabelCode = 1;
constexpr int64_t kSizeCode = 3072;
constexpr int64_t kLengthCode = 8192;
constexpr int kSizeSlot = 1;

// Four edges, labels 1 to 4, whose sizes (edgel counts) are 3, 8, 5 and 10; label 4 is
// excluded. Sizes and labels are computed for every edge.
std::unique_ptr<EdgeResult> FourEdges() {
  auto result = std::make_unique<EdgeResult>(0);
  const int sizes[4] = {3, 8, 5, 10};
  // Labels follow the order of adding, so index i receives label i + 1.
  for (int i = 0; i < 4; ++i) AddRun(*result->edge_set, sizes[i], 0.0, 4.0 * i);
  // The argument is a position, not a label: 3 addresses the edge with label 4.
  SetEdgeIncluded(*result->edge_set, 3, false);
  // Feature columns are indexed by label. Entry 0 is a filler, which is why four edges need five
  // entries here and in the flags.
  result->feature_values[kSizeSlot] = {0, 3, 8, 5, 10};
  result->computed_flags[kSizeSlot] = {0, 2, 2, 2, 2};
  result->feature_states[kSizeSlot] = kFeatureComputedForAll;
  result->feature_states[0] = kFeatureComputedForAll;
  // Has to come last, since the label lists are derived from the edges and their included flags.
  RebuildEdgeLists(*result);
  return result;
}

struct Selection : ::testing::Test {
  // Must be declared before the reference below, because members are initialised in declaration
  // order and the reference binds to the object held here.
  std::unique_ptr<EdgeResult> owned = FourEdges();
  EdgeResult& result = *owned;
};

TEST_F(Selection, FeatureConditionsOnEveryOperation) {
  struct Case {
    int64_t operation, criterion, condition;
    double first, second;
    std::vector<int64_t> included, live;
  };
  const std::vector<int64_t> all{1, 2, 3, 4};
  // As the rows show, conditions 1 and 2 mean inside and outside the inclusive range from first to
  // second, and 3 to 8 mean equal, not equal, greater, less, greater or equal, less or equal. With
  // sizes 3, 8, 5 and 10, include-only under condition 7 and limit 5 gives labels 2, 3 and 4. The
  // only forms judge excluded edges as well, so label 4 can join while label 1 leaves.
  const Case cases[] = {
      {kSelectInclude, kSizeCode, 5, 5, 0, {1, 2, 3, 4}, all},  // the excluded 10 > 5 joins
      {kSelectInclude, kSizeCode, 6, 5, 0, {1, 2, 3}, all},
      {kSelectExclude, kSizeCode, 1, 4, 8, {1}, all},  // 8 and 5 lie within [4, 8]
      {kSelectExclude, kSizeCode, 2, 4, 8, {2, 3}, all},
      {kSelectDelete, kSizeCode, 3, 5, 0, {1, 2}, {1, 2, 4}},
      {kSelectDelete, kSizeCode, 4, 5, 0, {3}, {3, 4}},  // the excluded 10 is no candidate
      {kSelectIncludeOnly, kSizeCode, 5, 5, 0, {2, 4}, all},
      {kSelectIncludeOnly, kSizeCode, 6, 5, 0, {1}, all},
      {kSelectIncludeOnly, kSizeCode, 7, 5, 0, {2, 3, 4}, all},
      {kSelectIncludeOnly, kSizeCode, 8, 5, 0, {1, 3}, all},
      {kSelectIncludeOnly, kSizeCode, 1, 3, 5, {1, 3}, all},
      {kSelectIncludeOnly, kSizeCode, 2, 3, 5, {2, 4}, all},
      {kSelectIncludeOnly, kSizeCode, 3, 8, 0, {2}, all},
      {kSelectIncludeOnly, kSizeCode, 4, 8, 0, {1, 3, 4}, all},
      {kSelectExcludeOnly, kSizeCode, 5, 5, 0, {1, 3}, all},
      {kSelectExcludeOnly, kSizeCode, 3, 10, 0, {1, 2, 3}, all},
      {kSelectIncludeOnly, kLabelCode, 3, 2, 0, {2}, all},
      {kSelectExclude, kLabelCode, 7, 2, 0, {1}, all},
      {kSelectDelete, kLabelCode, 8, 2, 0, {3}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.criterion << " " << c.condition << " " << c.first);
    // Rows delete and regroup edges, so a shared result would make a row depend on its
    // predecessors.
    const auto fresh = FourEdges();
    EdgeResult& r = *fresh;
    // The call takes the condition before the criterion, the reverse of the table's columns. Both
    // fields are int64_t, so the compiler would not notice a swap.
    EXPECT_EQ(SelectByCriterion(r, c.operation, c.condition, c.criterion, c.first, c.second), kSelectDone);
    EXPECT_EQ(IncludedLabels(r), c.included);
    EXPECT_EQ(LiveLabels(r), c.live);
    EXPECT_EQ(r.included_count, static_cast<int64_t>(c.included.size()));
    EXPECT_EQ(r.included_labels.size(), c.included.size()) << "lists rebuilt";
  }
}

TEST_F(Selection, SubsetCriteria) {
  struct Case {
    int64_t operation, subset;
    std::vector<int64_t> included, live;
  };
  const std::vector<int64_t> all{1, 2, 3, 4};
  // A subset criterion can delete excluded edges, unlike a feature condition: deleting all edges
  // leaves nothing live, and deleting the excluded ones removes label 4.
  const Case cases[] = {
      {kSelectInclude, kSelectAllEdges, all, all},
      {kSelectIncludeOnly, kSelectAllEdges, all, all},
      {kSelectExclude, kSelectAllEdges, {}, all},
      {kSelectExcludeOnly, kSelectAllEdges, {}, all},
      {kSelectDelete, kSelectAllEdges, {}, {}},
      {kSelectInclude, kSelectIncludedEdges, {1, 2, 3}, all},  // changes nothing
      {kSelectIncludeOnly, kSelectIncludedEdges, {1, 2, 3}, all},
      {kSelectExclude, kSelectIncludedEdges, {}, all},
      {kSelectDelete, kSelectIncludedEdges, {}, {4}},
      {kSelectExcludeOnly, kSelectIncludedEdges, {4}, all},  // inverts
      {kSelectInclude, kSelectExcludedEdges, all, all},
      {kSelectDelete, kSelectExcludedEdges, {1, 2, 3}, {1, 2, 3}},
      {kSelectIncludeOnly, kSelectExcludedEdges, {4}, all},
      {kSelectExclude, kSelectExcludedEdges, {1, 2, 3}, all},  // changes nothing
      {kSelectExcludeOnly, kSelectExcludedEdges, {1, 2, 3}, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.subset);
    const auto fresh = FourEdges();
    // Condition 0 marks the criterion as a subset, and the limits play no part.
    EXPECT_EQ(SelectByCriterion(*fresh, c.operation, 0, c.subset, 0, 0), kSelectDone);
    EXPECT_EQ(IncludedLabels(*fresh), c.included);
    EXPECT_EQ(LiveLabels(*fresh), c.live);
  }
}

TEST_F(Selection, DeletingEveryEdgeKeepsTheLabelsGrowing) {
  ASSERT_EQ(SelectByCriterion(result, kSelectDelete, 0, kSelectAllEdges, 0, 0), kSelectDone);
  EXPECT_EQ(GetLiveEdgeCount(*result.edge_set), 0);
  const double xy[2] = {1.0, 2.0};
  PutEdges(result, 2, nullptr, xy, xy, nullptr, nullptr);
  // Numbering does not restart when the set becomes empty. Labels 1 to 4 are used up, so the new
  // edge gets 5 and an old label cannot come to mean a different edge.
  EXPECT_EQ(LiveLabels(result), (std::vector<int64_t>{5}));
}

TEST_F(Selection, RefusedRequestsChangeNothing) {
  struct Case {
    int64_t operation, criterion, condition;
    double first, second;
    int status;
  };
  const Case cases[] = {
      {4, kSizeCode, 5, 1, 0, kSelectBadValue},
      {0, kSizeCode, 5, 1, 0, kSelectBadValue},
      {kSelectInclude, kSizeCode, 9, 1, 0, kSelectBadValue},
      {kSelectInclude, kSizeCode, -1, 1, 0, kSelectBadValue},
      {kSelectExclude, kSizeCode, 1, 8, 4, kSelectBadValue},       // second below first
      {kSelectExclude, kSizeCode, 0, 0, 0, kSelectBadValue},       // condition 0 needs a subset
      {kSelectExclude, 12345, 5, 1, 0, kSelectUnavailable},        // no such feature
      {kSelectExclude, kLengthCode, 5, 1, 0, kSelectUnavailable},  // not computed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.criterion << " " << c.condition);
    // Read again for every row, so an unchanged counter afterwards shows that this very request
    // left no trace.
    const uint64_t changes = result.change_counter;
    EXPECT_EQ(SelectByCriterion(result, c.operation, c.condition, c.criterion, c.first, c.second), c.status);
    EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(GetLiveEdgeCount(*result.edge_set), 4);
    EXPECT_EQ(result.change_counter, changes);
  }
  // Include over an empty excluded subset changes nothing either.
  ASSERT_EQ(SelectByCriterion(result, kSelectInclude, 0, kSelectExcludedEdges, 0, 0), kSelectDone);
  // Read after the call that brought label 4 in. All four sizes exceed 0, so only the lack of
  // excluded edges can keep the counter still.
  const uint64_t changes = result.change_counter;
  EXPECT_EQ(SelectByCriterion(result, kSelectInclude, 5, kSizeCode, 0, 0), kSelectDone);
  EXPECT_EQ(result.change_counter, changes);
}

TEST_F(Selection, EqualLabelMarksOneEdgeOnly) {
  GetLiveEdge(result.edge_set->pool, 2).label = 2;  // two edges carry label 2
  ASSERT_EQ(SelectByCriterion(result, kSelectExclude, 3, kLabelCode, 2, 0), kSelectDone);
  int64_t excluded_twos = 0;
  // The fourth edge is left out of the scan because it was excluded from the start.
  for (int64_t i = 0; i < 3; ++i) {
    const EdgeRecord& edge = GetLiveEdge(result.edge_set->pool, i);
    if (edge.label == 2 && edge.included == 0) ++excluded_twos;
  }
  EXPECT_EQ(excluded_twos, 1);
}

// Three horizontal runs of five edgels at x = 0 to 4: label 1 on y = 0, label 2 on y = 3,
// label 3 on y = 10. Search distance 2.
struct Position : ::testing::Test {
  void SetUp() override {
    for (double y : {0.0, 3.0, 10.0}) AddRun(*result.edge_set, 5, 0.0, y);
    RebuildEdgeLists(result);
  }
  // The column holds, per label, the zero-based index of the nearest edgel within its edge, stored
  // as a double.
  double Closest(int64_t label) { return result.feature_values[kNearestEdgelSlot][static_cast<size_t>(label)]; }
  EdgeResult result{0};
};

TEST_F(Position, ClosestAndNearEdges) {
  // (2, 1): edgel (2, 0) at squared distance 1 is closer than (2, 3) at 4.
  ASSERT_EQ(SelectByPosition(result, kSelectIncludeOnly, kSelectClosest, 2.0, 1.0), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{1}));
  EXPECT_EQ(Closest(1), 2.0);
  EXPECT_EQ(result.feature_states[kNearestEdgelSlot], kFeatureComputedForIncluded);
  // A valid request leaves the edge set in the world view.
  EXPECT_EQ(result.edge_set->view, static_cast<uint32_t>(kEdgelViewWorld));
  // (2, 1.5) is 1.5 from both runs: the later edge wins the tie.
  ASSERT_EQ(SelectByPosition(result, kSelectIncludeOnly, kSelectClosest, 2.0, 1.5), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{2}));
  // (2.5, 0) is 0.5 from edgels 2 and 3 of label 1: the later edgel is kept.
  ASSERT_EQ(SelectByPosition(result, kSelectInclude, kSelectClosest, 2.5, 0.0), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Closest(1), 3.0);
  // Every edge within 2 of (2, 1.5): labels 1 and 2.
  ASSERT_EQ(SelectByPosition(result, kSelectIncludeOnly, kSelectNear, 2.0, 1.5), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{1, 2}));
  // To (4, 0) the squared distance is 0.81 + 1 = 1.81, below the limit of 4. To (4, 3) it is 0.81
  // + 4 = 4.81.
  ASSERT_EQ(SelectByPosition(result, kSelectExclude, kSelectNear, 4.9, 1.0), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{2})) << "(4, 0) lies within 2, (4, 3) does not";
  // No edge near the point: the only forms still reset the selection.
  ASSERT_EQ(SelectByPosition(result, kSelectExcludeOnly, kSelectClosest, 50.0, 50.0), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(Position, DeletesAndAnUnlimitedDistance) {
  ASSERT_EQ(SelectByPosition(result, kSelectDelete, kSelectClosest, 2.0, 1.0), kSelectDone);
  EXPECT_EQ(LiveLabels(result), (std::vector<int64_t>{2, 3}));
  ASSERT_EQ(SelectByPosition(result, kSelectDelete, kSelectNear, 2.0, 1.5), kSelectDone);
  EXPECT_EQ(LiveLabels(result), (std::vector<int64_t>{3}));
  AddRun(*result.edge_set, 2, 100.0, 100.0);
  RebuildEdgeLists(result);
  // The square of 1e200 overflows to infinity, while the squared distance from the far point is
  // about 2e200 and still finite. The limit therefore has to admit every edge.
  result.search_distance = 1e200;
  ASSERT_EQ(SelectByPosition(result, kSelectIncludeOnly, kSelectNear, 1e100, -1e100), kSelectDone);
  EXPECT_EQ(IncludedLabels(result), (std::vector<int64_t>{3, 4}));
  ASSERT_EQ(SelectByPosition(result, kSelectDelete, kSelectNear, 0.0, 0.0), kSelectDone);
  EXPECT_EQ(GetLiveEdgeCount(*result.edge_set), 0);
}

TEST_F(Position, BadOperationOrConditionChangesNothing) {
  EXPECT_EQ(SelectByPosition(result, 4, kSelectClosest, 2.0, 1.0), kSelectBadValue);
  EXPECT_EQ(SelectByPosition(result, kSelectDelete, 65, 2.0, 1.0), kSelectBadValue);
  EXPECT_EQ(LiveLabels(result), (std::vector<int64_t>{1, 2, 3}));
  // The view is still the pixel one, so a bad argument is refused before the switch to world
  // coordinates.
  EXPECT_EQ(result.edge_set->view, static_cast<uint32_t>(kEdgelViewPixel));
}

}  // namespace
