/*
 * Checks how a result's states follow from which edges are included and which of them hold values.
 * Each test plants states, flags or attribute slots by hand, may change the selection, and
 * compares what the update or query functions make of them. Flags are indexed by label while edges
 * are reached by position, so the tests call RebuildEdgeLists after a selection change, a new edge
 * or a deletion, before evaluating again.
 */
#include "result/result_state.h"

#include <gtest/gtest.h>

#include "result/edge_selection.h"
#include "tests/result/result_fixtures.h"

namespace {

// Passed where an edge position would go, these three values ask about a group of edges instead.
constexpr int64_t kSubset = 0x400000;
constexpr int64_t kExcluded = 0x800000;
constexpr int64_t kAll = 0x200000;

// Four edges, labels 1 to 4; label 4 excluded.
struct States : ::testing::Test {
  void SetUp() override {
    for (int i = 0; i < 4; ++i) AddRun(*result.edge_set, 3, 0, i);
    SetEdgeIncluded(*result.edge_set, 3, false);
    RebuildEdgeLists(result);
  }
  // Labels start at 1, so a filler goes in front: {2, 2, 2, 0} becomes {0, 2, 2, 2, 0} and entry 4
  // belongs to label 4. A 2 marks a value as present.
  void Flags(int slot, std::vector<uint32_t> by_label) {
    by_label.insert(by_label.begin(), 0);
    result.computed_flags[static_cast<size_t>(slot)] = by_label;
  }
  void Select(bool all) {
    all ? IncludeEdges(*result.edge_set, kAllEdges) : ExcludeEdges(*result.edge_set, kAllEdges);
    RebuildEdgeLists(result);
  }
  EdgeResult result{0};
};

// Feature 1 lacks a value just for excluded label 4, so it counts as computed; feature 2 lacks one
// for included label 2 and stays requested.
TEST_F(States, RequestedFeatureBecomesComputedForIncludedOrAll) {
  result.feature_states[1] = kFeatureRequested;
  Flags(1, {2, 2, 2, 0});
  result.feature_states[2] = kFeatureRequested;
  Flags(2, {2, 0, 2, 2});
  UpdateResultStatus(result, false);
  EXPECT_EQ(result.feature_states[1], kFeatureComputedForIncluded);
  EXPECT_EQ(result.feature_states[2], kFeatureRequested);
  result.feature_states[3] = kFeatureRequested;
  Flags(3, {2, 2, 2, 2});
  Select(true);
  UpdateResultStatus(result, false);
  EXPECT_EQ(result.feature_states[3], kFeatureComputedForAll);
  EXPECT_EQ(result.feature_states[1], kFeatureComputedForIncluded);  // only state 1 is looked at
}

// With nothing included, a feature computed for the included edges drops back to requested, but
// one computed for all edges keeps its state. The approximation and item states go the other way
// and end at kItemIncluded.
TEST_F(States, ReEvaluationWithNoIncludedEdges) {
  result.feature_states[1] = kFeatureComputedForIncluded;
  result.feature_states[2] = kFeatureComputedForAll;
  result.item_states[kItemEdgelMagnitudes] = kItemSome;
  SetApproximationState(result, kItemSome);
  Select(false);
  UpdateResultStatus(result, true);
  EXPECT_EQ(result.feature_states[1], kFeatureRequested);
  EXPECT_EQ(result.feature_states[2], kFeatureComputedForAll);
  EXPECT_EQ(result.approximation_state, static_cast<uint32_t>(kItemIncluded));
  MarkAttributeSlotComplete(result, kItemEdgelMagnitudes, kAttributeSlotMagnitude);
  EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], kItemIncluded);
}

// Passing true also examines features that are not in the requested state, so flags alone raise
// feature 2. Feature 1 has all four flags but reaches the "all" state only once label 4 is
// included too.
TEST_F(States, ReEvaluationRaisesFeaturesThatHoldEveryValue) {
  result.feature_states[1] = kFeatureComputedForIncluded;
  Flags(1, {2, 2, 2, 2});
  result.feature_states[2] = kFeatureNotRequested;
  Flags(2, {2, 2, 2, 0});
  result.feature_states[3] = kFeatureNotRequested;  // no flags at all: untouched
  UpdateResultStatus(result, true);
  EXPECT_EQ(result.feature_states[1], kFeatureComputedForIncluded);
  EXPECT_EQ(result.feature_states[2], kFeatureComputedForIncluded);
  EXPECT_EQ(result.feature_states[3], kFeatureNotRequested);
  Select(true);
  UpdateResultStatus(result, true);
  EXPECT_EQ(result.feature_states[1], kFeatureComputedForAll);
  EXPECT_EQ(result.feature_states[2], kFeatureRequested);
}

// Setting a state rewrites the flags from the selection: included labels get 2, the others 0, with
// one entry for each number below the next label.
TEST_F(States, ApproximationStateFollowsIncludedFlags) {
  SetApproximationState(result, kItemIncluded);
  EXPECT_EQ(result.approximation_flags, (std::vector<int32_t>{0, 2, 2, 2, 0}));
  RefreshApproximationState(result);
  EXPECT_EQ(result.approximation_state, static_cast<uint32_t>(kItemIncluded));
  Select(true);  // label 4 has no approximation
  RefreshApproximationState(result);
  EXPECT_EQ(result.approximation_state, static_cast<uint32_t>(kItemSome));
  ExcludeEdges(*result.edge_set, 0);
  ExcludeEdges(*result.edge_set, 1);
  ExcludeEdges(*result.edge_set, 2);
  RebuildEdgeLists(result);
  RefreshApproximationState(result);  // only label 4 included, not approximated
  EXPECT_EQ(result.approximation_state, static_cast<uint32_t>(kItemNone));
  // Even with kItemAll, setting marks only included label 4 and clears the old marks of labels 1
  // to 3.
  SetApproximationState(result, kItemAll);
  EXPECT_EQ(result.approximation_flags, (std::vector<int32_t>{0, 0, 0, 0, 2}));
  RefreshApproximationState(result);  // state 3 is re-spread over every label
  EXPECT_EQ(result.approximation_flags, (std::vector<int32_t>{2, 2, 2, 2, 2}));
  NewEdge(*result.edge_set);
  RebuildEdgeLists(result);
  RefreshApproximationState(result);  // flags follow the next label
  EXPECT_EQ(result.approximation_flags.size(), 6u);
}

// A refresh moves the state between kItemSome and kItemIncluded as the slots demand, but keeps
// kItemAll although no edge here was given magnitudes.
TEST_F(States, AttributeSlotStates) {
  result.item_states[kItemEdgelAngles] = kItemSome;
  for (int64_t p : result.included_positions) {
    GetLiveEdge(result.edge_set->pool, p).EnsureAttributes().slots[2] = {1, 2, 3};
  }
  RefreshAttributeSlotStates(result);
  EXPECT_EQ(result.item_states[kItemEdgelAngles], kItemIncluded);
  Select(true);  // label 4 has no angles
  RefreshAttributeSlotStates(result);
  EXPECT_EQ(result.item_states[kItemEdgelAngles], kItemSome);
  result.item_states[kItemEdgelMagnitudes] = kItemAll;
  RefreshAttributeSlotStates(result);
  EXPECT_EQ(result.item_states[kItemEdgelMagnitudes], kItemAll);
  MarkAttributeSlotComplete(result, kItemEdgelAngles, kAttributeSlotAngle);
  EXPECT_EQ(result.item_states[kItemEdgelAngles], kItemSome);
}

// State 2 satisfies kSubset without regard to label 3's missing flag, while kAll needs state 3. A
// single edge at state 2 is decided by its own flag.
TEST_F(States, CheckResultAvailableByIndex) {
  Flags(1, {2, 2, 0, 2});
  const auto* flags = &result.computed_flags[1];
  EXPECT_EQ(CheckResultAvailable(result, kSubset, false, 2, flags), kAvailable);
  EXPECT_EQ(CheckResultAvailable(result, kSubset, false, 1, flags), kNotComputed);
  EXPECT_EQ(CheckResultAvailable(result, kAll, false, 2, flags), kNotComputed);
  EXPECT_EQ(CheckResultAvailable(result, kAll, false, 3, flags), kAvailable);
  EXPECT_EQ(CheckResultAvailable(result, kExcluded, false, 2, flags), kAvailable);  // label 4 has its flag
  EXPECT_EQ(CheckResultAvailable(result, kExcluded, false, 2, static_cast<const std::vector<uint32_t>*>(nullptr)),
            kNotComputed);
  EXPECT_EQ(CheckResultAvailable(result, 0, false, 2, flags), kAvailable);
  EXPECT_EQ(CheckResultAvailable(result, 2, false, 2, flags), kNotComputed);  // label 3 lacks it
  EXPECT_EQ(CheckResultAvailable(result, 3, false, 2, flags), kNoSuchEdge);   // position = included count
  EXPECT_EQ(CheckResultAvailable(result, 0, false, 0, flags), kNotComputed);
  EXPECT_EQ(CheckResultAvailable(result, 9, false, 3, flags), kAvailable);  // state 3 asks no edge
  // Lookup by label also reaches excluded edges such as label 4.
  EXPECT_EQ(CheckResultAvailable(result, 4, true, 2, flags), kAvailable);
  DeleteEdge(*result.edge_set, 1);  // label 2
  RebuildEdgeLists(result);
  EXPECT_EQ(CheckResultAvailable(result, 2, true, 2, flags), kNoSuchEdge);
  EXPECT_EQ(CheckResultAvailable(result, 0, true, 2, flags), kNoSuchEdge);
  EXPECT_EQ(CheckResultAvailable(result, 5, true, 2, flags), kNoSuchEdge);
}

}  // namespace
