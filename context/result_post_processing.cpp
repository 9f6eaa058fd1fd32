// Result post-processing and the coordinate conversions of the edge set.
#include "context/result_post_processing.h"

#include <algorithm>
#include <vector>

#include "chains/gap_filling.h"
#include "chains/result_approximation.h"
#include "features/feature_engine.h"
#include "features/feature_slots.h"
#include "platform/calibration/zav_calibration.h"
#include "platform/core/zav_core.h"
#include "context/edge_put_crop_mask.h"
#include "context/edge_sort.h"
#include "result/edgel_sampling.h"
#include "result/result_state.h"

namespace {

// Takes a result whose edges are already in its edge set to the state in which values can be read.
// ResetComputedData wipes everything derived and rebuilds the world edgels and edge lists;
// PostProcessResult then changes the edges (mask, gaps) before it computes what depends on them.
// The steps share the label map: cutting or joining edges renumbers live positions, so work is
// handed on by label and looked up again. Item, feature and image-slot states record what is still
// valid, and a step that changes edges must lower them.
constexpr int kSlotAverageStrength = 20;
constexpr int kSlotStrength = 21;

bool IsCalibrated(const EdgeResult& result) {
  return ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, static_cast<ZavId>(result.own_id), nullptr) != 0;
}

// The two strength features need the magnitudes too, so a request for either counts even when the
// per-edgel values themselves were not asked for.
bool MagnitudesWanted(const EdgeResult& result) {
  return result.item_requests[kItemEdgelMagnitudes] != 0 || result.requested_features[kSlotAverageStrength] != 0 ||
         result.requested_features[kSlotStrength] != 0;
}

// State 2 goes with a non-zero slot buffer, as ResetComputedData sets it, so callers may use the
// buffer without a further test.
bool ImageKept(const EdgeResult& result, int slot) { return result.image_slot_states[slot] == 2; }

// Attaches values from a kept image when they are wanted and not all present; false
// when they are wanted, missing and no image can give them.
bool AttachValues(EdgeResult& result, bool wanted, int item, int attribute_slot, int image_slot) {
  // Values already complete are not sampled again, and unwanted ones never make the
  // post-processing fail.
  if (!wanted || result.item_states[item] == kItemAll) return true;
  EdgeSet& set = *result.edge_set;
  if (ImageKept(result, image_slot)) {
    PrepareEdgelAttributeSlot(set, attribute_slot);
    SampleEdgelValues(set, attribute_slot, result.image_slot_buffers[image_slot]);
    result.item_states[item] = kItemAll;
  }
  // Without an image the step still succeeds when there is nothing to sample: no edge type or no
  // live edge.
  return result.item_states[item] == kItemAll || result.edge_type == kEdgeTypeNone || GetLiveEdgeCount(set) == 0;
}

// False when there is no mask to apply.
bool ApplyMask(EdgeResult& result, uint64_t mask) {
  // A mask means the same on a context and a result: the result's copy is stored
  // complemented and read back in the caller's sense.
  const bool from_copy = mask == 0;
  // A mask of 0 means the result's own copy, and the view must then be flagged as complemented or
  // it would cut the opposite region.
  if (from_copy) mask = result.mask_copy.buffer;
  if (mask == 0) return false;
  const ZavId id = static_cast<ZavId>(mask);
  MaskView view;
  view.complemented = from_copy;
  view.data = reinterpret_cast<const uint8_t*>(ZavBufferInquire(id, ZAV_BUFFER_HOST_ADDRESS, nullptr));
  view.size_x = ZavBufferInquire(id, ZAV_BUFFER_SIZE_X, nullptr);
  view.size_y = ZavBufferInquire(id, ZAV_BUFFER_SIZE_Y, nullptr);
  view.pitch_bytes = ZavBufferInquire(id, ZAV_BUFFER_PITCH_BYTE, nullptr);
  // Masking cuts and appends edges, which renumbers live positions: the included edges
  // are named by label and found again before each one.
  const std::vector<int64_t> labels = result.included_labels;
  for (int64_t label : labels) {
    // A label beyond the map gets -1 like one whose edge is gone, so both are skipped. The
    // included flag is tested again because masking an earlier edge may have altered the set.
    const int64_t position = label < static_cast<int64_t>(result.label_map.size()) ? result.label_map[label] : -1;
    if (position >= 0 && GetLiveEdge(result.edge_set->pool, position).included != 0)
      ApplyMaskToEdge(result, view, 2, 1, label);
  }
  // True even when no edge was included: it reports that a mask was applied, which makes
  // PostProcessResult count the attribute slots anew.
  return true;
}

// Values of the edges gap filling changed: sampled again where the item is complete,
// else dropped with the item marked partial.
void RefreshChangedValues(EdgeResult& result, const std::vector<int64_t>& changed_labels, bool wanted, int item,
                          int attribute_slot, int image_slot) {
  EdgeSet& set = *result.edge_set;
  // The complete case samples from the image slot without testing it; FillStoredGaps has checked
  // by then that the image was kept.
  if (wanted && result.item_states[item] == kItemAll) {
    for (int64_t label : changed_labels) {
      const int64_t position = label < static_cast<int64_t>(result.label_map.size()) ? result.label_map[label] : -1;
      if (position < 0) continue;
      EdgeRecord& edge = GetLiveEdge(set.pool, position);
      // Values taken before the filling no longer match the edge's edgels, so they are emptied
      // before the new sampling.
      if (edge.attributes && !edge.attributes->slots[attribute_slot].empty())
        edge.attributes->slots[attribute_slot].clear();
      SampleEdgelValuesOfEdge(set, attribute_slot, result.image_slot_buffers[image_slot], position);
    }
  } else if (result.item_states[item] != kItemNone) {
    // An item with no values at all is left alone; otherwise its state would claim that some
    // exist.
    result.item_states[item] = kItemSome;
    for (int64_t label : changed_labels) {
      const int64_t position = label < static_cast<int64_t>(result.label_map.size()) ? result.label_map[label] : -1;
      if (position < 0) continue;
      EdgeRecord& edge = GetLiveEdge(set.pool, position);
      if (edge.attributes) edge.attributes->slots[attribute_slot].clear();
    }
  }
}

// Brings the per-label flags (2 means approximated) and the overall state into line after gap
// filling, so that the changed edges count as not approximated. Nothing is done while
// approximation is off or has no state yet.
void RefreshApproximationFlags(EdgeResult& result, const std::vector<int64_t>& changed_labels) {
  if (result.approximation_on == 0 || result.approximation_state == 0) return;
  auto& flags = result.approximation_flags;
  // One entry per label from 0 to next_label - 1, so that labels given out by the gap filling have
  // a flag too.
  flags.resize(static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, 0)), 0);
  if (result.approximation_state == kItemAll) {
    std::fill(flags.begin(), flags.end(), 2);
  } else {
    // The state is worked out from the included edges: all done, or none included, gives
    // kItemIncluded. With included labels 3 and 7, flags[3] = 2 and flags[7] = 0 give kItemSome;
    // if neither were 2 it would be kItemNone.
    result.approximation_state = kItemIncluded;
    bool some_missing = false;
    bool some_done = false;
    for (int64_t label : result.included_labels) {
      const bool done = label >= 0 && label < static_cast<int64_t>(flags.size()) && flags[label] == 2;
      (done ? some_done : some_missing) = true;
    }
    if (some_missing) result.approximation_state = some_done ? kItemSome : kItemNone;
  }
  // Cleared last, since the fill above sets every flag to 2 and would otherwise hide the changed
  // edges.
  for (int64_t label : changed_labels)
    if (label >= 0 && label < static_cast<int64_t>(flags.size())) flags[label] = 0;
  if (!changed_labels.empty()) result.approximation_state = kItemSome;
}

// Gap filling on the stored edges with the copies of the set-up; false when an image it
// needs was not kept.
bool FillStoredGaps(EdgeResult& result) {
  EdgeSet& set = *result.edge_set;
  ZavId angle = 0;
  // Only contours with polarity code 1 or 2 need the angle image for the filling itself; otherwise
  // FillGaps gets 0 in its place.
  const bool directed = result.gap_polarity_code == 1 || result.gap_polarity_code == 2;
  if (result.edge_type == kEdgeTypeContour && directed) {
    if (!ImageKept(result, kSlotAngle)) return false;
    angle = static_cast<ZavId>(result.image_slot_buffers[kSlotAngle]);
  }
  // Tested before FillGaps, so that a missing image is found while the edges are still untouched.
  if (result.item_requests[kItemEdgelMagnitudes] != 0 && !ImageKept(result, kSlotMagnitude)) return false;
  if (result.item_requests[kItemEdgelAngles] != 0 && !ImageKept(result, kSlotAngle)) return false;

  std::vector<uint8_t> change_flags;
  if (!FillGaps(set, angle, result.gap_distance, result.gap_angle, result.gap_continuity_weight,
                result.gap_polarity_code, result.gap_candidate_flag, &change_flags, static_cast<ZavId>(result.own_id)))
    return true;

  // The label map must be current before the refreshes below, which turn labels into live
  // positions through it.
  RebuildEdgeLists(result);
  std::vector<int64_t> changed_labels;
  // Flag i belongs to label i + 1, as labels start at 1: change_flags[4] == 1 reports label 5.
  for (size_t i = 0; i < change_flags.size(); ++i)
    if (change_flags[i] == 1) changed_labels.push_back(static_cast<int64_t>(i) + 1);
  // Slot 0 is left out because PostProcessResult keeps it as computed for all. Other features in
  // use go back to requested with only the changed labels' flags cleared, so values of untouched
  // edges stay marked as computed.
  for (int f = 1; f < kFeatureSlotCount; ++f) {
    if (result.feature_states[f] == 0) continue;
    result.feature_states[f] = kFeatureRequested;
    auto& computed = result.computed_flags[f];
    for (int64_t label : changed_labels)
      if (label < static_cast<int64_t>(computed.size())) computed[label] = 0;
  }
  // Reached only when the filling changed something, so a strength feature without a kept image
  // does not stop a run that finds no gap to fill.
  if ((result.requested_features[kSlotAverageStrength] != 0 || result.requested_features[kSlotStrength] != 0) &&
      !ImageKept(result, kSlotMagnitude))
    return false;
  RefreshChangedValues(result, changed_labels, MagnitudesWanted(result), kItemEdgelMagnitudes, kAttributeSlotMagnitude,
                       kSlotMagnitude);
  RefreshChangedValues(result, changed_labels, result.item_requests[kItemEdgelAngles] != 0, kItemEdgelAngles,
                       kAttributeSlotAngle, kSlotAngle);
  RefreshApproximationFlags(result, changed_labels);
  return true;
}

// The state and the per-label flags are cleared together; a flag left set would mark a value from
// the old setting as computed.
void InvalidateFeature(EdgeResult& result, int slot) {
  result.feature_states[slot] = 0;
  std::fill(result.computed_flags[slot].begin(), result.computed_flags[slot].end(), 0u);
}

// Copies one feret setting into the edge set; true when it differed.
bool CopyFeretSetting(double& in_set, double value, bool make_non_negative) {
  // The comparison uses the value as given, before a negative angle is brought into the set's
  // form: -30 is stored as 330.
  const bool changed = in_set != value;
  in_set = make_non_negative && value < 0.0 ? value + 360.0 : value;
  return changed;
}

}  // namespace

void ConvertEdgelsToWorld(EdgeSet& set, uint64_t calibration) {
  const ZavId cal = static_cast<ZavId>(calibration);
  // Without a calibration a pixel counts as one unit, which matches the plain copy of the pixel
  // edgels made below.
  set.pixel_size_x = cal != 0 ? ZavCalInquire(cal, ZAV_CAL_PIXEL_SIZE_X, nullptr) : 1.0;
  set.pixel_size_y = cal != 0 ? ZavCalInquire(cal, ZAV_CAL_PIXEL_SIZE_Y, nullptr) : 1.0;
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i) {
    EdgeRecord& edge = GetLiveEdge(set.pool, i);
    // An edge appended while the set shows world coordinates still shows its pixel
    // edgels: it follows the set's view once it has world edgels of its own.
    const bool world_view = set.view == kEdgelViewWorld || edge.current_view != &edge.pixel_edgels;
    // The view was noted before this call because current_view may point at the very array being
    // dropped.
    edge.DropWorldEdgels();
    EdgelArray& world = edge.MakeWorldEdgels();
    const int64_t count = edge.pixel_edgels.Count();
    if (cal != 0) {
      // The array must have its full size first, as the conversion writes straight into its
      // memory.
      world.Resize(count, false);
      if (count > 0)
        ZavCalConvertPoints(cal, ZAV_CAL_PIXEL_TO_WORLD, count, &edge.pixel_edgels.Data()->x, nullptr, &world.Data()->x,
                            nullptr);
    } else {
      world.Assign(edge.pixel_edgels.Data(), count);
    }
    if (world_view) edge.current_view = &world;
  }
}

void RescaleEdgels(EdgeSet& set, double scale_x, double scale_y) {
  // The factors are relative to the set's current scale. Going from 2 to 4 gives fx = 2, and each
  // edge then records scale_x = 0.5, the way back.
  if (scale_x == 0.0 || scale_y == 0.0) return;
  const double fx = scale_x / set.inverse_scale_x;
  const double fy = scale_y / set.inverse_scale_y;
  if (fx == 1.0 && fy == 1.0) return;
  const int64_t n = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < n; ++i) {
    EdgeRecord& edge = GetLiveEdge(set.pool, i);
    edge.scale_x = 1.0 / fx;
    edge.scale_y = 1.0 / fy;
    for (EdgePoint& p : edge.pixel_edgels) {
      p.x = ToEdgelScale(p.x, fx);
      p.y = ToEdgelScale(p.y, fy);
    }
  }
  // Stored only after the loop, so a second call with the same scale finds factors of 1 and moves
  // nothing.
  set.inverse_scale_x = scale_x;
  set.inverse_scale_y = scale_y;
}

void ResetComputedData(EdgeResult& result, LiveAttributeHolding* holding) {
  for (int f = 0; f < kFeatureSlotCount; ++f) {
    result.computed_flags[f].clear();
    result.feature_values[f].clear();
  }
  result.feature_states.fill(0);
  result.item_states.fill(0);
  // The images survive the reset; only their states are derived again from whether a buffer
  // exists.
  for (int s = 0; s < kResultImageSlotCount; ++s)
    result.image_slot_states[s] = result.image_slot_buffers[s] != 0 ? 2 : 0;
  EdgeSet& set = *result.edge_set;
  if (IsCalibrated(result)) {
    // The world edgels are rebuilt even when present, since the pixel edgels or the calibration
    // may have changed since.
    ConvertEdgelsToWorld(set, result.own_id);
  } else if (GetLiveEdgeCount(set) > 0 && GetLiveEdge(set.pool, 0).HasWorldEdgels()) {
    const int64_t n = GetLiveEdgeCount(set);
    for (int64_t i = 0; i < n; ++i) {
      EdgeRecord& edge = GetLiveEdge(set.pool, i);
      edge.DropWorldEdgels();
      // The view must leave the dropped world edgels, or readers would follow a pointer to them.
      edge.current_view = &edge.pixel_edgels;
    }
  }
  result.gap_filling_enabled = 0;
  RebuildEdgeLists(result, holding);
}

// The order matters: the mask and the gap filling change edges, so features, sorting and
// approximation come after both. A false return can come after the mask has cut edges and the
// feret settings were copied, and these changes remain.
bool PostProcessResult(EdgeResult& result, uint64_t mask, const LiveAttributeHolding* holding) {
  EdgeSet& set = *result.edge_set;
  result.feature_states[0] = kFeatureComputedForAll;

  const bool general_changed = CopyFeretSetting(set.feret_general_angle, result.feret_general_angle, false);
  const bool count_changed = CopyFeretSetting(set.feret_count, result.feret_count, false);
  const bool start_changed = CopyFeretSetting(set.feret_start_angle, result.feret_start_angle, true);
  const bool end_changed = CopyFeretSetting(set.feret_end_angle, result.feret_end_angle, true);

  const bool masked = ApplyMask(result, mask);

  // The holding was counted before any cut, so it is used only when no mask was applied.
  if (holding != nullptr && !masked)
    SetLiveAttributeStates(result, *holding);
  else
    SetLiveAttributeStates(result);
  if (!AttachValues(result, MagnitudesWanted(result), kItemEdgelMagnitudes, kAttributeSlotMagnitude, kSlotMagnitude))
    return false;
  if (!AttachValues(result, result.item_requests[kItemEdgelAngles] != 0, kItemEdgelAngles, kAttributeSlotAngle,
                    kSlotAngle))
    return false;

  // Gaps are filled here only for stored edges: after a new extraction the run filled
  // them and the reset cleared this request.
  if (result.gap_filling_enabled != 0 && !FillStoredGaps(result)) return false;

  MarkAttributeSlotComplete(result, kItemEdgelAngles, kAttributeSlotAngle);
  MarkAttributeSlotComplete(result, kItemEdgelMagnitudes, kAttributeSlotMagnitude);

  // The features that depend on a feret setting are invalidated only when that setting differed,
  // and before ComputeFeatures, which would otherwise find them marked as computed.
  if (general_changed) InvalidateFeature(result, 37);
  if (count_changed) {
    for (int f = 31; f <= 36; ++f) InvalidateFeature(result, f);
    InvalidateFeature(result, 45);
  }
  if (start_changed || end_changed)
    for (int f = 31; f <= 34; ++f) InvalidateFeature(result, f);

  ComputeFeatures(result);
  ConsolidateFeatureStates(result);
  // Sorting follows the features because a sort key may be one of them.
  SortEdges(result, 0, 0, 0);
  RunChainApproximation(result);
  return true;
}
