// The fixed order of the feature computation, the driver conventions and the
// generic parallel driver.
#include "features/feature_engine.h"

#include <algorithm>
#include <vector>

#include "features/convex_perimeter.h"
#include "features/edge_extent.h"
#include "features/edge_moments.h"
#include "features/feature_slots.h"
#include "features/feret_diameters.h"
#include "features/parallel_team.h"
#include "platform/mp/zav_mp.h"
#include "result/edge_selection.h"

namespace {

// ---- Per-edge evaluations of the generic driver ----

const EdgeRecord& Edge(EdgeSet& set, int64_t position) { return GetLiveEdge(GetEdgePool(set), position); }

void EvaluateLabel(EdgeSet& set, int64_t position, double& value) {
  value = static_cast<double>(Edge(set, position).label);
}
void EvaluateSize(EdgeSet& set, int64_t position, double& value) {
  value = static_cast<double>(Edge(set, position).pixel_edgels.Count());
}
void EvaluateFirstPointX(EdgeSet& set, int64_t position, double& value) {
  value = (*Edge(set, position).current_view)[0].x;
}
void EvaluateFirstPointY(EdgeSet& set, int64_t position, double& value) {
  value = (*Edge(set, position).current_view)[0].y;
}
void EvaluateLength(EdgeSet& set, int64_t position, double& value) { ComputeEdgeLength(Edge(set, position), value); }
void EvaluateFastLength(EdgeSet& set, int64_t position, double& value) {
  ComputeFastLength(Edge(set, position), set.pixel_size_x, set.pixel_size_y, value);
}
void EvaluateCenterX(EdgeSet& set, int64_t position, double& value) {
  ComputeCenterOfGravityX(Edge(set, position), value);
}
void EvaluateCenterY(EdgeSet& set, int64_t position, double& value) {
  ComputeCenterOfGravityY(Edge(set, position), value);
}
void EvaluatePositionX(EdgeSet& set, int64_t position, double& value) { ComputePositionX(Edge(set, position), value); }
void EvaluatePositionY(EdgeSet& set, int64_t position, double& value) { ComputePositionY(Edge(set, position), value); }
void EvaluateBoxXMax(EdgeSet& set, int64_t position, double& value) { ComputeBoxXMax(Edge(set, position), value); }
void EvaluateBoxYMax(EdgeSet& set, int64_t position, double& value) { ComputeBoxYMax(Edge(set, position), value); }
void EvaluateBoxXMin(EdgeSet& set, int64_t position, double& value) { ComputeBoxXMin(Edge(set, position), value); }
void EvaluateBoxYMin(EdgeSet& set, int64_t position, double& value) { ComputeBoxYMin(Edge(set, position), value); }
void EvaluateClosure(EdgeSet& set, int64_t position, double& value) { IsClosedContour(Edge(set, position), value); }
void EvaluateFeretX(EdgeSet& set, int64_t position, double& value) { ComputeFeretX(Edge(set, position), value); }
void EvaluateFeretY(EdgeSet& set, int64_t position, double& value) { ComputeFeretY(Edge(set, position), value); }
void EvaluateFeretElongation(EdgeSet& set, int64_t position, double& value) {
  ComputeFeretElongation(Edge(set, position), set.feret_count, value);
}
void EvaluateFeretMeanDiameter(EdgeSet& set, int64_t position, double& value) {
  ComputeFeretMeanDiameter(Edge(set, position), set.feret_count, value);
}
void EvaluateConvexPerimeter(EdgeSet& set, int64_t position, double& value) {
  ComputeConvexPerimeter(Edge(set, position), set.feret_count, value);
}

// ---- The generic parallel pass ----

// What every part of one pass reads; each part writes only the entries of its own labels.
struct FeaturePass {
  int64_t part_count = 1;
  int64_t item_count = 0;
  EdgeSet* set = nullptr;
  const std::vector<int64_t>* positions = nullptr;
  const std::vector<int64_t>* labels = nullptr;
  std::vector<uint32_t>* flags = nullptr;
  std::vector<double>* values = nullptr;
  FeatureEvaluation evaluation = nullptr;
};

int64_t ComputeFeatureChunk(int64_t /*unused*/, int32_t part, void* context) {
  FeaturePass& pass = *static_cast<FeaturePass*>(context);
  const PartItemRange range = SplitItemsForPart(pass.item_count, pass.part_count, part);
  for (int64_t k = range.first; k < range.end; ++k) {
    const auto label = static_cast<size_t>((*pass.labels)[static_cast<size_t>(k)]);
    if (label >= pass.flags->size()) continue;  // a label the columns do not cover
    pass.evaluation(*pass.set, (*pass.positions)[static_cast<size_t>(k)], (*pass.values)[label]);
    (*pass.flags)[label] = kFeatureValueComputed;
  }
  return 0;
}

// Runs the pass's parts over a worker team, or as one part on the calling thread when
// the edges are few or no team starts; the values are the same either way.
void RunFeaturePass(FeaturePass& pass) {
  // The tuning value divides; a value below 1 (never exported) counts as 1.
  const int64_t per_part = std::max<int64_t>(Value_10006700, 1);
  const int64_t parts = static_cast<int64_t>(static_cast<uint64_t>(pass.item_count) / static_cast<uint64_t>(per_part));
  if (parts < 2) {
    ComputeFeatureChunk(0, 0, &pass);
    return;
  }
  // Workers read records through the live-record index: build it here, once.
  GetLiveEdge(GetEdgePool(*pass.set), 0);
  ParallelTeam team;
  ClearParallelTeam(&team);
  ParallelTeamScope scope(&team);
  const int64_t started = StartParallelTeam(&team, parts, kTeamStartOption);
  if (started < 1) {
    ComputeFeatureChunk(0, 0, &pass);
    return;
  }
  pass.part_count = started;
  ZavMpTeamRun(team.teamHandle, ComputeFeatureChunk, &pass);
  ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
  ZavMpTeamEnd(team.teamHandle);
  team.startedParts = 0;
}

// Steps 1 to 3 of the driver conventions: the view, the not-requested case, the column
// sizes. Returns false when the driver has nothing more to do; else old_count is the
// values column's entry count before the resize.
bool PrepareDriver(EdgeResult& result, uint32_t slot, uint32_t view, size_t& old_count) {
  SelectEdgelView(*result.edge_set, view);
  if (result.requested_features[slot] != 1) {
    if (result.feature_states[slot] == kFeatureRequested) ResizeFeatureColumns(result, slot);
    return false;
  }
  old_count = result.feature_values[slot].size();
  const size_t length = static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, 0));
  result.feature_values[slot].resize(length);
  result.computed_flags[slot].resize(length);
  return true;
}

void ClearFlagsFrom(std::vector<uint32_t>& flags, size_t first) {
  for (size_t i = first; i < flags.size(); ++i) flags[i] = kFeatureValueMissing;
}

// A driver of dependent, feret or fit features that is not built yet: it keeps the
// conventions for a slot that is not requested and computes nothing, so the slot stays
// in the state it had.
void PendingDriver(EdgeResult& result, uint32_t slot, uint32_t view) {
  size_t old_count = 0;
  PrepareDriver(result, slot, view, old_count);
}

}  // namespace

void ComputeFeatureParallel(EdgeResult& result, uint32_t slot, FeatureEvaluation evaluation, uint32_t view) {
  size_t old_count = 0;
  if (!PrepareDriver(result, slot, view, old_count)) return;
  std::vector<uint32_t>& flags = result.computed_flags[slot];
  std::vector<double>& values = result.feature_values[slot];
  EdgeSet& set = *result.edge_set;
  const std::vector<int64_t>& positions = result.included_positions;
  const std::vector<int64_t>& labels = result.included_labels;
  const int32_t state = result.feature_states[slot];
  if (state == kFeatureNotRequested) {
    std::fill(flags.begin(), flags.end(), kFeatureValueMissing);
    FeaturePass pass;
    pass.item_count = static_cast<int64_t>(std::min(positions.size(), labels.size()));
    pass.set = &set;
    pass.positions = &positions;
    pass.labels = &labels;
    pass.flags = &flags;
    pass.values = &values;
    pass.evaluation = evaluation;
    RunFeaturePass(pass);
  } else if (state == kFeatureRequested) {
    ClearFlagsFrom(flags, old_count);
    for (size_t k = 0; k < labels.size() && k < positions.size(); ++k) {
      const auto label = static_cast<size_t>(labels[k]);
      if (label >= flags.size() || flags[label] != kFeatureValueMissing) continue;
      evaluation(set, positions[k], values[label]);
      flags[label] = kFeatureValueComputed;
    }
  } else {
    ClearFlagsFrom(flags, old_count);
  }
  SettleFeatureState(result, slot);
}

void ComputeFeatures(EdgeResult& result) {
  constexpr uint32_t kPixel = kFeatureViewPixel;
  constexpr uint32_t kWorld = kFeatureViewWorld;
  ComputeFeatureParallel(result, kSlotLabel, EvaluateLabel, kPixel);
  ComputeFeatureParallel(result, kSlotSize, EvaluateSize, kPixel);
  ComputeFeatureParallel(result, kSlotFirstPointX, EvaluateFirstPointX, kWorld);
  ComputeFeatureParallel(result, kSlotFirstPointY, EvaluateFirstPointY, kWorld);
  PendingDriver(result, kSlotTortuosity, kWorld);
  ComputeFeatureParallel(result, kSlotLength, EvaluateLength, kWorld);
  ComputeFeatureParallel(result, kSlotFastLength, EvaluateFastLength, kWorld);
  PendingDriver(result, kSlotMomentElongation, kWorld);  // elongation and angle together
  PendingDriver(result, kSlotMomentAngle, kWorld);
  PendingDriver(result, kSlotMomentElongation, kWorld);
  ComputeFeatureParallel(result, kSlotCenterX, EvaluateCenterX, kWorld);
  ComputeFeatureParallel(result, kSlotCenterY, EvaluateCenterY, kWorld);
  ComputeFeatureParallel(result, kSlotPositionX, EvaluatePositionX, kWorld);
  ComputeFeatureParallel(result, kSlotPositionY, EvaluatePositionY, kWorld);
  const struct {
    uint32_t extreme;
    uint32_t bound;
    FeatureEvaluation evaluation;
  } extremes[] = {
      {kSlotYMinAtXMax, kSlotBoxXMax, EvaluateBoxXMax},
      {kSlotXMaxAtYMax, kSlotBoxYMax, EvaluateBoxYMax},
      {kSlotYMaxAtXMin, kSlotBoxXMin, EvaluateBoxXMin},
      {kSlotXMinAtYMin, kSlotBoxYMin, EvaluateBoxYMin},
  };
  for (const auto& e : extremes) {
    PendingDriver(result, e.extreme, kWorld);
    ComputeFeatureParallel(result, e.bound, e.evaluation, kWorld);
  }
  ComputeFeatureParallel(result, kSlotFeretX, EvaluateFeretX, kWorld);
  ComputeFeatureParallel(result, kSlotFeretY, EvaluateFeretY, kWorld);
  ComputeFeatureParallel(result, kSlotFeretElongation, EvaluateFeretElongation, kWorld);
  ComputeFeatureParallel(result, kSlotFeretMeanDiameter, EvaluateFeretMeanDiameter, kWorld);
  ComputeFeatureParallel(result, kSlotConvexPerimeter, EvaluateConvexPerimeter, kWorld);
  PendingDriver(result, kSlotGeneralFeret, kWorld);
  for (uint32_t slot : {kSlotFeretMinDiameter, kSlotFeretMinAngle, kSlotFeretMinDiameter, kSlotFeretMaxDiameter,
                        kSlotFeretMaxAngle, kSlotFeretMaxDiameter}) {
    PendingDriver(result, slot, kWorld);
  }
  ComputeFeatureParallel(result, kSlotClosure, EvaluateClosure, kWorld);
  PendingDriver(result, kSlotStrength, kPixel);
  PendingDriver(result, kSlotRelativeStrength, kPixel);
  PendingDriver(result, kSlotAverageStrength, kPixel);
  PendingDriver(result, kSlotCircleFitFirst, kWorld);
  PendingDriver(result, kSlotEllipseFitFirst, kWorld);
  PendingDriver(result, kSlotLineFitFirst, kWorld);

  // Every live edge has its label; the nearest-edgel slot belongs to the closest-edge
  // selection, which only needs its columns in step.
  result.feature_states[kSlotLabel] = kFeatureComputedForAll;
  const size_t length = static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, 0));
  result.feature_values[kSlotNearestEdgel].resize(length, 0.0);
  result.computed_flags[kSlotNearestEdgel].resize(length, kFeatureValueMissing);
}
