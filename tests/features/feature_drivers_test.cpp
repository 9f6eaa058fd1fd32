#include "features/feature_drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "features/edge_shapes.h"
#include "features/feature_engine.h"
#include "features/edge_moments.h"
#include "features/feature_slots.h"
#include "framework/calculation_probe.h"
#include "platform/testing/zav_test_control.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"

namespace {

constexpr double kLargest = 1.7976931348623157e308;

class FeatureDriversTest : public ::testing::Test {
 protected:
  FeatureDriversTest() : result(0) { InitResultMembers(result); }
  ~FeatureDriversTest() override {
    zav_test::ResetMultiProcessing();
    zav_test::SetTimerReading(std::nan(""));
  }

  EdgeSet& Set() { return *result.edge_set; }

  // Adds an edge of the given points; answers its label.
  int64_t Add(const std::vector<EdgePoint>& points) {
    EdgeRecord& r = NewEdge(Set());
    r.pixel_edgels.Assign(points.data(), static_cast<int64_t>(points.size()));
    RebuildEdgeLists(result);
    return r.label;
  }

  double Value(uint32_t slot, int64_t label) { return result.feature_values[slot][static_cast<size_t>(label)]; }
  uint32_t Flag(uint32_t slot, int64_t label) { return result.computed_flags[slot][static_cast<size_t>(label)]; }
  int32_t State(uint32_t slot) { return result.feature_states[slot]; }

  void Request(std::initializer_list<uint32_t> slots) {
    for (uint32_t s : slots) RequestFeature(result, s);
  }

  void Compute() {
    ComputeFeatures(result);
    ConsolidateFeatureStates(result);
  }

  EdgeResult result;
};

std::vector<EdgePoint> Segment(double x0, double y0, double x1, double y1, int n) {
  std::vector<EdgePoint> p;
  for (int i = 0; i < n; ++i) p.push_back({x0 + (x1 - x0) * i / (n - 1), y0 + (y1 - y0) * i / (n - 1)});
  return p;
}

TEST_F(FeatureDriversTest, EveryFeatureOfKnownShapes) {
  const int64_t rectangle = Add(RectangleOutline(10, 20, 30, 10));  // 30 x 10, closed
  const int64_t circle = Add(SampledCircle(60, 50, 8, 64));
  const int64_t line = Add(Segment(0, 0, 30, 40, 11));  // length 50, at -53.13 degrees as seen
  Request({kSlotAllFeatures});
  Compute();

  // Every computed slot (not the reserved ones, not the strengths: no magnitudes) is
  // complete for every edge.
  for (uint32_t s = 0; s < 68; ++s) {
    if (s == 27 || s == 28 || s == 44 || s == 48 || (s >= 19 && s <= 21)) continue;
    EXPECT_EQ(State(s), kFeatureComputedForAll) << s;
    for (int64_t label : {rectangle, circle, line}) EXPECT_EQ(Flag(s, label), kFeatureValueComputed) << s;
  }
  for (uint32_t s : {19u, 20u, 21u}) EXPECT_EQ(State(s), 0) << s;

  // Rectangle: box, extremes, tortuosity, ferets along its sides and diagonal.
  EXPECT_EQ(Value(kSlotBoxXMax, rectangle), 40.0);
  EXPECT_EQ(Value(kSlotBoxYMin, rectangle), 20.0);
  EXPECT_EQ(Value(kSlotYMinAtXMax, rectangle), 20.0);
  EXPECT_EQ(Value(kSlotXMaxAtYMax, rectangle), 40.0);
  EXPECT_EQ(Value(kSlotYMaxAtXMin, rectangle), 30.0);
  EXPECT_EQ(Value(kSlotXMinAtYMin, rectangle), 10.0);
  EXPECT_EQ(Value(kSlotLength, rectangle), 79.0);  // no closing step
  EXPECT_DOUBLE_EQ(Value(kSlotTortuosity, rectangle), std::sqrt(1000.0) / 79.0);
  EXPECT_NEAR(Value(kSlotFeretMinDiameter, rectangle), 10.0, 1e-10);
  EXPECT_NEAR(std::fabs(Value(kSlotFeretMinAngle, rectangle)), 90.0, 1e-9);
  EXPECT_NEAR(Value(kSlotFeretMaxDiameter, rectangle), 30.0 * std::cos(kPi / 8) + 10.0 * std::sin(kPi / 8), 1e-9);
  EXPECT_EQ(Value(kSlotGeneralFeret, rectangle), 30.0);  // general feret angle 0: along x
  EXPECT_NEAR(Value(kSlotMomentElongation, rectangle), 0.0, 1.0);
  // The bounding edgels of the minimum feret lie on the two long sides.
  const EdgeRecord& r = GetLiveEdge(GetEdgePool(Set()), 0);
  const double y_low = r.pixel_edgels[static_cast<int64_t>(Value(kSlotFeretMinFirstIndex, rectangle))].y;
  const double y_high = r.pixel_edgels[static_cast<int64_t>(Value(kSlotFeretMinSecondIndex, rectangle))].y;
  EXPECT_EQ(std::fabs(y_high - y_low), 10.0);

  // Circle: the fits find it.
  EXPECT_NEAR(Value(kSlotCircleFitFirst, circle), 60.0, 1e-12);
  EXPECT_NEAR(Value(kSlotCircleFitCenterY, circle), 50.0, 1e-12);
  EXPECT_NEAR(Value(kSlotCircleFitRadius, circle), 8.0, 1e-12);
  EXPECT_NEAR(Value(kSlotCircleFitCoverage, circle), 63.0 / 64.0, 1e-12);
  EXPECT_NEAR(Value(kSlotEllipseFitMajorAxis, circle), 8.0, 1e-6);
  EXPECT_NEAR(Value(kSlotEllipseFitMinorAxis, circle), 8.0, 1e-6);
  EXPECT_NEAR(Value(kSlotEllipseFitFirst, circle), 60.0, 1e-6);

  // Line: the line fit through it, the segment along y (the steeper axis), a failed
  // circle fit written as the largest double.
  const double a = Value(kSlotLineFitFirst, line), b = Value(kSlotLineFitB, line), c = Value(kSlotLineFitC, line);
  EXPECT_NEAR(a, -0.8, 1e-12);
  EXPECT_NEAR(b, 0.6, 1e-12);
  EXPECT_NEAR(c, 0.0, 1e-12);
  EXPECT_NEAR(Value(kSlotLineFitError, line), 0.0, 1e-12);
  EXPECT_EQ(Value(kSlotLineFitValidity, line), 1.0);
  EXPECT_EQ(Value(kSlotLineFitStart, line), 0.0);
  EXPECT_EQ(Value(kSlotLineFitEnd, line), 40.0);
  EXPECT_EQ(Value(kSlotCircleFitRadius, line), kLargest);
  EXPECT_EQ(Value(kSlotCircleFitCoverage, line), 0.0);
  // Eight directions: the nearest to the line's own (53.13 degrees) is 45.
  EXPECT_NEAR(Value(kSlotFeretMaxDiameter, line), 50.0 * std::cos((53.13010235415598 - 45.0) * kPi / 180), 1e-9);
  EXPECT_NEAR(Value(kSlotLength, line), 50.0, 1e-12);
  EXPECT_NEAR(Value(kSlotMomentAngle, line), 180.0 - 53.13010235415598, 1e-6);  // falling to the right as seen
}

TEST_F(FeatureDriversTest, DependentSlotsAreFilledOnTheWayAndReused) {
  const int64_t label = Add(RectangleOutline(0, 0, 6, 4));
  Request({kSlotTortuosity});
  Compute();
  // The joint computation leaves length and box complete although not requested.
  for (uint32_t s : {kSlotTortuosity, kSlotLength, kSlotBoxXMax, kSlotBoxXMin, kSlotBoxYMax, kSlotBoxYMin})
    EXPECT_EQ(State(s), kFeatureComputedForAll) << s;
  EXPECT_EQ(State(kSlotBoxGroup), kFeatureComputedForAll);
  EXPECT_EQ(Value(kSlotLength, label), 19.0);
  EXPECT_EQ(Value(kSlotBoxXMax, label), 6.0);

  // An extreme point with its box bound complete takes the stored bound: a doctored
  // bound that no edgel lies on leaves the extreme at its start value.
  result.feature_values[kSlotBoxXMax][static_cast<size_t>(label)] = 5.5;
  Request({kSlotYMinAtXMax});
  Compute();
  EXPECT_EQ(Value(kSlotYMinAtXMax, label), kLargest);
  EXPECT_EQ(Value(kSlotBoxXMax, label), 5.5);
  // Fresh, the extreme and its bound come together.
  result.feature_states.fill(0);
  Compute();
  EXPECT_EQ(Value(kSlotYMinAtXMax, label), 0.0);
  EXPECT_EQ(Value(kSlotBoxXMax, label), 6.0);

  // Both moment slots with the centre of gravity complete: the stored centre is used.
  result.feature_states.fill(0);
  Request({kSlotCenterGroup});
  Compute();
  result.feature_values[kSlotCenterX][static_cast<size_t>(label)] = 100.0;  // far off: no longer central
  Request({kSlotMomentElongation, kSlotMomentAngle});
  Compute();
  EXPECT_EQ(Value(kSlotCenterX, label), 100.0);
  double elongation = 0.0, angle = 0.0;
  ComputeMomentElongationAngleAtCenter(GetLiveEdge(GetEdgePool(Set()), 0), 100.0, 2.0, elongation, angle);
  EXPECT_EQ(Value(kSlotMomentAngle, label), angle);
  EXPECT_EQ(Value(kSlotMomentElongation, label), elongation);
  EXPECT_NE(angle, 0.0);  // the true centre would give 0
}

TEST_F(FeatureDriversTest, ExtremePointWithAPartialBoxUsesTheStoredBoundsItHas) {
  const int64_t first = Add(RectangleOutline(0, 0, 6, 4));
  const int64_t second = Add(RectangleOutline(10, 10, 3, 5));
  // Box x max known (and doctored) for the first edge only.
  result.feature_states[kSlotBoxXMax] = kFeatureRequested;
  result.feature_values[kSlotBoxXMax] = {0.0, 5.5, 0.0};
  result.computed_flags[kSlotBoxXMax] = {0, 2, 0};
  Request({kSlotYMinAtXMax});
  Compute();
  EXPECT_EQ(Value(kSlotYMinAtXMax, first), kLargest);  // from the stored bound: no edgel on x = 5.5
  EXPECT_EQ(Value(kSlotBoxXMax, first), 5.5);
  EXPECT_EQ(Value(kSlotYMinAtXMax, second), 10.0);  // both computed together
  EXPECT_EQ(Value(kSlotBoxXMax, second), 13.0);
  EXPECT_EQ(Flag(kSlotBoxXMax, second), kFeatureValueComputed);
  EXPECT_EQ(State(kSlotYMinAtXMax), kFeatureComputedForAll);
  EXPECT_EQ(State(kSlotBoxXMax), kFeatureComputedForAll);
}

TEST_F(FeatureDriversTest, PartialMomentsLeaveTheCentreIncompleteForItsOwnPass) {
  Add(RectangleOutline(0, 0, 6, 4));
  Request({kSlotMomentAngle});
  Compute();
  // Only the new edge lacks its angle; the centre is complete only for the first edge.
  result.feature_states[kSlotMomentAngle] = kFeatureRequested;
  result.feature_states[kSlotCenterX] = 0;
  result.feature_states[kSlotCenterY] = 0;
  result.feature_states[kSlotCenterGroup] = 0;
  const int64_t second = Add(RectangleOutline(10, 10, 2, 8));
  const int64_t third = Add(RectangleOutline(20, 10, 3, 3));
  result.feature_values[kSlotMomentAngle].resize(3);
  result.computed_flags[kSlotMomentAngle] = {0, 2, 2};  // label 2 done, label 3 not
  Compute();
  EXPECT_EQ(Flag(kSlotMomentAngle, third), kFeatureValueComputed);
  EXPECT_NEAR(std::fabs(Value(kSlotMomentAngle, third)), 45.0, 45.0);
  // The centre was written for label 3 only: it must not read as complete.
  EXPECT_EQ(Flag(kSlotCenterX, third), kFeatureValueComputed);
  EXPECT_EQ(Flag(kSlotCenterX, second), kFeatureValueMissing);
  EXPECT_EQ(State(kSlotCenterX), kFeatureRequested);
}

TEST_F(FeatureDriversTest, StrengthsNeedMagnitudes) {
  const int64_t a = Add(Segment(0, 0, 3, 0, 4));
  const int64_t b = Add(Segment(0, 5, 1, 5, 2));
  Request({kSlotRelativeStrength, kSlotAverageStrength});
  Compute();
  for (uint32_t s : {kSlotRelativeStrength, kSlotAverageStrength, kSlotStrength}) EXPECT_EQ(State(s), 0) << s;

  Set().attribute_slot_contents[kAttributeSlotMagnitude] = kAttributeMagnitudes;
  GetLiveEdge(GetEdgePool(Set()), 0).EnsureAttributes().slots[kAttributeSlotMagnitude] = {1, 2, 3, 4};
  GetLiveEdge(GetEdgePool(Set()), 1).EnsureAttributes().slots[kAttributeSlotMagnitude] = {10, 0};
  Compute();
  // Slot 21 is computed for the derived ones even though it was not requested.
  EXPECT_EQ(Value(kSlotStrength, a), 30.0);
  EXPECT_EQ(Value(kSlotStrength, b), 100.0);
  EXPECT_EQ(Value(kSlotAverageStrength, a), 7.5);
  EXPECT_EQ(Value(kSlotAverageStrength, b), 50.0);
  EXPECT_EQ(Value(kSlotRelativeStrength, a), 0.3);
  EXPECT_EQ(Value(kSlotRelativeStrength, b), 1.0);
  EXPECT_EQ(State(kSlotRelativeStrength), kFeatureComputedForAll);

  // Excluding the strongest edge rescales the others.
  SetEdgeIncluded(Set(), 1, false);
  RebuildEdgeLists(result);
  result.feature_states[kSlotRelativeStrength] = kFeatureComputedForIncluded;
  Compute();
  EXPECT_EQ(Value(kSlotRelativeStrength, a), 1.0);

  // All strengths 0: every relative strength 0 with its flag.
  GetLiveEdge(GetEdgePool(Set()), 0).attributes->slots[kAttributeSlotMagnitude] = {0, 0, 0, 0};
  result.feature_states.fill(0);
  Compute();
  EXPECT_EQ(Value(kSlotRelativeStrength, a), 0.0);
  EXPECT_EQ(Flag(kSlotRelativeStrength, a), kFeatureValueComputed);
}

TEST_F(FeatureDriversTest, FeretPassesBySettings) {
  const int64_t label = Add(Rotated(RectangleOutline(0, 0, 20, 6), 10, 3, 30.0));
  Set().feret_count = 12;  // directions every 15 degrees
  // Only the angle of the minimum feret: its indices come with it, the diameter stays.
  Request({kSlotFeretMinAngle});
  Compute();
  EXPECT_EQ(State(kSlotFeretMinAngle), kFeatureComputedForAll);
  EXPECT_EQ(State(kSlotFeretMinFirstIndex), kFeatureComputedForAll);
  EXPECT_EQ(State(kSlotFeretMinDiameter), 0);
  EXPECT_NEAR(Value(kSlotFeretMinAngle, label), -60.0, 1e-9);  // across the long sides, turned by 30

  // General feret angle 500: nothing measured even when requested.
  Set().feret_general_angle = 500.0;
  Request({kSlotGeneralFeret});
  Compute();
  EXPECT_EQ(State(kSlotGeneralFeret), 0);
  // 999: along each edge's moment angle (the long axis, 20 long); 1089 across it (6).
  // The moment angle is computed on the way even though it is not requested.
  Set().feret_general_angle = 999.0;
  Compute();
  EXPECT_EQ(State(kSlotMomentAngle), kFeatureComputedForAll);
  EXPECT_NEAR(Value(kSlotMomentAngle, label), 30.0, 1e-6);
  EXPECT_NEAR(Value(kSlotGeneralFeret, label), 20.0, 1e-6);
  result.feature_states[kSlotGeneralFeret] = 0;
  Set().feret_general_angle = 1089.0;
  Compute();
  EXPECT_NEAR(Value(kSlotGeneralFeret, label), 6.0, 1e-6);
  EXPECT_EQ(Set().feret_general_angle, 1089.0);
  // A fixed direction across the long sides.
  result.feature_states[kSlotGeneralFeret] = 0;
  Set().feret_general_angle = 120.0;
  Compute();
  EXPECT_NEAR(Value(kSlotGeneralFeret, label), 6.0, 1e-9);
}

TEST_F(FeatureDriversTest, FitBlocksShareOneStateAndCompleteOnlyNewEdges) {
  const int64_t first = Add(SampledCircle(10, 10, 5, 40));
  Request({kSlotEllipseFitError});
  Compute();
  for (uint32_t s = kSlotEllipseFitFirst; s <= kSlotEllipseFitLast; ++s) {
    EXPECT_EQ(State(s), kFeatureComputedForAll) << s;
    EXPECT_EQ(Flag(s, first), kFeatureValueComputed) << s;
  }
  EXPECT_EQ(State(kSlotCircleFitFirst), 0);
  // After a put the block is in state 1: only the new edge is fitted.
  result.feature_values[kSlotEllipseFitFirst][static_cast<size_t>(first)] = -1.0;
  for (uint32_t s = kSlotEllipseFitFirst; s <= kSlotEllipseFitLast; ++s) result.feature_states[s] = kFeatureRequested;
  const int64_t second = Add(SampledCircle(40, 10, 7, 40));
  Compute();
  EXPECT_EQ(Value(kSlotEllipseFitFirst, first), -1.0);
  EXPECT_NEAR(Value(kSlotEllipseFitFirst, second), 40.0, 1e-6);
  EXPECT_NEAR(Value(kSlotEllipseFitMajorAxis, second), 7.0, 1e-6);
  for (uint32_t s = kSlotEllipseFitFirst; s <= kSlotEllipseFitLast; ++s) EXPECT_EQ(State(s), kFeatureComputedForAll);
}

TEST_F(FeatureDriversTest, DeadlineEndsLongFeretLoops) {
  Add(SampledCircle(16, 16, 10, 60));
  Add(SampledCircle(16, 16, 6, 40));
  Set().feret_count = 1e9;
  Request({kSlotAllFeatures});
  result.timeout = 1000.0;
  result.deadline = 5.0;
  zav_test::SetTimerReading(6.0);  // already past: every long loop stops at once
  Compute();
  EXPECT_TRUE(result.timed_out);
  // No deadline running: the same features complete, and the result is not timed out.
  result.timed_out = false;
  result.timeout = -9999.0;
  result.feature_states.fill(0);
  Set().feret_count = 64;
  Compute();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(State(kSlotConvexPerimeter), kFeatureComputedForAll);
}

// The user's stop ends the same loops without any time-out running, as a passed deadline
// does; with the request there but not set, they run to the end.
TEST_F(FeatureDriversTest, AStopRequestEndsLongFeretLoops) {
  Add(SampledCircle(16, 16, 10, 60));
  Add(SampledCircle(16, 16, 6, 40));
  Request({kSlotAllFeatures});
  result.timeout = -9999.0;
  std::atomic<bool> stop{true};
  calculation_probe::SetStopRequest(&stop);
  Set().feret_count = 2e6;  // long enough to be seen running, short enough to end unstopped
  Compute();
  EXPECT_TRUE(result.timed_out);
  stop = false;
  result.timed_out = false;
  result.feature_states.fill(0);
  Set().feret_count = 64;
  Compute();
  calculation_probe::SetStopRequest(nullptr);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(State(kSlotConvexPerimeter), kFeatureComputedForAll);
}

TEST_F(FeatureDriversTest, WorkerTeamGivesTheSameValuesForEveryDriver) {
  for (int k = 0; k < 18; ++k) {
    std::vector<EdgePoint> p;
    if (k % 3 == 0) p = SampledCircle(50 + k, 40, 5 + k, 30 + k);
    if (k % 3 == 1) p = Rotated(RectangleOutline(0, 0, 8 + k, 4), 4, 2, 7.0 * k);
    if (k % 3 == 2) p = Segment(k, 0, 3 * k + 4, 20 - k, 6 + k);
    Add(p);
  }
  Set().attribute_slot_contents[kAttributeSlotMagnitude] = kAttributeMagnitudes;
  for (int64_t i = 0; i < 18; ++i) {
    EdgeRecord& r = GetLiveEdge(GetEdgePool(Set()), i);
    r.EnsureAttributes().slots[kAttributeSlotMagnitude].assign(static_cast<size_t>(r.pixel_edgels.Count()), 3.0 + i);
  }
  Request({kSlotAllFeatures});
  zav_test::SetTuningValues(65536, 0, 1000, 64, 64, 64, 64);  // one part
  Compute();
  const auto values = result.feature_values;
  const auto flags = result.computed_flags;
  const auto states = result.feature_states;
  for (uint32_t s : {kSlotCircleFitFirst, kSlotLineFitFirst, kSlotFeretMinDiameter, kSlotStrength})
    EXPECT_EQ(states[s], kFeatureComputedForAll) << s;

  result.feature_states.fill(0);
  for (auto& column : result.feature_values) column.clear();
  for (auto& column : result.computed_flags) column.clear();
  zav_test::SetWorkerCount(4);
  zav_test::SetTuningValues(65536, 0, 1, 64, 64, 64, 64);
  const int64_t teams = zav_test::TeamsCreated();
  Compute();
  EXPECT_GT(zav_test::TeamsCreated(), teams + 8);  // the feret, extreme and fit passes split too
  EXPECT_EQ(result.feature_values, values);
  EXPECT_EQ(result.computed_flags, flags);
  EXPECT_EQ(result.feature_states, states);
}

}  // namespace
