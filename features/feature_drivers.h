// The drivers of the feature engine and what they share.
//
// Every driver follows one convention, so that a slot's columns, flags and state mean the
// same whichever driver wrote them: it selects the edgel view; a principal slot that is
// not requested only has its columns grown while its state is 1; otherwise the columns of
// every slot it writes grow to the edge set's next label, and by the principal slot's
// state it computes every included edge (0), the included edges that lack a value (1, on
// the calling thread, in list order) or nothing (2 and 3); at the end the state settles.
//
// Some slots are computed together or from one another: the extreme points with a box
// bound, tortuosity with the length and the box, the moment elongation and angle with the
// centre of gravity, the derived strengths from the strength, a feret diameter with its
// angle and bounding edgels, and each fit as a block. Their drivers reuse the stored
// values of a slot they depend on when it is complete (state 2 or 3) and fill the slots
// they compute on the way, so that the later driver of such a slot finds it done.
#ifndef ZEDGE_FEATURES_FEATURE_DRIVERS_H
#define ZEDGE_FEATURES_FEATURE_DRIVERS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "features/feature_deadline.h"
#include "features/feature_slots.h"
#include "result/edge_result.h"

// One run of the engine over a result: the result and the deadline its long loops obey.
struct FeatureRun {
  EdgeResult& result;
  const FeatureDeadline& deadline;
};

// ---- Shared steps ----

// The work of a pass for one included edge: its live position and its label. It writes
// only the entries at that label, so that parts of a pass run at once.
using IncludedEdgeWork = std::function<void(int64_t position, size_t label)>;

// Runs the work for every included edge in list order; with parallel set and enough
// edges the list is split into equal runs over a worker team. The values are the same
// either way. Labels the columns do not cover are skipped.
void ForEachIncludedEdge(EdgeResult& result, bool parallel, const IncludedEdgeWork& work);

// The entry count of a column in step with the labels.
size_t NextLabelCount(const EdgeResult& result);
const EdgeRecord& IncludedEdge(EdgeResult& result, int64_t position);
bool SlotRequested(const EdgeResult& result, uint32_t slot);
// State 2 or 3: every included edge has its value.
bool SlotComplete(const EdgeResult& result, uint32_t slot);
bool SlotHasValue(const EdgeResult& result, uint32_t slot, size_t label);
// Grows both columns to the next label (contents kept) and answers the values column's
// entry count before.
size_t ResizeSlotColumns(EdgeResult& result, uint32_t slot);
// Clears the computed flags: all of them in state 0, else those from old_count on.
void ClearSlotFlags(EdgeResult& result, uint32_t slot, size_t old_count);
void ClearAllSlotFlags(EdgeResult& result, uint32_t slot);
void ClearFlagsFrom(EdgeResult& result, uint32_t slot, size_t old_count);
// The not-requested case of a driver: true when the principal slot is not requested;
// while it is in state 1 the columns of the slots the driver writes grow with the labels.
template <typename Slots>
bool SkipUnrequested(EdgeResult& result, uint32_t principal, const Slots& written) {
  if (SlotRequested(result, principal)) return false;
  if (result.feature_states[principal] == kFeatureRequested) {
    for (uint32_t s : written) ResizeFeatureColumns(result, s);
  }
  return true;
}
inline bool SkipUnrequested(EdgeResult& result, uint32_t principal, std::initializer_list<uint32_t> written) {
  return SkipUnrequested<std::initializer_list<uint32_t>>(result, principal, written);
}

// Grows the columns of the slots a pass writes; fresh clears all their flags, else only
// those of the new entries.
template <typename Slots>
void PrepareSlotColumns(EdgeResult& result, const Slots& written, bool fresh) {
  for (uint32_t s : written) {
    const size_t old_count = ResizeSlotColumns(result, s);
    if (fresh) {
      ClearAllSlotFlags(result, s);
    } else {
      ClearFlagsFrom(result, s, old_count);
    }
  }
}
inline void PrepareSlotColumns(EdgeResult& result, std::initializer_list<uint32_t> written, bool fresh) {
  PrepareSlotColumns<std::initializer_list<uint32_t>>(result, written, fresh);
}

// Writes a value with its computed flag.
inline void StoreSlotValue(EdgeResult& result, uint32_t slot, size_t label, double value) {
  result.feature_values[slot][label] = value;
  result.computed_flags[slot][label] = 2;
}

// ---- Dependent features ----

using ExtremeJointKernel = void (*)(const EdgeRecord& edge, double& extreme, double& bound);
using ExtremeGivenKernel = void (*)(const EdgeRecord& edge, double bound, double& extreme);

void RunExtremePointPass(FeatureRun& run, uint32_t extreme, uint32_t bound, ExtremeJointKernel joint,
                         ExtremeGivenKernel given, uint32_t view);
// Answers true when strength values exist (the edges carry gradient magnitudes).
bool RunStrengthPass(FeatureRun& run, bool force);
void RunAverageStrengthPass(FeatureRun& run);
void RunRelativeStrengthPass(FeatureRun& run);
void RunTortuosityPass(FeatureRun& run, uint32_t view);
void RunMomentPass(FeatureRun& run, uint32_t view);
void RunMomentAnglePass(FeatureRun& run, uint32_t view, bool force);
void RunMomentElongationPass(FeatureRun& run, uint32_t view);

// ---- Ferets ----

// A feret search of one edge: angle (or diameter) first when it writes one value.
using FeretPairKernel = void (*)(const EdgeRecord& edge, double count, double start, double end, double& angle,
                                 double& diameter, double& min_index, double& max_index,
                                 const FeatureDeadline* deadline);
using FeretSingleKernel = void (*)(const EdgeRecord& edge, double count, double start, double end, double& value,
                                   double& min_index, double& max_index, const FeatureDeadline* deadline);

void RunFeretPairPass(FeatureRun& run, uint32_t diameter, uint32_t angle, uint32_t first_index, uint32_t second_index,
                      FeretPairKernel kernel, uint32_t view);
void RunFeretPass(FeatureRun& run, uint32_t feret, uint32_t first_index, uint32_t second_index,
                  FeretSingleKernel kernel, uint32_t view);
void RunGeneralFeretPass(FeatureRun& run, uint32_t view);

// ---- Fits ----

void RunCircleFitPass(FeatureRun& run, uint32_t view);
void RunEllipseFitPass(FeatureRun& run, uint32_t view);
void RunLineFitPass(FeatureRun& run, uint32_t view);

#endif
