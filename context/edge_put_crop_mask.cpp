// Put, crop and mask application on a result's edges.
#include "context/edge_put_crop_mask.h"

#include <cmath>
#include <vector>

#include "features/feature_engine.h"
#include "features/feature_slots.h"
#include "framework/conversions.h"
#include "platform/core/zav_core.h"
#include "chains/result_approximation.h"
#include "chains/split_and_merge.h"
#include "context/edge_editing.h"
#include "context/edge_select.h"
#include "result/edge_selection.h"
#include "result/live_edge_parts.h"
#include "context/edge_sort.h"
#include "result/result_state.h"
#include "context/result_vocabulary.h"

namespace {

constexpr int64_t kLabelCode = 1;

bool IsCalibrated(const EdgeResult& result) {
  return result.own_id != 0 &&
         ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, static_cast<ZavId>(result.own_id), nullptr) == 1;
}

// After a put every known feature must be computed again for the new edges; the label
// is known for every edge at once.
void RequestFeaturesAgain(EdgeResult& result) {
  for (int f = 1; f < kFeatureSlotCount; ++f)
    if (result.feature_states[static_cast<size_t>(f)] != kFeatureNotRequested)
      result.feature_states[static_cast<size_t>(f)] = kFeatureRequested;
  if (result.approximation_state != kItemNone) result.approximation_state = kItemSome;
}

// The values of an edge whose shape changed are stale: its computed flags are cleared
// and every feature that had one is requested again. The label stays true.
void ForgetEdgeFeatures(EdgeResult& result, int64_t label) {
  if (label < 0) return;
  for (int f = 1; f < kFeatureSlotCount; ++f) {
    auto& flags = result.computed_flags[static_cast<size_t>(f)];
    if (label >= static_cast<int64_t>(flags.size())) continue;
    flags[static_cast<size_t>(label)] = kFeatureValueMissing;
    result.feature_states[static_cast<size_t>(f)] = kFeatureRequested;
  }
}

// A feature computed for the included edges is computed for all when no excluded edge
// lacks its value.
void PromoteCompleteFeatures(EdgeResult& result) {
  EdgeSet& set = *result.edge_set;
  for (int f = 0; f < kFeatureSlotCount; ++f) {
    if (result.feature_states[static_cast<size_t>(f)] != kFeatureComputedForIncluded) continue;
    const auto& flags = result.computed_flags[static_cast<size_t>(f)];
    bool complete = true;
    for (int64_t position : result.excluded_positions) {
      const auto label = static_cast<size_t>(GetLiveEdge(set.pool, position).label);
      if (label >= flags.size() || flags[label] != kFeatureValueComputed) {
        complete = false;
        break;
      }
    }
    if (complete) result.feature_states[static_cast<size_t>(f)] = kFeatureComputedForAll;
  }
}

// Which part of the edge a crop condition moves or drops, and where the cut falls.
struct CropPlan {
  int64_t k = 0;
  bool keep_head = false;  // the tail leaves
};

CropPlan PlanCrop(int64_t condition, int64_t index) {
  const int64_t next = SaturatingAdd<int64_t>(index, 1);
  switch (condition) {
    case 5: return {next, true};
    case 7: return {index, true};
    case 8: return {next, false};
    default: return {index, false};  // 6, and 0
  }
}

// True when the condition takes every edgel of an edge of n edgels.
bool TakesWholeEdge(int64_t condition, const CropPlan& plan, int64_t n) {
  if (condition == 0) return false;  // an empty part is never widened to the whole edge
  return plan.keep_head ? plan.k <= 0 : plan.k >= n;
}

void SetLastEdgeIncluded(EdgeSet& set, bool included) { SetEdgeIncluded(set, GetLiveEdgeCount(set) - 1, included); }

// The whole edge excluded or deleted through the label test.
int TakeWholeEdge(EdgeResult& result, int64_t operation, int64_t label) {
  if (CheckResultTypeAvailable(result, kLabelCode, nullptr, kSelectIncludedEdges, false) != kAvailable)
    return kSelectUnavailable;
  if (result.included_count == 0) return kSelectDone;
  const auto value = static_cast<double>(label);
  if (operation == kSelectDelete) {
    SelectByFeatureValue(result, 0, 2, value, value);
  } else {
    MarkByFeatureValue(result, 0, 2, value, value, IsNotOnly(operation), false);
  }
  FinishSelection(result, !IsNotOnly(operation));
  return kSelectDone;
}

bool MaskIsZeroAt(const MaskView& mask, const EdgePoint& p) {
  // Rounded half away from zero; a position outside the mask counts as kept.
  const double column = std::round(p.x);
  const double row = std::round(p.y);
  if (!(column >= 0.0 && row >= 0.0 && column < static_cast<double>(mask.size_x) &&
        row < static_cast<double>(mask.size_y)))
    return false;
  const auto offset = static_cast<int64_t>(row) * mask.pitch_bytes + static_cast<int64_t>(column);
  return (mask.data[offset] == 0) != mask.complemented;
}

int64_t LiveByLabel(const EdgeResult& result, int64_t label) {
  if (label < 1 || label >= static_cast<int64_t>(result.label_map.size())) return -1;
  return result.label_map[static_cast<size_t>(label)];
}

// Crops the live edge at a position (arguments already checked).
int CropEdgeAt(EdgeResult& result, int64_t operation, int64_t condition, int64_t position, int64_t index);

}  // namespace

void SetLiveAttributeStates(EdgeResult& result) {
  EdgeSet& set = *result.edge_set;
  // Per part, the edges holding angles and those holding magnitudes.
  LiveEdgeParts parts(set);
  std::vector<LiveAttributeHolding> held(static_cast<size_t>(parts.Count()));
  parts.Run([&](int64_t p) {
    const PartItemRange range = parts.Range(p);
    LiveAttributeHolding h;  // counted here, not in `held`, whose parts share cache lines
    for (int64_t i = range.first; i < range.end; ++i) CountAttributeHolding(GetLiveEdge(set.pool, i), h);
    held[static_cast<size_t>(p)] = h;
  });
  LiveAttributeHolding all;
  for (const LiveAttributeHolding& h : held) {
    all.angles += h.angles;
    all.magnitudes += h.magnitudes;
  }
  SetLiveAttributeStates(result, all);
}

void SetLiveAttributeStates(EdgeResult& result, const LiveAttributeHolding& holding) {
  const int64_t live = GetLiveEdgeCount(*result.edge_set);
  auto state = [live](int64_t held) { return held == 0 ? kItemNone : held == live ? kItemAll : kItemSome; };
  result.item_states[kItemEdgelAngles] = state(holding.angles);
  result.item_states[kItemEdgelMagnitudes] = state(holding.magnitudes);
}

int PutEdges(EdgeResult& result, int64_t n, const int64_t* labels, const double* xs, const double* ys,
             const double* angles, const double* magnitudes) {
  if (n <= 0 || xs == nullptr || ys == nullptr) return 0;
  EdgeSet& set = *result.edge_set;
  const uint64_t calibration = IsCalibrated(result) ? result.own_id : 0;
  // Each edge is appended once and filled through the record the append hands back, so a
  // put of many edges costs time in proportion to its edgels.
  for (int64_t start = 0; start < n;) {
    int64_t end = n;
    if (labels != nullptr)
      for (end = start + 1; end < n && labels[end] == labels[start];) ++end;
    EdgeRecord& edge =
        CreateEdgeWithEdgels(set, end - start, xs + start, ys + start, angles != nullptr ? angles + start : nullptr,
                             magnitudes != nullptr ? magnitudes + start : nullptr, calibration);
    edge.put = kEdgePutByUser;
    start = end;
  }
  RebuildEdgeLists(result);
  RequestFeaturesAgain(result);
  SetLiveAttributeStates(result);
  MarkAttributeSlotComplete(result, kItemEdgelAngles, kAttributeSlotAngle);
  MarkAttributeSlotComplete(result, kItemEdgelMagnitudes, kAttributeSlotMagnitude);
  ComputeFeatures(result);
  ConsolidateFeatureStates(result);
  RunChainApproximation(result);
  UpdateResultStatus(result, true);
  SortEdges(result, 0, 0, 0);
  return 0;
}

int64_t ResolveNamedEdge(const EdgeResult& result, int64_t parameter) {
  int64_t p = parameter;
  if (p >= 0 && (p & kSelectLabelFlag) != 0) p -= kSelectLabelFlag;
  if (p >= 0 && (p & kSelectPositionFlag) != 0) {
    const int64_t position = p - kSelectPositionFlag;
    if (position >= result.included_count || position >= static_cast<int64_t>(result.included_positions.size()))
      return -1;
    return result.included_positions[static_cast<size_t>(position)];
  }
  return LiveByLabel(result, p);
}

int SplitEdgeAtEdgel(EdgeResult& result, int64_t operation, int64_t condition, int64_t criterion, int64_t edge,
                     int64_t index) {
  if (!IsSelectOperation(operation) || !(condition == 0 || (condition >= 5 && condition <= 8)) ||
      criterion != kCropCriterion)
    return kSelectBadValue;
  const int64_t position = ResolveNamedEdge(result, edge);
  if (position < 0) return kSelectUnavailable;
  return CropEdgeAt(result, operation, condition, position, index);
}

namespace {

int CropEdgeAt(EdgeResult& result, int64_t operation, int64_t condition, int64_t position, int64_t index) {
  EdgeSet& set = *result.edge_set;
  const CropPlan plan = PlanCrop(condition, index);
  const int64_t label = GetLiveEdge(set.pool, position).label;
  const int64_t n = GetLiveEdge(set.pool, position).EdgelCount();
  const bool only = !IsNotOnly(operation);
  bool cut = false;
  if (operation == kSelectDelete) {
    cut = CropEdge(set, position, plan.k, plan.keep_head);
    if (cut) ForgetEdgeFeatures(result, label);
  } else {
    if (only) {
      IncludeEdges(set, kAllEdges);
      RebuildEdgeLists(result);
      UpdateResultStatus(result, true);
    }
    EdgeRecord* part = nullptr;
    cut = SplitEdge(set, position, plan.k, plan.keep_head, &part);
    if (cut) {
      const bool include = operation == kSelectInclude || operation == kSelectIncludeOnly;
      if (operation == kSelectIncludeOnly) ExcludeEdges(set, kAllEdges);
      SetLastEdgeIncluded(set, include);
      ForgetEdgeFeatures(result, label);
      ForgetEdgeFeatures(result, part->label);
    }
  }
  if (cut) {
    DropChainSpans(result, label);
    RebuildEdgeLists(result);
    ComputeFeatures(result);
    ConsolidateFeatureStates(result);
    UpdateResultStatus(result, operation == kSelectInclude || only);
    RefreshAttributeSlotStates(result);
    SortEdges(result, 0, 0, 0);
    PromoteCompleteFeatures(result);
    return kSelectDone;
  }
  const bool takes_whole = operation == kSelectExclude || operation == kSelectExcludeOnly || operation == kSelectDelete;
  if (takes_whole && TakesWholeEdge(condition, plan, n)) return TakeWholeEdge(result, operation, label);
  // The only forms included every edge before the cut was refused: the order and the
  // states follow that selection.
  if (only) FinishSelection(result, true);
  return kSelectDone;
}

}  // namespace

bool ApplyMaskToEdge(EdgeResult& result, const MaskView& mask, int64_t zero_operation, int64_t nonzero_operation,
                     int64_t label) {
  if (mask.data == nullptr) return true;
  EdgeSet& set = *result.edge_set;
  for (;;) {
    // Each cut appends an edge and rebuilds the lists: the edge is found again by label.
    const int64_t position = LiveByLabel(result, label);
    if (position < 0) return true;
    const EdgelArray& edgels = GetLiveEdge(set.pool, position).pixel_edgels;
    const int64_t n = edgels.Count();
    if (n == 0) return true;
    const bool zero = MaskIsZeroAt(mask, edgels[0]);
    int64_t k = 1;
    while (k < n && MaskIsZeroAt(mask, edgels[k]) == zero) ++k;
    const int64_t operation = zero ? zero_operation : nonzero_operation;
    if (k < n) {
      // The leading part leaves as a new edge with its side's operation; the rest keeps
      // the label and is masked again.
      const int64_t before = GetLiveEdgeCount(set);
      CropEdgeAt(result, operation, 6, position, k);
      if (GetLiveEdgeCount(set) == before) return true;  // nothing was cut: stop
      continue;
    }
    const bool include = operation == kSelectInclude;
    const int64_t subset = include ? kSelectExcludedEdges : kSelectIncludedEdges;
    if (CheckResultTypeAvailable(result, kLabelCode, nullptr, subset, false) == kAvailable &&
        !IsSubsetEmpty(result, subset)) {
      const auto value = static_cast<double>(label);
      MarkByFeatureValue(result, 0, 2, value, value, true, include);
      RebuildEdgeLists(result);
      UpdateResultStatus(result, include);
      SortEdges(result, 0, 0, 0);
    }
    RefreshAttributeSlotStates(result);
    return true;
  }
}
