/*
 * Checks how edge features are requested, computed, flagged and settled, using edges whose sizes,
 * lengths and positions can be worked out by hand. A request marks slots, ComputeFeatures fills
 * them and moves their states, and ConsolidateFeatureStates derives a group's state and flags from
 * its members. A slot's state, value column and flag column are checked side by side; both columns
 * are indexed by edge label. The fixture rebuilds the edge lists after edges are added or
 * excluded, before the next computation. Further tests compare edgel views, a worker team with a
 * single thread, and the request and state helpers on their own.
 */
#include "features/feature_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "features/edge_shapes.h"
#include "features/feature_slots.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"

namespace {

// A result with edges of known shape: edge k (label k + 1) is a run of k + 2 edgels
// along row k, starting at column k.
class FeatureEngineTest : public ::testing::Test {
 protected:
  FeatureEngineTest() : result(0) { InitResultMembers(result); }
  // The worker count and tuning values live outside the fixture, so they are reset here; the
  // destructor also runs when an ASSERT leaves a test early.
  ~FeatureEngineTest() override { zav_test::ResetMultiProcessing(); }

  EdgeSet& Set() { return *result.edge_set; }

  // k restarts at 0 on each call while labels continue. AddEdges(3) followed by AddEdges(2)
  // therefore gives labels 1 to 5 the lengths 1, 2, 3, 1, 2.
  void AddEdges(int count) {
    for (int k = 0; k < count; ++k) {
      EdgeRecord& r = NewEdge(Set());
      std::vector<EdgePoint> points;
      for (int i = 0; i < k + 2; ++i) points.push_back({double(k + i), double(k)});
      r.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
    }
    RebuildEdgeLists(result);
  }

  // The position counts from 0 and the label from 1, so position p belongs to label p + 1. The
  // edge stays live and keeps its label; it just leaves the selection.
  void Exclude(int64_t position) {
    SetEdgeIncluded(Set(), position, false);
    RebuildEdgeLists(result);
  }

  EdgeResult result;
};

TEST_F(FeatureEngineTest, ComputesEveryRequestedGenericSlotForTheIncludedEdges) {
  AddEdges(4);
  // The two group slots stand for their X and Y members, which is why the loop after the
  // computation looks at the members instead.
  for (uint32_t slot : {kSlotSize, kSlotLength, kSlotCenterGroup, kSlotFeretX, kSlotClosure, kSlotFirstPointGroup}) {
    RequestFeature(result, slot);
  }
  Exclude(1);  // label 2
  ComputeFeatures(result);
  ConsolidateFeatureStates(result);
  for (uint32_t slot : {kSlotSize, kSlotLength, kSlotCenterX, kSlotCenterY, kSlotFeretX, kSlotClosure, kSlotFirstPointX,
                        kSlotFirstPointY}) {
    EXPECT_EQ(result.feature_states[slot], kFeatureComputedForIncluded) << slot;
    ASSERT_EQ(result.computed_flags[slot].size(), 5u);  // entry 0 unused, labels 1 to 4
    // Label 2 is live but excluded, so its flag stays 0 and the slot stops at the state for
    // included edges.
    EXPECT_EQ(result.computed_flags[slot], (std::vector<uint32_t>{0, 2, 0, 2, 2})) << slot;
  }
  // Worked for label 3, k = 2: four edgels at x = 2 to 5 on row 2 give size 4, length 3, centre
  // (3.5, 2), X extent 3 and first x 2.
  for (int label : {1, 3, 4}) {
    const int k = label - 1;
    EXPECT_EQ(result.feature_values[kSlotSize][label], k + 2.0);
    EXPECT_EQ(result.feature_values[kSlotLength][label], k + 1.0);
    EXPECT_EQ(result.feature_values[kSlotCenterX][label], k + (k + 1) / 2.0);
    EXPECT_EQ(result.feature_values[kSlotCenterY][label], double(k));
    EXPECT_EQ(result.feature_values[kSlotFeretX][label], k + 1.0);
    EXPECT_EQ(result.feature_values[kSlotFirstPointX][label], double(k));
  }
  // The group's state and flags mirror its members, which agree with each other here.
  EXPECT_EQ(result.feature_states[kSlotCenterGroup], kFeatureComputedForIncluded);
  EXPECT_EQ(result.computed_flags[kSlotCenterGroup], (std::vector<uint32_t>{0, 2, 0, 2, 2}));
  // Not requested: untouched; the label slot ends in state 3 regardless.
  EXPECT_EQ(result.feature_states[kSlotConvexPerimeter], 0);
  EXPECT_TRUE(result.feature_values[kSlotConvexPerimeter].empty());
  EXPECT_EQ(result.feature_states[kSlotLabel], kFeatureComputedForAll);
  // This slot was not requested either, yet its flag column has one entry per label plus entry 0,
  // with no label marked as computed.
  EXPECT_EQ(result.computed_flags[kSlotNearestEdgel], (std::vector<uint32_t>(5, 0)));
}

TEST_F(FeatureEngineTest, StateOneCompletesOnlyTheEdgesWithoutAValue) {
  AddEdges(3);
  RequestFeature(result, kSlotLength);
  ComputeFeatures(result);
  EXPECT_EQ(result.feature_states[kSlotLength], kFeatureComputedForAll);
  // A value kept from earlier must survive; two new edges must be computed.
  result.feature_values[kSlotLength][2] = -7.0;
  // Going back to state 1 while the flags stay at 2 makes the slot incomplete without discarding
  // its values. The earlier request is still in force, so it is not repeated.
  result.feature_states[kSlotLength] = kFeatureRequested;
  AddEdges(2);
  ComputeFeatures(result);
  EXPECT_EQ(result.feature_states[kSlotLength], kFeatureComputedForAll);
  // A length cannot be negative, so the surviving -7 proves that label 2 was skipped and not
  // recomputed. Labels 4 and 5 are the new edges with lengths 1 and 2.
  EXPECT_EQ(result.feature_values[kSlotLength], (std::vector<double>{0, 1, -7, 3, 1, 2}));
  EXPECT_EQ(result.computed_flags[kSlotLength], (std::vector<uint32_t>{0, 2, 2, 2, 2, 2}));
}

TEST_F(FeatureEngineTest, SlotsNotRequestedKeepTheirValuesAndGrowOnlyInStateOne) {
  AddEdges(2);
  // Both columns are filled by hand and no feature is requested, so a change after the run comes
  // from the upkeep of columns and not from a computation.
  result.feature_states[kSlotLength] = kFeatureRequested;
  result.feature_values[kSlotLength] = {0, 5, 6};
  result.computed_flags[kSlotLength] = {0, 2, 2};
  result.feature_states[kSlotFastLength] = kFeatureComputedForIncluded;
  // Deliberately one entry short for two edges: in state 2 the column must be left at this length.
  result.feature_values[kSlotFastLength] = {0, 5};
  AddEdges(1);
  ComputeFeatures(result);
  EXPECT_EQ(result.feature_states[kSlotLength], kFeatureRequested);
  // Three labels plus entry 0 make four entries. The added one has flag 0, so the slot remains in
  // state 1 with label 3 still to be computed.
  EXPECT_EQ(result.feature_values[kSlotLength].size(), 4u);
  EXPECT_EQ(result.feature_values[kSlotLength][2], 6.0);
  EXPECT_EQ(result.computed_flags[kSlotLength], (std::vector<uint32_t>{0, 2, 2, 0}));
  EXPECT_EQ(result.feature_values[kSlotFastLength], (std::vector<double>{0, 5}));
  EXPECT_EQ(result.feature_states[kSlotFastLength], kFeatureComputedForIncluded);
}

TEST_F(FeatureEngineTest, NoIncludedEdgesSettlesRequestedSlotsWithoutValues) {
  RequestFeature(result, kSlotLength);
  ComputeFeatures(result);
  EXPECT_EQ(result.feature_states[kSlotLength], kFeatureComputedForAll);  // no live edge either
  AddEdges(2);
  Exclude(0);
  Exclude(1);
  // A settled state 3 is not lowered again, as the settling test below shows, so the state left by
  // the first run has to be cleared to see the new outcome.
  result.feature_states[kSlotLength] = 0;
  ComputeFeatures(result);
  // Live edges now exist outside the selection, so the state is 2 and not 3 as for the empty set,
  // even though no value was computed in either run.
  EXPECT_EQ(result.feature_states[kSlotLength], kFeatureComputedForIncluded);
  EXPECT_EQ(result.computed_flags[kSlotLength], (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(FeatureEngineTest, LabelAndSizeUsePixelEdgelsTheOthersTheWorldView) {
  AddEdges(1);
  EdgeRecord& edge = GetLiveEdge(GetEdgePool(Set()), 0);
  EdgelArray& world = edge.MakeWorldEdgels();
  // Length and first point tell the views apart: the pixel edgels (0, 0), (1, 0) would give 1 and
  // y = 0, the world edgels give 20 and y = 10.
  const EdgePoint w[] = {{10, 10}, {10, 30}};
  world.Assign(w, 2);
  for (uint32_t slot : {kSlotLabel, kSlotSize, kSlotLength, kSlotFirstPointY}) RequestFeature(result, slot);
  ComputeFeatures(result);
  EXPECT_EQ(result.feature_values[kSlotLabel][1], 1.0);
  EXPECT_EQ(result.feature_values[kSlotSize][1], 2.0);
  EXPECT_EQ(result.feature_values[kSlotLength][1], 20.0);
  EXPECT_EQ(result.feature_values[kSlotFirstPointY][1], 10.0);
}

// Each pass reads the edgels of its own view whichever other passes run and whichever
// view the set showed before; afterwards the set shows the world view. World edgels are
// the pixel edgels times 10 with the last one repeated (the views differ in count too).
TEST_F(FeatureEngineTest, EveryPassReadsItsOwnViewWhicheverPassesRun) {
  // Strength features work on squared magnitudes: label 1 with three pixel edgels has strength 3 *
  // 9 = 27 and average strength 9.
  constexpr double kMagnitude = 3.0;
  const struct {
    std::vector<uint32_t> requested;
    // The view the set shows when ComputeFeatures starts. Varying it reveals a pass that relies on
    // the current view instead of selecting its own.
    uint32_t view_before;
  } cases[] = {
      {{}, kEdgelViewPixel},
      {{kSlotLength}, kEdgelViewPixel},
      {{kSlotLength}, kEdgelViewWorld},
      {{kSlotAverageStrength}, kEdgelViewWorld},
      {{kSlotAverageStrength, kSlotLength}, kEdgelViewPixel},
      {{kSlotSize, kSlotAverageStrength, kSlotFirstPointGroup}, kEdgelViewWorld},
      {{kSlotStrength, kSlotCircleFitRadius}, kEdgelViewPixel},
      {{kSlotFirstPointGroup, kSlotAverageStrength, kSlotLineFitFirst}, kEdgelViewWorld},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    // A new result for each case keeps states and columns of one case from hiding an error in the
    // next.
    EdgeResult fresh(0);
    InitResultMembers(fresh);
    EdgeSet& set = *fresh.edge_set;
    for (int k = 0; k < 3; ++k) {
      EdgeRecord& r = NewEdge(set);
      std::vector<EdgePoint> pixel, world;
      for (int i = 0; i < k + 3; ++i) pixel.push_back({double(k + i), double(k)});
      for (const EdgePoint& p : pixel) world.push_back({10.0 * p.x, 10.0 * p.y});
      // The repeat adds an edgel but no length. Label 1 has 3 pixel edgels and 4 world edgels,
      // with length 2 in pixels and 20 in the world view, so a size or length read from the wrong
      // view shows up.
      world.push_back(world.back());
      r.pixel_edgels.Assign(pixel.data(), static_cast<int64_t>(pixel.size()));
      r.MakeWorldEdgels().Assign(world.data(), static_cast<int64_t>(world.size()));
      // One magnitude per pixel edgel, not per world edgel, so the strength sums must run over the
      // pixel count.
      r.EnsureAttributes().slots[kAttributeSlotMagnitude].assign(pixel.size(), kMagnitude);
    }
    set.attribute_slot_contents[kAttributeSlotMagnitude] = kAttributeMagnitudes;
    set.view = kEdgelViewPixel;
    SelectEdgelView(set, cases[c].view_before);
    RebuildEdgeLists(fresh);
    for (uint32_t slot : cases[c].requested) RequestFeature(fresh, slot);
    ComputeFeatures(fresh);
    auto requested = [&](uint32_t slot) {
      for (uint32_t s : cases[c].requested)
        if (s == slot) return true;
      return false;
    };
    auto computed = [&](uint32_t slot, int label) {
      const std::vector<uint32_t>& flags = fresh.computed_flags[slot];
      const auto l = static_cast<size_t>(label);
      // The bounds come first because a column can be shorter than the label or empty when its
      // slot was not computed.
      return l < flags.size() && l < fresh.feature_values[slot].size() && flags[l] == kFeatureValueComputed;
    };
    // A value only where the slot holds one (NaN otherwise, which equals nothing).
    auto value = [&](uint32_t slot, int label) {
      return computed(slot, label) ? fresh.feature_values[slot][static_cast<size_t>(label)] : std::nan("");
    };
    for (int label = 1; label <= 3; ++label) {
      const int n = label + 2;  // pixel edgels of the edge
      const std::string what = "case " + std::to_string(c) + " label " + std::to_string(label);
      if (requested(kSlotLength)) {
        EXPECT_EQ(value(kSlotLength, label), 10.0 * (n - 1)) << what;
      }
      if (requested(kSlotSize)) {
        EXPECT_EQ(value(kSlotSize, label), n) << what;
      }
      if (requested(kSlotStrength)) {
        EXPECT_EQ(value(kSlotStrength, label), n * kMagnitude * kMagnitude) << what;
      }
      if (requested(kSlotAverageStrength)) {
        EXPECT_EQ(value(kSlotAverageStrength, label), kMagnitude * kMagnitude) << what;
      }
      if (requested(kSlotFirstPointGroup)) {
        EXPECT_EQ(value(kSlotFirstPointX, label), 10.0 * (label - 1)) << what;
        EXPECT_EQ(value(kSlotFirstPointY, label), 10.0 * (label - 1)) << what;
      }
      // The fits read the world edgels too: here only whether they ran.
      for (uint32_t fit : {kSlotLineFitFirst, kSlotCircleFitRadius}) {
        if (!requested(fit)) continue;
        EXPECT_TRUE(computed(fit, label)) << what << " slot " << fit;
      }
    }
    EXPECT_EQ(set.view, static_cast<uint32_t>(kEdgelViewWorld)) << c;
    for (int64_t i = 0; i < GetLiveEdgeCount(set); ++i) {
      const EdgeRecord& r = GetLiveEdge(set.pool, i);
      // The view field of the set alone is not enough: each edge has its own pointer, which must
      // have moved to its world edgels as well.
      EXPECT_EQ(r.current_view, r.world_edgels) << c;
      EXPECT_NE(r.current_view, &r.pixel_edgels) << c;
    }
  }
}

TEST_F(FeatureEngineTest, WorkerTeamGivesTheSameValuesAsTheCallingThread) {
  // Edges of varied shape: circles, rectangles, turned rectangles.
  for (int k = 0; k < 24; ++k) {
    EdgeRecord& r = NewEdge(Set());
    std::vector<EdgePoint> points;
    if (k % 3 == 0) points = SampledCircle(50 + k, 40, 5 + k, 30 + k);
    if (k % 3 == 1) points = RectangleOutline(k, 2 * k, 5 + k, 3 + k % 5);
    if (k % 3 == 2) points = Rotated(RectangleOutline(0, 0, 8 + k, 4), 4, 2, 7.0 * k);
    r.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
  }
  RebuildEdgeLists(result);
  RequestFeature(result, kSlotAllFeatures);
  // Between the two runs just the third value differs: with 1000 the 24 edges stay in one part,
  // with 1 they are split up.
  zav_test::SetTuningValues(65536, 0, 1000, 64, 64, 64, 64);  // one part
  ComputeFeatures(result);
  // These are copies, since the columns of the result are cleared before the second run.
  const auto single_values = result.feature_values;
  const auto single_flags = result.computed_flags;
  const auto single_states = result.feature_states;

  // With states, values and flags emptied, the second run has to compute everything again and
  // cannot keep finished values from the first.
  result.feature_states.fill(0);
  for (auto& column : result.feature_values) column.clear();
  for (auto& column : result.computed_flags) column.clear();
  zav_test::SetWorkerCount(4);
  zav_test::SetTuningValues(65536, 0, 1, 64, 64, 64, 64);  // 24 parts asked, 4 run
  const int64_t teams_before = zav_test::TeamsCreated();
  ComputeFeatures(result);
  // Without this check the comparison below could pass with both runs on the calling thread.
  EXPECT_GT(zav_test::TeamsCreated(), teams_before);
  // Compared without tolerance: a value must not depend on how the edges were divided among
  // threads. A NaN in a column would fail too, as it equals nothing.
  EXPECT_EQ(result.feature_values, single_values);
  EXPECT_EQ(result.computed_flags, single_flags);
  EXPECT_EQ(result.feature_states, single_states);
  std::vector<uint32_t> all_computed(25, kFeatureValueComputed);
  all_computed[0] = kFeatureValueMissing;
  EXPECT_EQ(result.computed_flags[kSlotConvexPerimeter], all_computed);
}

// Asking for group 4 brings in members 5 and 6, and asking for both members brings in the group,
// but member 5 alone stays alone. In the blocks one slot pulls in the rest, as 58 does for 56 to
// 60. Slot 71 marks nothing.
TEST(FeatureRequests, RequestsImplyGroupsAndBlocks) {
  struct Case {
    std::vector<uint32_t> asked;
    std::vector<uint32_t> requested;
  } cases[] = {
      {{4}, {4, 5, 6}},
      {{5, 6}, {4, 5, 6}},
      {{5}, {5}},
      {{13}, {13, 14, 15, 16, 17}},
      {{50}, {49, 50, 51, 52, 53, 54, 55}},
      {{58}, {56, 57, 58, 59, 60}},
      {{66}, {61, 62, 63, 64, 65, 66, 67}},
      {{48}, {46, 47, 48}},
      {{71}, {}},
  };
  for (const Case& c : cases) {
    EdgeResult result(0);
    InitResultMembers(result);
    for (uint32_t s : c.asked) RequestFeature(result, s);
    std::vector<uint32_t> requested;
    for (uint32_t s = 0; s < kFeatureSlotCount; ++s) {
      if (result.requested_features[s] == 1) requested.push_back(s);
    }
    EXPECT_EQ(requested, c.requested) << c.asked[0];
  }
  EdgeResult all(0);
  InitResultMembers(all);
  RequestFeature(all, kSlotAllFeatures);
  for (uint32_t s = 0; s < kFeatureSlotCount; ++s) EXPECT_EQ(all.requested_features[s], 1) << s;
}

TEST(FeatureStates, GroupsFollowTheirMembers) {
  EdgeResult result(0);
  InitResultMembers(result);
  // Three edges make full flag columns four entries long, entry 0 included.
  for (int i = 0; i < 3; ++i) NewEdge(*result.edge_set).pixel_edgels.Append({0, 0});  // labels 1 to 3
  result.feature_states[kSlotCenterX] = 3;
  result.computed_flags[kSlotCenterX] = {0, 2, 2, 2};
  result.feature_states[kSlotCenterY] = 2;
  result.computed_flags[kSlotCenterY] = {0, 2, 0, 2};
  result.feature_states[kSlotPositionX] = 3;
  result.feature_states[kSlotPositionY] = 3;
  result.feature_states[kSlotBoxXMax] = 1;
  result.feature_states[kSlotBoxYMax] = 0;
  // The 7s are a marker: if consolidation rewrote the flags of a group in state 0, they would
  // disappear.
  result.computed_flags[kSlotBoxGroup] = {7, 7};
  result.feature_states[kSlotFirstPointGroup] = 1;
  ConsolidateFeatureStates(result);
  // The lower member state wins, 2 against 3, and a label counts as computed where both members
  // have it: label 2 drops out because Y lacks it.
  EXPECT_EQ(result.feature_states[kSlotCenterGroup], 2);
  EXPECT_EQ(result.computed_flags[kSlotCenterGroup], (std::vector<uint32_t>{0, 2, 0, 2}));
  EXPECT_EQ(result.feature_states[kSlotPositionGroup], 3);
  // With both members in state 3 the group's flags are filled with 2 throughout, entry 0 included,
  // although the members' own flag columns were not set here.
  EXPECT_EQ(result.computed_flags[kSlotPositionGroup], (std::vector<uint32_t>{2, 2, 2, 2}));
  EXPECT_EQ(result.feature_states[kSlotBoxGroup], 0);
  EXPECT_EQ(result.computed_flags[kSlotBoxGroup], (std::vector<uint32_t>{7, 7}));  // left as it was
  // The group's own state 1 survives although the test gave its members no state.
  EXPECT_EQ(result.feature_states[kSlotFirstPointGroup], 1);

  // Every member nonzero, some only 1: state 1 with the common flags.
  result.feature_states[kSlotBoxYMax] = 2;
  result.feature_states[kSlotBoxXMin] = 3;
  result.feature_states[kSlotBoxYMin] = 3;
  result.computed_flags[kSlotBoxXMax] = {0, 2, 2, 0};
  for (uint32_t s : {kSlotBoxYMax, kSlotBoxXMin, kSlotBoxYMin}) result.computed_flags[s] = {0, 2, 2, 2};
  ConsolidateFeatureStates(result);
  // The member states are 1, 2, 3 and 3, so the lowest is 1. Label 3 is missing in one member and
  // is therefore missing in the group.
  EXPECT_EQ(result.feature_states[kSlotBoxGroup], 1);
  EXPECT_EQ(result.computed_flags[kSlotBoxGroup], (std::vector<uint32_t>{0, 2, 2, 0}));
}

TEST(FeatureStates, ResizeAddsUncomputedEntriesAndSettleFollowsTheSelection) {
  EdgeResult result(0);
  InitResultMembers(result);
  EdgeSet& set = *result.edge_set;
  NewEdge(set).pixel_edgels.Append({0, 0});
  ResizeFeatureColumns(result, kSlotLength);
  result.feature_values[kSlotLength][1] = 4.0;
  result.computed_flags[kSlotLength][1] = 2;
  ResizeFeatureColumns(result, kSlotLength);  // in step: nothing changes
  EXPECT_EQ(result.computed_flags[kSlotLength], (std::vector<uint32_t>{0, 2}));
  for (int i = 0; i < 3; ++i) NewEdge(set).pixel_edgels.Append({0, 0});
  ResizeFeatureColumns(result, kSlotLength);
  EXPECT_EQ(result.computed_flags[kSlotLength], (std::vector<uint32_t>{0, 2, 0, 0, 0}));
  EXPECT_EQ(result.feature_values[kSlotLength][1], 4.0);
  // Settling looks at the selection and not at the flags: with no edge excluded the state becomes
  // 3 even though labels 2 to 4 still have flag 0.
  SettleFeatureState(result, kSlotLength);
  EXPECT_EQ(result.feature_states[kSlotLength], 3);
  SetEdgeIncluded(set, 0, false);
  result.feature_states[kSlotFastLength] = 1;
  SettleFeatureState(result, kSlotFastLength);
  EXPECT_EQ(result.feature_states[kSlotFastLength], 2);
  SettleFeatureState(result, kSlotLength);  // 3 stays 3
  EXPECT_EQ(result.feature_states[kSlotLength], 3);
}

}  // namespace
