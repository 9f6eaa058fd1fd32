// Drivers of the feret features: a diameter with its angle and bounding edgels, one of
// them alone, and the general feret along a fixed direction or relative to each edge's
// moment angle.
#include <cmath>
#include <cstddef>

#include "features/feature_drivers.h"
#include "features/feature_slots.h"
#include "features/feret_diameters.h"
#include "result/edge_selection.h"

namespace {

// The index slots carry the state of the slot they were computed with.
void SettleWithIndices(EdgeResult& result, uint32_t slot, uint32_t first_index, uint32_t second_index) {
  if (result.feature_states[slot] == kFeatureComputedForAll) return;
  SettleFeatureState(result, slot);
  result.feature_states[first_index] = result.feature_states[slot];
  result.feature_states[second_index] = result.feature_states[slot];
}

void StoreIndexFlags(EdgeResult& result, size_t label, uint32_t first_index, uint32_t second_index) {
  result.computed_flags[first_index][label] = kFeatureValueComputed;
  result.computed_flags[second_index][label] = kFeatureValueComputed;
}

// A single feret slot with its two index slots, for edges chosen by the state: the work
// computes one edge.
void RunFeretSlotPass(FeatureRun& run, uint32_t feret, uint32_t first_index, uint32_t second_index, uint32_t view,
                      bool parallel, const IncludedEdgeWork& work) {
  EdgeResult& result = run.result;
  if (SkipUnrequested(result, feret, {feret, first_index, second_index})) return;
  SelectEdgelView(*result.edge_set, view);
  const int32_t state = result.feature_states[feret];
  PrepareSlotColumns(result, {feret, first_index, second_index}, state == kFeatureNotRequested);
  if (state == kFeatureNotRequested) {
    ForEachIncludedEdge(result, parallel, work);
  } else if (state == kFeatureRequested) {
    ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
      if (!SlotHasValue(result, feret, label)) work(position, label);
    });
  }
  SettleWithIndices(result, feret, first_index, second_index);
}

}  // namespace

void RunFeretPairPass(FeatureRun& run, uint32_t d, uint32_t a, uint32_t i1, uint32_t i2, FeretPairKernel kernel,
                      uint32_t view) {
  EdgeResult& result = run.result;
  EdgeSet& set = *result.edge_set;
  if (!SlotRequested(result, d) || !SlotRequested(result, a)) {
    if (result.feature_states[d] == kFeatureRequested && result.feature_states[a] == kFeatureRequested) {
      for (uint32_t s : {a, d, i1, i2}) ResizeFeatureColumns(result, s);
    }
    return;
  }
  SelectEdgelView(set, view);
  const int32_t d_state = result.feature_states[d];
  const int32_t a_state = result.feature_states[a];
  const bool fresh = d_state == kFeatureNotRequested || a_state == kFeatureNotRequested;
  PrepareSlotColumns(result, {d, a, i1, i2}, fresh);
  auto work = [&](int64_t position, size_t label) {
    auto& v = result.feature_values;
    kernel(IncludedEdge(result, position), set.feret_count, set.feret_start_angle, set.feret_end_angle, v[a][label],
           v[d][label], v[i1][label], v[i2][label], &run.deadline);
    result.computed_flags[a][label] = kFeatureValueComputed;
    result.computed_flags[d][label] = kFeatureValueComputed;
    StoreIndexFlags(result, label, i1, i2);
  };
  if (fresh) {
    ForEachIncludedEdge(result, true, work);
  } else if (d_state == kFeatureRequested || a_state == kFeatureRequested) {
    ForEachIncludedEdge(result, false, [&](int64_t position, size_t label) {
      if (!SlotHasValue(result, a, label) || !SlotHasValue(result, d, label)) work(position, label);
    });
  }
  SettleWithIndices(result, d, i1, i2);
  SettleWithIndices(result, a, i1, i2);
}

void RunFeretPass(FeatureRun& run, uint32_t f, uint32_t i1, uint32_t i2, FeretSingleKernel kernel, uint32_t view) {
  EdgeResult& result = run.result;
  EdgeSet& set = *result.edge_set;
  RunFeretSlotPass(run, f, i1, i2, view, true, [&](int64_t position, size_t label) {
    auto& v = result.feature_values;
    kernel(IncludedEdge(result, position), set.feret_count, set.feret_start_angle, set.feret_end_angle, v[f][label],
           v[i1][label], v[i2][label], &run.deadline);
    result.computed_flags[f][label] = kFeatureValueComputed;
    StoreIndexFlags(result, label, i1, i2);
  });
}

void RunGeneralFeretPass(FeatureRun& run, uint32_t view) {
  EdgeResult& result = run.result;
  const double g = result.edge_set->feret_general_angle;
  constexpr uint32_t f = kSlotGeneralFeret;
  constexpr uint32_t i1 = kSlotGeneralFeretFirstIndex;
  constexpr uint32_t i2 = kSlotGeneralFeretSecondIndex;
  if (g >= 0.0 && g <= 360.0) {
    RunFeretSlotPass(run, f, i1, i2, view, true, [&](int64_t position, size_t label) {
      auto& v = result.feature_values;
      ComputeFeretAtAngle(IncludedEdge(result, position), g, v[f][label], v[i1][label], v[i2][label]);
      result.computed_flags[f][label] = kFeatureValueComputed;
      StoreIndexFlags(result, label, i1, i2);
    });
    return;
  }
  // Neither a fixed direction nor one relative to the moment angle: nothing to measure.
  if (g < 999.0) return;
  // Relative to each edge's moment angle, which every included edge then needs.
  const double offset = g - 999.0;
  if (!SlotComplete(result, kSlotMomentAngle)) RunMomentAnglePass(run, view, true);
  // The relative directions are measured on the calling thread.
  RunFeretSlotPass(run, f, i1, i2, view, false, [&](int64_t position, size_t label) {
    auto& v = result.feature_values;
    if (!SlotHasValue(result, kSlotMomentAngle, label)) return;  // no moment angle to measure along
    const double direction = std::fmod(offset + v[kSlotMomentAngle][label], 360.0);
    ComputeFeretAtAngle(IncludedEdge(result, position), direction, v[f][label], v[i1][label], v[i2][label]);
    result.computed_flags[f][label] = kFeatureValueComputed;
    StoreIndexFlags(result, label, i1, i2);
  });
}
