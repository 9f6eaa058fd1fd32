/*
 * Exercises the operations that change a result's edges from outside: adding edges from arrays,
 * cutting an edge at an edgel index, and cutting edges along a mask. Most tests build a small
 * result, apply one operation, and compare a snapshot of the live edges, in live order, with a
 * table of expected edges. They also check what has to follow such a change: feature values, item
 * states, approximation flags and cached chain spans. The edge set and the result's own lists are
 * separate, so edges added straight to the set need RebuildEdgeLists before the result is used.
 */
#include "context/edge_put_crop_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "features/feature_engine.h"
#include "features/feature_slots.h"
#include "context/edge_select.h"
#include "result/edge_selection.h"
#include "result/result_state.h"
#include "tests/result/result_fixtures.h"

namespace {

// This is a snapshot of the four properties the tests compare. The defaulted equality compares
// first_x exactly, which suits coordinates that are cut or copied but never recalculated.
struct Edge {
  int64_t label;
  int64_t edgels;
  bool included;
  double first_x;
  bool operator==(const Edge&) const = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the same
// namespace as Edge; without it a failed comparison would print raw bytes.
void PrintTo(const Edge& e, std::ostream* os) {
  *os << "{" << e.label << ", " << e.edgels << ", " << e.included << ", " << e.first_x << "}";
}

// The live edges in live order.
std::vector<Edge> Edges(EdgeResult& result) {
  // The order is that of the pool, not of the labels, so expected lists must follow it. An edge
  // without edgels reports -1.0 because it has no first point to read.
  std::vector<Edge> edges;
  for (int64_t i = 0; i < GetLiveEdgeCount(*result.edge_set); ++i) {
    const EdgeRecord& e = GetLiveEdge(result.edge_set->pool, i);
    edges.push_back({e.label, e.EdgelCount(), e.included != 0, e.pixel_edgels.Empty() ? -1.0 : e.pixel_edgels[0].x});
  }
  return edges;
}

TEST(PutEdges, RunsOfEqualLabelsMakeEdgesWithTheNextLabels) {
  EdgeResult result(0);
  const double xs[4] = {1, 2, 3, 4};
  const double ys[4] = {0, 0, 0, 0};
  const int64_t labels[4] = {5, 5, 7, 5};
  // Zero and negative counts succeed and create nothing, and with a count of zero the coordinate
  // pointers may be null.
  EXPECT_EQ(PutEdges(result, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(PutEdges(result, -3, nullptr, xs, ys, nullptr, nullptr), 0);
  EXPECT_EQ(GetLiveEdgeCount(*result.edge_set), 0);
  // The caller's labels only mark where runs end. Labels 5, 5, 7, 5 make runs of 2, 1 and 1
  // points, so the final 5 starts a third edge instead of joining the first, and the new edges are
  // labelled 1, 2 and 3.
  EXPECT_EQ(PutEdges(result, 4, labels, xs, ys, nullptr, nullptr), 0);
  EXPECT_EQ(Edges(result), (std::vector<Edge>{{1, 2, true, 1}, {2, 1, true, 3}, {3, 1, true, 4}}));
  // Without a label array all the points form one edge, and its label continues from those already
  // given.
  EXPECT_EQ(PutEdges(result, 1, nullptr, xs + 3, ys, nullptr, nullptr), 0);
  EXPECT_EQ(Edges(result).back(), (Edge{4, 1, true, 4}));
  EXPECT_EQ(result.included_count, 4);
  EXPECT_EQ(GetLiveEdge(result.edge_set->pool, 0).put, static_cast<uint32_t>(kEdgePutByUser));
  EXPECT_EQ(result.feature_states[0], kFeatureComputedForAll);
}

TEST(PutEdges, FeaturesAndPerEdgelItemsFollowTheNewEdges) {
  EdgeResult result(0);
  // The feature is requested before any edge exists, so the values checked below have to be
  // computed by PutEdges itself.
  RequestFeature(result, kSlotSize);
  const double xs[5] = {0, 1, 2, 3, 4};
  const double values[5] = {10, 11, 12, 13, 14};
  PutEdges(result, 5, nullptr, xs, xs, values, values);
  EXPECT_EQ(result.item_states[kItemEdgelAngles], kItemAll);
  EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], kItemAll);
  // Feature values are indexed by edge label, so the first edge is found at entry 1.
  EXPECT_EQ(result.feature_values[kSlotSize][1], 5.0);
  PutEdges(result, 3, nullptr, xs, xs, nullptr, values);
  EXPECT_EQ(result.item_states[kItemEdgelAngles], kItemSome) << "the second edge has no angles";
  EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], kItemAll);
  EXPECT_EQ(GetLiveEdge(result.edge_set->pool, 1).attributes->slots[kAttributeSlotMagnitude],
            (std::vector<double>{10, 11, 12}));
  EXPECT_EQ(result.feature_values[kSlotSize][2], 3.0) << "features computed again for the new edge";
  EXPECT_EQ(result.feature_states[kSlotSize], kFeatureComputedForAll);
  // The approximation held for every edge; the new edge is not approximated.
  SetApproximationState(result, kItemAll);
  PutEdges(result, 2, nullptr, xs, xs, nullptr, nullptr);
  EXPECT_EQ(result.approximation_state, static_cast<uint32_t>(kItemSome));
  EXPECT_EQ(result.approximation_flags.at(3), 0);
}

// Label 1: ten edgels at x = 0 to 9 on y = 0; label 2: three edgels on y = 5. Sizes
// computed for both.
std::unique_ptr<EdgeResult> TwoEdges() {
  // Sizes are computed here so that a crop has existing values to refresh. RebuildEdgeLists comes
  // first because AddRun is given only the edge set and not the result around it.
  auto result = std::make_unique<EdgeResult>(0);
  AddRun(*result->edge_set, 10, 0.0, 0.0);
  AddRun(*result->edge_set, 3, 0.0, 5.0);
  RebuildEdgeLists(*result);
  RequestFeature(*result, kSlotSize);
  result->feature_states[0] = kFeatureComputedForAll;
  ComputeFeatures(*result);
  return result;
}

TEST(Crop, ConditionsOperationsAndTheWholeEdge) {
  struct Case {
    int64_t operation, condition, edge, index;
    std::vector<Edge> after;
  };
  const Edge untouched{1, 10, true, 0};
  const Edge second{2, 3, true, 0};
  // The edgels that meet the condition form the part that leaves and receives the operation; the
  // rest keep label 1. Conditions 5, 6, 7 and 8 compare the edgel index as above, below, at least
  // and at most. For index 3, condition 5 sends edgels 4 to 9 into label 3 and condition 8 sends 0
  // to 3. Condition 0 at index 4 splits off 0 to 3, like condition 6. The two "only" operations
  // also set the state of the second edge, and a deleted part does not appear at all.
  const Case cases[] = {
      {kSelectInclude, 5, 1, 3, {{1, 4, true, 0}, second, {3, 6, true, 4}}},
      {kSelectExclude, 8, 1, 3, {{1, 6, true, 4}, second, {3, 4, false, 0}}},
      {kSelectExclude, 7, 1, 3, {{1, 3, true, 0}, second, {3, 7, false, 3}}},
      {kSelectInclude, 6, 1, 3, {{1, 7, true, 3}, second, {3, 3, true, 0}}},
      {kSelectIncludeOnly, 6, 1, 4, {{1, 6, false, 4}, {2, 3, false, 0}, {3, 4, true, 0}}},
      {kSelectExcludeOnly, 0, 1, 4, {{1, 6, true, 4}, second, {3, 4, false, 0}}},
      {kSelectDelete, 5, 1, 3, {{1, 4, true, 0}, second}},
      {kSelectDelete, 8, 1, 8, {{1, 1, true, 9}, second}},
      // Every edgel meets: the whole edge is excluded or deleted; an include changes nothing.
      {kSelectExclude, 7, 1, 0, {{1, 10, false, 0}, second}},
      {kSelectDelete, 7, 1, 0, {second}},
      {kSelectDelete, 6, 1, 10, {second}},
      {kSelectExcludeOnly, 5, 1, -1, {{1, 10, false, 0}, second}},
      {kSelectInclude, 7, 1, 0, {untouched, second}},
      // Condition 0 never takes the whole edge; no edgel meets: nothing changes.
      {kSelectDelete, 0, 1, 10, {untouched, second}},
      {kSelectExclude, 5, 1, 9, {untouched, second}},
      {kSelectExclude, 8, 1, -1, {untouched, second}},
      // Named by included position (flag 0x2000000) or with the ignored label flag.
      {kSelectDelete, 5, 0x2000000 + 1, 0, {untouched, {2, 1, true, 0}}},
      {kSelectDelete, 6, 0x1000000 + 1, 9, {{1, 1, true, 9}, second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.operation << " " << c.condition << " " << c.edge << " " << c.index);
    // Each case needs a fresh result, since the operation changes edges, labels and inclusion.
    const auto result = TwoEdges();
    EXPECT_EQ(SplitEdgeAtEdgel(*result, c.operation, c.condition, kCropCriterion, c.edge, c.index), kSelectDone);
    EXPECT_EQ(Edges(*result), c.after);
    // Sizes are computed again for every edge whose shape changed.
    for (const Edge& e : c.after) {
      // Excluded edges are passed over, so this checks sizes only for edges that remain included.
      if (!e.included) continue;
      EXPECT_EQ(result->feature_values[kSlotSize][static_cast<size_t>(e.label)], e.edgels);
    }
  }
}

TEST(Crop, RefusedRequestsChangeNothing) {
  const auto result = TwoEdges();
  // Two kinds of refusal are told apart. An unsupported condition, operation or criterion gives
  // kSelectBadValue, while a well-formed request that names no edge gives kSelectUnavailable:
  // labels 99 and 0 do not exist, and position 2 is past the two included edges at 0 and 1.
  EXPECT_EQ(SplitEdgeAtEdgel(*result, kSelectExclude, 4, kCropCriterion, 1, 3), kSelectBadValue);
  EXPECT_EQ(SplitEdgeAtEdgel(*result, 9, 5, kCropCriterion, 1, 3), kSelectBadValue);
  EXPECT_EQ(SplitEdgeAtEdgel(*result, kSelectExclude, 5, 305, 1, 3), kSelectBadValue);
  EXPECT_EQ(SplitEdgeAtEdgel(*result, kSelectExclude, 5, kCropCriterion, 99, 3), kSelectUnavailable);
  EXPECT_EQ(SplitEdgeAtEdgel(*result, kSelectExclude, 5, kCropCriterion, 0, 3), kSelectUnavailable);
  EXPECT_EQ(SplitEdgeAtEdgel(*result, kSelectExclude, 5, kCropCriterion, 0x2000000 + 2, 3), kSelectUnavailable);
  ExcludeEdges(*result->edge_set, kAllEdges);
  RebuildEdgeLists(*result);
  // Position 0 was valid before, but with both edges excluded there is no included edge to name.
  EXPECT_EQ(SplitEdgeAtEdgel(*result, kSelectExclude, 5, kCropCriterion, 0x2000000, 3), kSelectUnavailable);
  EXPECT_EQ(Edges(*result), (std::vector<Edge>{{1, 10, false, 0}, {2, 3, false, 0}}));
}

TEST(Crop, KeptChainSpansOfAChangedEdgeAreDropped) {
  const auto result = TwoEdges();
  // The entries are keyed by edge label. Cutting edge 1 must drop only its own entry, because the
  // spans of edge 2 still describe an unchanged chain.
  result->span_cache.push_back({1, {}});
  result->span_cache.push_back({2, {}});
  SplitEdgeAtEdgel(*result, kSelectExclude, 5, kCropCriterion, 1, 3);
  ASSERT_EQ(result->span_cache.size(), 1u);
  EXPECT_EQ(result->span_cache.front().key, 2);
  SelectByCriterion(*result, kSelectDelete, 3, 1, 2, 0);
  EXPECT_TRUE(result->span_cache.empty());
}

// A 10 x 10 mask that keeps columns 3 to 6 and masks out the rest.
struct Mask : ::testing::Test {
  Mask() {
    // Rows are 16 bytes apart although only 10 columns are used, so code that took the width for
    // the row distance would read the wrong pixels.
    for (int64_t r = 0; r < 10; ++r)
      for (int64_t c = 3; c <= 6; ++c) bytes[static_cast<size_t>(r * 16 + c)] = 255;
    // The view keeps a raw pointer into bytes, so the vector must not be resized after this.
    view = {bytes.data(), 10, 10, 16};
  }
  std::vector<uint8_t> bytes = std::vector<uint8_t>(160, 0);
  MaskView view;
};

TEST_F(Mask, CutsEdgesAtTheMaskBoundaryAndKeepsLabelsOnTheLastPart) {
  // The complemented copy a result keeps masks as the caller's mask does: stored bytes
  // flipped, the same parts kept and masked out.
  std::vector<uint8_t> flipped = bytes;
  // The operand is promoted to int before it is inverted, so the cast brings it back to one byte:
  // 255 becomes 0 and 0 becomes 255. The last field of the view marks the bytes as complemented.
  for (uint8_t& b : flipped) b = static_cast<uint8_t>(~b);
  MaskView copy_view{flipped.data(), 10, 10, 16, true};
  for (const MaskView* mask : {&view, &copy_view}) {
    SCOPED_TRACE(mask->complemented ? "complemented copy" : "caller's mask");
    EdgeResult result(0);
    AddRun(*result.edge_set, 10, 0.0, 5.0);                            // label 1 crosses the boundary twice
    AddRun(*result.edge_set, 3, 3.4, 2.0);                             // label 2 lies where the mask keeps
    AddRun(*result.edge_set, 2, 7.0, 1.0);                             // label 3 lies where the mask is 0
    AddRun(*result.edge_set, 4, 20.0, 20.0);                           // label 4 lies outside the mask
    AddEdge(*result.edge_set, {{2.4, 0.0}, {2.5, 0.0}, {-0.5, 0.0}});  // label 5: rounded 2, 3 and -1
    RebuildEdgeLists(result);
    result.feature_states[0] = kFeatureComputedForAll;
    // The loop stops at the five original labels, so parts labelled 6 to 8 that are created on the
    // way are not masked a second time.
    for (int64_t label = 1; label <= 5; ++label) EXPECT_TRUE(ApplyMaskToEdge(result, *mask, 2, 1, label));
    // Label 1 is cut at x = 3 and x = 7; the two earlier parts become 6 and 7, and the last part
    // keeps label 1. In label 5 the halves round away from zero: 2.5 goes to column 3, which is
    // kept, and -0.5 to column -1, outside the mask. Only 2.4, at column 2, is split off, as label
    // 8.
    EXPECT_EQ(Edges(result), (std::vector<Edge>{
                                 {1, 3, false, 7},  // x 7 to 9, masked out
                                 {2, 3, true, 3.4},
                                 {3, 2, false, 7},
                                 {4, 4, true, 20},
                                 {5, 2, true, 2.5},  // -1 lies outside the mask: kept
                                 {6, 3, false, 0},   // x 0 to 2
                                 {7, 4, true, 3},    // x 3 to 6
                                 {8, 1, false, 2.4},
                             }));
  }
}

// Each item's state comes from its own slot alone: an edge holding values in one slot says
// nothing of the other, and an empty holder or an empty slot counts as no values.
TEST(LiveAttributeStates, EachItemCountsTheEdgesHoldingValuesInItsOwnSlot) {
  // kNone leaves the edge without an attribute holder, while kHolderOnly creates one but fills
  // neither tested slot, so the two take different paths to the same answer.
  enum Holds { kNone, kHolderOnly, kAngles, kMagnitudes, kBoth };
  // With no edges at all the expected state is none, not all, although every edge would trivially
  // hold values.
  const struct {
    std::vector<Holds> edges;
    int32_t angles;
    int32_t magnitudes;
  } cases[] = {
      {{}, kItemNone, kItemNone},
      {{kNone, kHolderOnly, kNone}, kItemNone, kItemNone},
      {{kAngles, kAngles, kAngles}, kItemAll, kItemNone},
      {{kMagnitudes, kMagnitudes}, kItemNone, kItemAll},
      {{kBoth, kAngles, kNone}, kItemSome, kItemSome},
      {{kBoth, kMagnitudes, kBoth}, kItemSome, kItemAll},
      {{kNone, kBoth}, kItemSome, kItemSome},
      {{kBoth, kBoth, kBoth, kBoth}, kItemAll, kItemAll},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    EdgeResult result(0);
    for (const Holds holds : cases[c].edges) {
      EdgeRecord& edge = AddRun(*result.edge_set, 3, 0, 0);
      if (holds == kNone) continue;
      EdgeAttributes& attributes = edge.EnsureAttributes();
      if (holds == kAngles || holds == kBoth) attributes.slots[kAttributeSlotAngle] = {1, 2, 3};
      if (holds == kMagnitudes || holds == kBoth) attributes.slots[kAttributeSlotMagnitude] = {4, 5, 6};
      attributes.slots[kAttributeSlotSpare] = {7};  // never read for either item
    }
    // The fill replaces whatever construction left behind, so the states compared below have to be
    // written by the call that follows.
    result.item_states.fill(-1);
    SetLiveAttributeStates(result);
    EXPECT_EQ(result.item_states[kItemEdgelAngles], cases[c].angles) << "case " << c;
    EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], cases[c].magnitudes) << "case " << c;
  }
}

}  // namespace
