// The feature slots of a result: requests (with the groups and blocks they imply),
// keeping a slot's columns in step with the edge labels, the settle rule of the
// drivers and the derived states of the group slots.
//
// States (per slot): 0 no value known, 1 values for some edges only, 2 every included
// edge has its value, 3 every live edge has its value. Whether a slot is requested is
// the separate request flag (1 requested).
#ifndef ZEDGE_FEATURES_FEATURE_SLOTS_H
#define ZEDGE_FEATURES_FEATURE_SLOTS_H

#include <cstdint>

#include "result/edge_result.h"

// Slot numbers the engine and its drivers name.
enum FeatureSlot : uint32_t {
  kSlotLabel = 0,
  kSlotSize = 1,
  kSlotLength = 2,
  kSlotFastLength = 3,
  kSlotCenterGroup = 4,
  kSlotCenterX = 5,
  kSlotCenterY = 6,
  kSlotPositionGroup = 7,
  kSlotPositionX = 8,
  kSlotPositionY = 9,
  kSlotMomentElongation = 10,
  kSlotMomentAngle = 11,
  kSlotTortuosity = 12,
  kSlotBoxGroup = 13,
  kSlotBoxXMax = 14,
  kSlotBoxYMax = 15,
  kSlotBoxXMin = 16,
  kSlotBoxYMin = 17,
  kSlotClosure = 18,
  kSlotRelativeStrength = 19,
  kSlotAverageStrength = 20,
  kSlotStrength = 21,
  kSlotExtremeGroup = 22,
  kSlotYMinAtXMax = 23,
  kSlotXMaxAtYMax = 24,
  kSlotYMaxAtXMin = 25,
  kSlotXMinAtYMin = 26,
  kSlotFeretX = 29,
  kSlotFeretY = 30,
  kSlotFeretMinAngle = 31,
  kSlotFeretMaxAngle = 32,
  kSlotFeretMinDiameter = 33,
  kSlotFeretMaxDiameter = 34,
  kSlotFeretElongation = 35,
  kSlotFeretMeanDiameter = 36,
  kSlotGeneralFeret = 37,
  kSlotGeneralFeretFirstIndex = 38,
  kSlotGeneralFeretSecondIndex = 39,
  kSlotFeretMinFirstIndex = 40,
  kSlotFeretMinSecondIndex = 41,
  kSlotFeretMaxFirstIndex = 42,
  kSlotFeretMaxSecondIndex = 43,
  kSlotNearestEdgel = 44,
  kSlotConvexPerimeter = 45,
  kSlotFirstPointX = 46,
  kSlotFirstPointY = 47,
  kSlotFirstPointGroup = 48,
  kSlotLineFitFirst = 49,  // a, b, c, start, end, error, validity
  kSlotLineFitB = 50,
  kSlotLineFitC = 51,
  kSlotLineFitStart = 52,
  kSlotLineFitEnd = 53,
  kSlotLineFitError = 54,
  kSlotLineFitValidity = 55,
  kSlotLineFitLast = 55,
  kSlotCircleFitFirst = 56,  // centre x, centre y, radius, error, coverage
  kSlotCircleFitCenterY = 57,
  kSlotCircleFitRadius = 58,
  kSlotCircleFitError = 59,
  kSlotCircleFitCoverage = 60,
  kSlotCircleFitLast = 60,
  kSlotEllipseFitFirst = 61,  // centre x, centre y, minor axis, major axis, angle, error, coverage
  kSlotEllipseFitCenterY = 62,
  kSlotEllipseFitMinorAxis = 63,
  kSlotEllipseFitMajorAxis = 64,
  kSlotEllipseFitAngle = 65,
  kSlotEllipseFitError = 66,
  kSlotEllipseFitCoverage = 67,
  kSlotEllipseFitLast = 67,
  kSlotAllFeatures = 70,
};

// Marks a slot, with what it implies, as requested: a group's members, a group whose
// members are then all requested, a fit's whole block, or every slot for 70. Requests
// accumulate; a slot number outside 0 to 70 is ignored.
void RequestFeature(EdgeResult& result, uint32_t slot);

// Both columns of a slot to the set's next label, contents kept; the flags of the new
// entries 0. Values and the state are not touched.
void ResizeFeatureColumns(EdgeResult& result, uint32_t slot);

// A state that is not 3 becomes 3 when every live edge is included, else 2.
void SettleFeatureState(EdgeResult& result, uint32_t slot);

// Derives the states and computed flags of the group slots 4, 7, 13 and 22 from their
// members (the first-point group 48 keeps its state).
void ConsolidateFeatureStates(EdgeResult& result);

#endif
