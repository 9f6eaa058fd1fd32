// Drivers of the line, circle and ellipse fits: each fills its block of slots from one
// fit per edge.
#include <array>
#include <cstddef>

#include "features/feature_drivers.h"
#include "features/feature_slots.h"
#include "features/fit_features.h"
#include "result/edge_selection.h"

namespace {

// The slots of a block in the order of its fit function's outputs.
template <size_t N>
using BlockSlots = std::array<uint32_t, N>;

// The first slot stands for the whole block: its state and its values decide what is computed, and
// its final state is copied to the others. This holds because one fit writes and flags all N slots
// of a label together, so they are filled or empty as one.
template <size_t N, typename Fit>
void RunFitBlockPass(FeatureRun& run, const BlockSlots<N>& slots, uint32_t view, Fit fit) {
  EdgeResult& result = run.result;
  const uint32_t first = slots[0];
  if (SkipUnrequested(result, first, slots)) return;
  // The view is selected before any fit runs, since the fits read their edgels through the edge's
  // current view.
  SelectEdgelView(*result.edge_set, view);
  const int32_t state = result.feature_states[first];
  PrepareSlotColumns(result, slots, state == kFeatureNotRequested);
  auto work = [&](int64_t position, size_t label) {
    std::array<double*, N> outputs;
    // outputs[i] points into the column of slots[i] at this label, so the fit writes its results
    // in place; the columns must be prepared before work runs.
    for (size_t i = 0; i < N; ++i) outputs[i] = &result.feature_values[slots[i]][label];
    fit(IncludedEdge(result, position), outputs);
    for (uint32_t s : slots) result.computed_flags[s][label] = kFeatureValueComputed;
  };
  if (state == kFeatureNotRequested) {
    ForEachIncludedEdge(result, true, work);
  } else if (state == kFeatureRequested) {
    // Labels whose first slot already has a value are passed over, so this branch fits just the
    // edges still without one.
    ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
      if (!SlotHasValue(result, first, label)) work(position, label);
    });
  }
  if (result.feature_states[first] == kFeatureComputedForAll) return;
  SettleFeatureState(result, first);
  for (uint32_t s : slots) result.feature_states[s] = result.feature_states[first];
}

}  // namespace

void RunCircleFitPass(FeatureRun& run, uint32_t view) {
  constexpr BlockSlots<5> kSlots = {kSlotCircleFitFirst, kSlotCircleFitCenterY, kSlotCircleFitRadius,
                                    kSlotCircleFitError, kSlotCircleFitCoverage};
  // o[i] belongs to kSlots[i], so the slot list must follow the parameter order of the fit
  // function: o[2], the radius, lands in kSlotCircleFitRadius.
  RunFitBlockPass(run, kSlots, view, [](const EdgeRecord& edge, const std::array<double*, 5>& o) {
    ComputeCircleFitFeatures(edge, *o[0], *o[1], *o[2], *o[3], *o[4]);
  });
}

void RunEllipseFitPass(FeatureRun& run, uint32_t view) {
  // The fit gives the major axis before the minor one.
  constexpr BlockSlots<7> kSlots = {kSlotEllipseFitFirst,     kSlotEllipseFitCenterY, kSlotEllipseFitMajorAxis,
                                    kSlotEllipseFitMinorAxis, kSlotEllipseFitAngle,   kSlotEllipseFitError,
                                    kSlotEllipseFitCoverage};
  RunFitBlockPass(run, kSlots, view, [](const EdgeRecord& edge, const std::array<double*, 7>& o) {
    ComputeEllipseFitFeatures(edge, *o[0], *o[1], *o[2], *o[3], *o[4], *o[5], *o[6]);
  });
}

void RunLineFitPass(FeatureRun& run, uint32_t view) {
  // The fit gives error and validity before the segment ends.
  constexpr BlockSlots<7> kSlots = {kSlotLineFitFirst,    kSlotLineFitB,     kSlotLineFitC,  kSlotLineFitError,
                                    kSlotLineFitValidity, kSlotLineFitStart, kSlotLineFitEnd};
  RunFitBlockPass(run, kSlots, view, [](const EdgeRecord& edge, const std::array<double*, 7>& o) {
    ComputeLineFitFeatures(edge, *o[0], *o[1], *o[2], *o[3], *o[4], *o[5], *o[6]);
  });
}
