// The fixed order of the feature computation, the driver conventions and the
// generic parallel driver.
#include "features/feature_engine.h"

#include <algorithm>
#include <vector>

#include "features/convex_perimeter.h"
#include "result/edge_extent.h"
#include "features/edge_moments.h"
#include "features/feature_drivers.h"
#include "framework/calculation_probe.h"
#include "features/feature_slots.h"
#include "features/feret_diameters.h"
#include "framework/parallel_team.h"
#include "platform/mp/zav_mp.h"
#include "result/edge_selection.h"

namespace {

// ---- Per-edge evaluations of the generic driver ----

const EdgeRecord& Edge(EdgeSet& set, int64_t position) { return GetLiveEdge(GetEdgePool(set), position); }

// The evaluations share one signature so that the generic driver can run any of them. Each reads
// one live record and writes only to value, which the driver binds to the column entry of the
// edge's label.
void EvaluateLabel(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  value = static_cast<double>(Edge(set, position).label);
}
// Counts the pixel edgels directly, so the size does not depend on the selected view.
void EvaluateSize(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  value = static_cast<double>(Edge(set, position).pixel_edgels.Count());
}
// Reads whichever view the driver selected and needs at least one edgel in it.
void EvaluateFirstPointX(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  value = (*Edge(set, position).current_view)[0].x;
}
void EvaluateFirstPointY(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  value = (*Edge(set, position).current_view)[0].y;
}
void EvaluateLength(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeEdgeLength(Edge(set, position), value);
}
// The pixel sizes come from the set, while the edgels come from the record.
void EvaluateFastLength(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeFastLength(Edge(set, position), set.pixel_size_x, set.pixel_size_y, value);
}
void EvaluateCenterX(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeCenterOfGravityX(Edge(set, position), value);
}
void EvaluateCenterY(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeCenterOfGravityY(Edge(set, position), value);
}
void EvaluatePositionX(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputePositionX(Edge(set, position), value);
}
void EvaluatePositionY(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputePositionY(Edge(set, position), value);
}
void EvaluateBoxXMax(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeBoxXMax(Edge(set, position), value);
}
void EvaluateBoxYMax(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeBoxYMax(Edge(set, position), value);
}
void EvaluateBoxXMin(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeBoxXMin(Edge(set, position), value);
}
void EvaluateBoxYMin(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeBoxYMin(Edge(set, position), value);
}
void EvaluateClosure(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  IsClosedContour(Edge(set, position), value);
}
void EvaluateFeretX(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeFeretX(Edge(set, position), value);
}
void EvaluateFeretY(EdgeSet& set, int64_t position, const FeatureDeadline&, double& value) {
  ComputeFeretY(Edge(set, position), value);
}
// The number of directions is a setting of the set and can be very large, so the deadline goes
// along. A search that stops early still leaves a value and a computed flag behind;
// ComputeFeatures then marks the whole calculation as timed out.
void EvaluateFeretElongation(EdgeSet& set, int64_t position, const FeatureDeadline& deadline, double& value) {
  ComputeFeretElongation(Edge(set, position), set.feret_count, value, &deadline);
}
void EvaluateFeretMeanDiameter(EdgeSet& set, int64_t position, const FeatureDeadline& deadline, double& value) {
  ComputeFeretMeanDiameter(Edge(set, position), set.feret_count, value, &deadline);
}
void EvaluateConvexPerimeter(EdgeSet& set, int64_t position, const FeatureDeadline& deadline, double& value) {
  ComputeConvexPerimeter(Edge(set, position), set.feret_count, value, &deadline);
}

// ---- The parallel pass over the included edges ----

// What every part of one pass reads; each part writes only the entries of its own labels.
struct IncludedEdgePass {
  // The default of one part lets the calling thread run the whole list as part 0; a team start
  // replaces it before the workers run.
  int64_t part_count = 1;
  int64_t item_count = 0;
  size_t column_length = 0;
  const std::vector<int64_t>* positions = nullptr;
  const std::vector<int64_t>* labels = nullptr;
  const IncludedEdgeWork* work = nullptr;
};

// Has the form the worker team calls, and is also called directly for a pass without a team. The
// parts need no lock because they share the pass read-only and write to entries of different
// labels.
int64_t IncludedEdgeChunk(int64_t /*unused*/, int32_t part, void* context) {
  const IncludedEdgePass& pass = *static_cast<const IncludedEdgePass*>(context);
  const PartItemRange range = SplitItemsForPart(pass.item_count, pass.part_count, part);
  for (int64_t k = range.first; k < range.end; ++k) {
    const int64_t label = (*pass.labels)[static_cast<size_t>(k)];
    if (label < 0 || static_cast<size_t>(label) >= pass.column_length) continue;  // a label the columns do not cover
    (*pass.work)((*pass.positions)[static_cast<size_t>(k)], static_cast<size_t>(label));
  }
  return 0;
}

// Runs the pass's parts over a worker team, or as one part on the calling thread when
// the edges are few or no team starts.
void RunIncludedEdgePass(EdgeSet& set, IncludedEdgePass& pass) {
  // The tuning value divides; a value below 1 (never exported) counts as 1.
  const int64_t per_part = std::max<int64_t>(Value_10006700, 1);
  // With 300 edges per part, 1000 edges ask for 3 parts, while 599 give 1 and stay on the calling
  // thread.
  const int64_t parts = static_cast<int64_t>(static_cast<uint64_t>(pass.item_count) / static_cast<uint64_t>(per_part));
  if (parts < 2) {
    IncludedEdgeChunk(0, 0, &pass);
    return;
  }
  // Workers read records through the live-record index: build it here, once.
  GetLiveEdge(GetEdgePool(set), 0);
  ParallelTeam team;
  ClearParallelTeam(&team);
  ParallelTeamScope scope(&team);
  // The answer is the number of parts that really started, which is what the split has to use:
  // dividing the list by the number asked for could leave edges that no worker takes.
  const int64_t started = StartParallelTeam(&team, parts, kTeamStartOption);
  if (started < 1) {
    IncludedEdgeChunk(0, 0, &pass);
    return;
  }
  pass.part_count = started;
  ZavMpTeamRun(team.teamHandle, IncludedEdgeChunk, &pass);
  // The pass and the work it points to live on the caller's stack, so this function must not
  // return before the workers are done.
  ZavMpTeamWait(team.teamHandle, ZAV_MP_INFINITE);
  ZavMpTeamEnd(team.teamHandle);
  team.startedParts = 0;
}

// A calculation's deadline, or none for a result that has no time-out running.
void InitDeadline(const EdgeResult& result, FeatureDeadline& deadline) {
  // An earlier time-out counts at once, so the long loops give up at their first check, and
  // neither the timer nor the stop request is needed.
  if (result.timed_out) {
    deadline.MarkPassed();
    return;
  }
  // A negative time-out means no time limit, while 0 starts a deadline like any other value.
  if (result.timeout >= 0.0) deadline.Start(result.deadline);
  // The user's "* Stop *" ends the loops as a passed deadline does.
  deadline.WatchStop(calculation_probe::StopRequest());
}

}  // namespace

size_t NextLabelCount(const EdgeResult& result) {
  // Labels index the columns directly: a next label of 5 needs the entries 0 to 4. A negative next
  // label counts as no entries.
  return static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, 0));
}

// The columns the work writes to must already have been resized to the next label, because that
// count, and not the real column size, decides which labels are let through. The work is held by
// pointer only, which is enough since the call returns after the last edge is done.
void ForEachIncludedEdge(EdgeResult& result, bool parallel, const IncludedEdgeWork& work) {
  IncludedEdgePass pass;
  // The shorter list sets the count, so neither is read past its end if the two differ in length.
  pass.item_count = static_cast<int64_t>(std::min(result.included_positions.size(), result.included_labels.size()));
  pass.column_length = NextLabelCount(result);
  pass.positions = &result.included_positions;
  pass.labels = &result.included_labels;
  pass.work = &work;
  if (parallel) {
    RunIncludedEdgePass(*result.edge_set, pass);
  } else {
    IncludedEdgeChunk(0, 0, &pass);
  }
}

const EdgeRecord& IncludedEdge(EdgeResult& result, int64_t position) { return Edge(*result.edge_set, position); }

bool SlotRequested(const EdgeResult& result, uint32_t slot) { return result.requested_features[slot] == 1; }

bool SlotComplete(const EdgeResult& result, uint32_t slot) {
  const int32_t state = result.feature_states[slot];
  return state == kFeatureComputedForIncluded || state == kFeatureComputedForAll;
}

// A label beyond the column simply has no value yet, so columns that lag behind the labels can be
// asked too.
bool SlotHasValue(const EdgeResult& result, uint32_t slot, size_t label) {
  const std::vector<uint32_t>& flags = result.computed_flags[slot];
  return label < flags.size() && flags[label] == kFeatureValueComputed;
}

size_t ResizeSlotColumns(EdgeResult& result, uint32_t slot) {
  // Has to be read before the resize, since callers use it to tell new entries from kept ones.
  const size_t old_count = result.feature_values[slot].size();
  const size_t length = NextLabelCount(result);
  // Should the next label have gone down, this also cuts entries off the end.
  result.feature_values[slot].resize(length);
  result.computed_flags[slot].resize(length);
  return old_count;
}

void ClearAllSlotFlags(EdgeResult& result, uint32_t slot) {
  std::fill(result.computed_flags[slot].begin(), result.computed_flags[slot].end(), kFeatureValueMissing);
}

void ClearFlagsFrom(EdgeResult& result, uint32_t slot, size_t old_count) {
  std::vector<uint32_t>& flags = result.computed_flags[slot];
  // The old count can exceed the present size after such a cut, and the start of the fill must not
  // lie past the end.
  const size_t first = std::min(old_count, flags.size());
  std::fill(flags.begin() + static_cast<std::ptrdiff_t>(first), flags.end(), kFeatureValueMissing);
}

// Reads the slot's state, so it has to run before the state settles.
void ClearSlotFlags(EdgeResult& result, uint32_t slot, size_t old_count) {
  ClearFlagsFrom(result, slot, result.feature_states[slot] == kFeatureNotRequested ? 0 : old_count);
}

namespace {

// The generic driver for a slot that depends on no other. The view is selected and the columns get
// their full length before any edge is evaluated, because the evaluations write through references
// into the column and a resize during the pass would invalidate them.
void ComputeFeatureParallel(FeatureRun& run, uint32_t slot, FeatureEvaluation evaluation, uint32_t view) {
  EdgeResult& result = run.result;
  if (SkipUnrequested(result, slot, {slot})) return;
  SelectEdgelView(*result.edge_set, view);
  const size_t old_count = ResizeSlotColumns(result, slot);
  const int32_t state = result.feature_states[slot];
  ClearSlotFlags(result, slot, old_count);
  if (state == kFeatureNotRequested || state == kFeatureRequested) {
    EdgeSet& set = *result.edge_set;
    const bool fresh = state == kFeatureNotRequested;
    // A fresh pass has just had all its flags cleared and needs no lookup. Otherwise, if labels 0
    // and 1 have their values and label 2 is new, only label 2 is evaluated.
    ForEachIncludedEdge(result, fresh, [&](int64_t position, size_t label) {
      if (!fresh && SlotHasValue(result, slot, label)) return;
      evaluation(set, position, run.deadline, result.feature_values[slot][label]);
      result.computed_flags[slot][label] = kFeatureValueComputed;
    });
  }
  // Reached in every state of a requested slot, also when there was nothing to compute.
  SettleFeatureState(result, slot);
}

}  // namespace

// Computes a single slot under the caller's deadline. The run only holds references, so result and
// deadline need to live no longer than this call.
void ComputeFeatureParallel(EdgeResult& result, uint32_t slot, FeatureEvaluation evaluation, uint32_t view,
                            const FeatureDeadline& deadline) {
  FeatureRun run{result, deadline};
  ComputeFeatureParallel(run, slot, evaluation, view);
}

// Runs every driver once in a fixed order. A driver that computes several slots together comes
// before the drivers of those single slots, which then find their values done; changing the order
// would cost repeated work.
void ComputeFeatures(EdgeResult& result) {
  constexpr uint32_t kPixel = kFeatureViewPixel;
  constexpr uint32_t kWorld = kFeatureViewWorld;
  // One deadline serves all passes: once it has passed in one of them, the long loops of the later
  // ones stop at their first check. It cannot be copied, so it is set up in place and shared by
  // reference.
  FeatureDeadline deadline;
  InitDeadline(result, deadline);
  FeatureRun run{result, deadline};

  // Label and size are taken in the pixel view; the later passes that are given a view work in the
  // world view.
  ComputeFeatureParallel(run, kSlotLabel, EvaluateLabel, kPixel);
  ComputeFeatureParallel(run, kSlotSize, EvaluateSize, kPixel);
  ComputeFeatureParallel(run, kSlotFirstPointX, EvaluateFirstPointX, kWorld);
  ComputeFeatureParallel(run, kSlotFirstPointY, EvaluateFirstPointY, kWorld);
  // Comes before the length and the box bounds, because tortuosity needs both and can fill their
  // slots on the way.
  RunTortuosityPass(run, kWorld);
  ComputeFeatureParallel(run, kSlotLength, EvaluateLength, kWorld);
  ComputeFeatureParallel(run, kSlotFastLength, EvaluateFastLength, kWorld);
  // The joint moment pass goes first, then angle and elongation alone, and the centre of gravity
  // last, since the moment kernels can deliver the centre as well.
  RunMomentPass(run, kWorld);
  RunMomentAnglePass(run, kWorld, false);
  RunMomentElongationPass(run, kWorld);
  ComputeFeatureParallel(run, kSlotCenterX, EvaluateCenterX, kWorld);
  ComputeFeatureParallel(run, kSlotCenterY, EvaluateCenterY, kWorld);
  ComputeFeatureParallel(run, kSlotPositionX, EvaluatePositionX, kWorld);
  ComputeFeatureParallel(run, kSlotPositionY, EvaluatePositionY, kWorld);
  // Each row ties an extreme point to the box bound it lies on. The joint kernel finds both in one
  // go, the given kernel takes a bound that is already known, and the evaluation computes the
  // bound alone.
  const struct {
    uint32_t extreme;
    uint32_t bound;
    ExtremeJointKernel joint;
    ExtremeGivenKernel given;
    FeatureEvaluation evaluation;
  } extremes[] = {
      {kSlotYMinAtXMax, kSlotBoxXMax, ComputeYMinAtXMax, ComputeYMinAtX, EvaluateBoxXMax},
      {kSlotXMaxAtYMax, kSlotBoxYMax, ComputeXMaxAtYMax, ComputeXMaxAtY, EvaluateBoxYMax},
      {kSlotYMaxAtXMin, kSlotBoxXMin, ComputeYMaxAtXMin, ComputeYMaxAtX, EvaluateBoxXMin},
      {kSlotXMinAtYMin, kSlotBoxYMin, ComputeXMinAtYMin, ComputeXMinAtY, EvaluateBoxYMin},
  };
  // Within a row the extreme goes first, so that a bound found along with it is not computed
  // again.
  for (const auto& e : extremes) {
    RunExtremePointPass(run, e.extreme, e.bound, e.joint, e.given, kWorld);
    ComputeFeatureParallel(run, e.bound, e.evaluation, kWorld);
  }
  ComputeFeatureParallel(run, kSlotFeretX, EvaluateFeretX, kWorld);
  ComputeFeatureParallel(run, kSlotFeretY, EvaluateFeretY, kWorld);
  ComputeFeatureParallel(run, kSlotFeretElongation, EvaluateFeretElongation, kWorld);
  ComputeFeatureParallel(run, kSlotFeretMeanDiameter, EvaluateFeretMeanDiameter, kWorld);
  ComputeFeatureParallel(run, kSlotConvexPerimeter, EvaluateConvexPerimeter, kWorld);
  RunGeneralFeretPass(run, kWorld);
  // The pair search yields diameter, angle and both edgel indices at once; the two single passes
  // after it serve a request for only one of the values. The maximum feret follows the same
  // pattern.
  RunFeretPairPass(run, kSlotFeretMinDiameter, kSlotFeretMinAngle, kSlotFeretMinFirstIndex, kSlotFeretMinSecondIndex,
                   FindMinFeret, kWorld);
  RunFeretPass(run, kSlotFeretMinAngle, kSlotFeretMinFirstIndex, kSlotFeretMinSecondIndex, FindMinFeretAngle, kWorld);
  RunFeretPass(run, kSlotFeretMinDiameter, kSlotFeretMinFirstIndex, kSlotFeretMinSecondIndex, FindMinFeretDiameter,
               kWorld);
  RunFeretPairPass(run, kSlotFeretMaxDiameter, kSlotFeretMaxAngle, kSlotFeretMaxFirstIndex, kSlotFeretMaxSecondIndex,
                   FindMaxFeret, kWorld);
  RunFeretPass(run, kSlotFeretMaxAngle, kSlotFeretMaxFirstIndex, kSlotFeretMaxSecondIndex, FindMaxFeretAngle, kWorld);
  RunFeretPass(run, kSlotFeretMaxDiameter, kSlotFeretMaxFirstIndex, kSlotFeretMaxSecondIndex, FindMaxFeretDiameter,
               kWorld);
  ComputeFeatureParallel(run, kSlotClosure, EvaluateClosure, kWorld);
  // The relative and average strengths derive from the strength, so this pass has to precede both.
  RunStrengthPass(run, false);
  RunRelativeStrengthPass(run);
  RunAverageStrengthPass(run);
  RunCircleFitPass(run, kWorld);
  RunEllipseFitPass(run, kWorld);
  RunLineFitPass(run, kWorld);

  // Every live edge has its label; the nearest-edgel slot belongs to the closest-edge
  // selection, which only needs its columns in step.
  result.feature_states[kSlotLabel] = kFeatureComputedForAll;
  // Each pass shows its own view only when it computes: the set then shows the view of
  // the last pass, the world view, whichever passes ran.
  SelectEdgelView(*result.edge_set, kWorld);
  // Taken from the set again here, because this slot has no driver above that would bring its
  // columns to length.
  const size_t length = NextLabelCount(result);
  // Entries already present keep their values and flags; only new ones start as 0.0 and missing.
  result.feature_values[kSlotNearestEdgel].resize(length, 0.0);
  result.computed_flags[kSlotNearestEdgel].resize(length, kFeatureValueMissing);
  // Values cut short by the deadline must not pass for results: the calculation ends as
  // timed out.
  if (deadline.Passed()) result.timed_out = true;
}
