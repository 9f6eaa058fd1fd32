// Feature, approximation and attribute-slot states of a result, and the availability test.
#include "result/result_state.h"

#include <algorithm>

namespace {

// Keeps a result's feature, approximation and attribute-slot states in step with the values its
// edges hold, and answers availability from such states. Feature and approximation states are
// derived from flag vectors indexed by edge label, attribute-slot states from the arrays in the
// edge records. The refreshes walk the result's included labels and positions, so those lists must
// match the edge set beforehand. The availability test changes nothing and reads per-label flags
// only where the state alone cannot settle the answer.
template <typename Flag>
bool FlagIsComputed(const std::vector<Flag>& flags, int64_t label) {
  // A label beyond the vector counts as not computed, so callers may pass an empty or short flag
  // vector.
  return label >= 0 && label < static_cast<int64_t>(flags.size()) &&
         flags[static_cast<size_t>(label)] == static_cast<Flag>(kFeatureValueComputed);
}

// True when no label is included, since all_of holds for an empty range; UpdateResultStatus
// handles that case itself when re-evaluating.
template <typename Flag>
bool EveryIncludedComputed(const EdgeResult& result, const std::vector<Flag>& flags) {
  return std::all_of(result.included_labels.begin(), result.included_labels.end(),
                     [&flags](int64_t label) { return FlagIsComputed(flags, label); });
}

void SizeApproximationFlags(EdgeResult& result) {
  const int64_t next = result.edge_set->next_label;
  if (next <= 0) {
    result.approximation_flags.clear();
    result.approximation_flags.shrink_to_fit();
  } else {
    // Flags are indexed by the label itself, so next_label 5 gives room for labels 0 to 4.
    // Existing flags survive the resize and added ones start at 0.
    result.approximation_flags.resize(static_cast<size_t>(next), 0);
  }
}

// A feature taken as computed for the included edges falls back to requested when an
// included edge lacks its value, and rises to computed for all when every live edge is
// included.
void SettleComputedState(EdgeResult& result, int slot) {
  auto& state = result.feature_states[static_cast<size_t>(slot)];
  state = kFeatureComputedForIncluded;
  if (!EveryIncludedComputed(result, result.computed_flags[static_cast<size_t>(slot)])) {
    state = kFeatureRequested;
    return;
  }
  // Equal counts mean no live edge is left out, so the labels just checked cover the whole set: 3
  // included of 3 live edges rises, 3 of 5 does not.
  if (result.edge_set->included_count == GetLiveEdgeCount(*result.edge_set)) {
    state = kFeatureComputedForAll;
  }
}

// An edge without attributes, or an array number outside 0 to 2, counts as holding nothing.
bool HoldsValues(const EdgeRecord& record, int attribute_array) {
  return record.attributes && attribute_array >= 0 && attribute_array < 3 &&
         !record.attributes->slots[static_cast<size_t>(attribute_array)].empty();
}

bool EveryIncludedHoldsValues(EdgeResult& result, int attribute_array) {
  for (int64_t position : result.included_positions) {
    if (!HoldsValues(GetLiveEdge(result.edge_set->pool, position), attribute_array)) {
      return false;
    }
  }
  return true;
}

bool ValidItem(int item) { return item >= 0 && item < kResultItemCount; }

// Subset codes are compared first, so an index equal to one of them is not looked up as a position
// or label. States 2 and 3 satisfy the included subset, but only 3 satisfies all edges; the
// excluded subset and single edges may fall back on the flags.
template <typename Flag>
int AvailabilityOf(const EdgeResult& result, int64_t index, bool by_label, uint32_t state,
                   const std::vector<Flag>* flags) {
  constexpr int64_t kIncluded = 0x400000;
  constexpr int64_t kAll = 0x200000;
  constexpr int64_t kExcluded = 0x800000;
  if (index == kIncluded || index == 0x40000000 || index == 0x10000000) {
    return (state == 2 || state == 3) ? kAvailable : kNotComputed;
  }
  if (index == kAll) {
    return state == 3 ? kAvailable : kNotComputed;
  }
  if (index == kExcluded) {
    if (state == 3) {
      return kAvailable;
    }
    // Without flags the answer is kNotComputed even if nothing is excluded; with flags and no
    // excluded edge, the loop below finds no gap and the answer is kAvailable.
    if (flags == nullptr || flags->empty()) {
      return kNotComputed;
    }
    EdgeSet& set = *result.edge_set;
    for (int64_t position : result.excluded_positions) {
      if (!FlagIsComputed(*flags, GetLiveEdge(set.pool, position).label)) {
        return kNotComputed;
      }
    }
    return kAvailable;
  }
  // States 0 and 3 answer before the index is looked up, so kNoSuchEdge can only come out for the
  // states in between.
  if (state == 0) {
    return kNotComputed;
  }
  if (state == 3) {
    return kAvailable;
  }
  int64_t label = 0;
  if (by_label) {
    // Labels are accepted from 1 upwards, and an entry of -1 in the map marks a label without an
    // edge.
    if (index < 1 || index >= static_cast<int64_t>(result.label_map.size()) ||
        result.label_map[static_cast<size_t>(index)] == -1) {
      return kNoSuchEdge;
    }
    label = index;
  } else {
    // A position counts among the included edges: with included labels {4, 7}, index 1 tests the
    // flag of label 7.
    if (index < 0 || index >= static_cast<int64_t>(result.included_labels.size())) {
      return kNoSuchEdge;
    }
    label = result.included_labels[static_cast<size_t>(index)];
  }
  if (flags == nullptr) {
    return kNotComputed;
  }
  return FlagIsComputed(*flags, label) ? kAvailable : kNotComputed;
}

}  // namespace

void SetApproximationState(EdgeResult& result, uint32_t state) {
  result.approximation_state = state;
  SizeApproximationFlags(result);
  // The resize keeps old flags, so they are cleared here; otherwise edges no longer included would
  // still look computed.
  std::fill(result.approximation_flags.begin(), result.approximation_flags.end(), 0);
  if (state == 0) {
    return;
  }
  EdgeSet& set = *result.edge_set;
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) {
    const EdgeRecord& r = GetLiveEdge(set.pool, i);
    if (r.included != 0 && r.label >= 0 && r.label < static_cast<int64_t>(result.approximation_flags.size())) {
      result.approximation_flags[static_cast<size_t>(r.label)] = 2;
    }
  }
}

// States all and none are authoritative and overwrite the flags; for the others the flags are
// authoritative and the state is worked out anew.
void RefreshApproximationState(EdgeResult& result) {
  SizeApproximationFlags(result);
  auto& flags = result.approximation_flags;
  if (result.approximation_state == kItemAll) {
    std::fill(flags.begin(), flags.end(), 2);
    return;
  }
  if (result.approximation_state == kItemNone) {
    std::fill(flags.begin(), flags.end(), 0);
    return;
  }
  result.approximation_state = kItemIncluded;
  // With nothing included there is no evidence to lower the state, so it stays at kItemIncluded
  // and the flags are kept.
  if (result.edge_set->included_count == 0) {
    return;
  }
  bool any = false;
  bool all = true;
  for (int64_t label : result.included_labels) {
    const bool done = FlagIsComputed(flags, label);
    any = any || done;
    all = all && done;
  }
  // With included labels 1 and 2 and only label 1 flagged, any is true and all is false, giving
  // kItemSome. With neither flagged the state becomes kItemNone, and the next refresh then clears
  // the whole vector.
  if (!all) {
    result.approximation_state = any ? kItemSome : kItemNone;
  }
}

// Without re_evaluate only requested features are settled, so states already computed are not
// lowered. Use re_evaluate after the included set has changed, as a computed state may then no
// longer hold.
void UpdateResultStatus(EdgeResult& result, bool re_evaluate) {
  if (!re_evaluate) {
    for (int slot = 0; slot < kFeatureSlotCount; ++slot) {
      if (result.feature_states[static_cast<size_t>(slot)] == kFeatureRequested) {
        SettleComputedState(result, slot);
      }
    }
  } else if (result.included_positions.empty()) {
    // Settling against an empty inclusion would succeed trivially, so the claim is withdrawn to
    // requested instead. Features computed for all edges keep their state.
    for (auto& state : result.feature_states) {
      if (state == kFeatureComputedForIncluded) {
        state = kFeatureRequested;
      }
    }
  } else {
    for (int slot = 0; slot < kFeatureSlotCount; ++slot) {
      // Empty flags mean no values to judge by, so such a slot keeps its state; computed for all
      // does not depend on which edges are included.
      if (result.feature_states[static_cast<size_t>(slot)] != kFeatureComputedForAll &&
          !result.computed_flags[static_cast<size_t>(slot)].empty()) {
        SettleComputedState(result, slot);
      }
    }
  }
  RefreshApproximationState(result);
}

// Only raises a state, never lowers it; UpdateAttributeSlotState handles both directions.
void MarkAttributeSlotComplete(EdgeResult& result, int item, int attribute_array) {
  if (!ValidItem(item)) {
    return;
  }
  auto& state = result.item_states[static_cast<size_t>(item)];
  if (state != kItemSome) {
    return;
  }
  if (result.edge_set->included_count == 0 || EveryIncludedHoldsValues(result, attribute_array)) {
    state = kItemIncluded;
  }
}

void UpdateAttributeSlotState(EdgeResult& result, int item, int attribute_array) {
  if (!ValidItem(item)) {
    return;
  }
  // States other than these two are left alone, whatever the edges hold.
  auto& state = result.item_states[static_cast<size_t>(item)];
  if (state == kItemSome) {
    if (EveryIncludedHoldsValues(result, attribute_array)) {
      state = kItemIncluded;
    }
  } else if (state == kItemIncluded) {
    if (!EveryIncludedHoldsValues(result, attribute_array)) {
      state = kItemSome;
    }
  }
}

void RefreshAttributeSlotStates(EdgeResult& result) {
  UpdateAttributeSlotState(result, kItemEdgelAngles, kAttributeSlotAngle);
  UpdateAttributeSlotState(result, kItemEdgelMagnitudes, kAttributeSlotMagnitude);
}

// Both overloads share one template and differ only in the flag type, so a caller without flags
// must pass a typed null pointer: a bare nullptr is ambiguous.
int CheckResultAvailable(const EdgeResult& result, int64_t index, bool by_label, uint32_t state,
                         const std::vector<uint32_t>* computed_flags) {
  return AvailabilityOf(result, index, by_label, state, computed_flags);
}

int CheckResultAvailable(const EdgeResult& result, int64_t index, bool by_label, uint32_t state,
                         const std::vector<int32_t>* flags) {
  return AvailabilityOf(result, index, by_label, state, flags);
}
