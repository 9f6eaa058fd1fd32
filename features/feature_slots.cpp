// Feature requests, column sizes and state rules.
#include "features/feature_slots.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// A group slot and its members. RequestFeature follows the link both ways,
// ConsolidateFeatureStates only from members to group.
struct Group {
  uint32_t slot;
  std::vector<uint32_t> members;
};

// The group slots stand for their members and hold no values of their own.
const std::array<Group, 5>& Groups() {
  static const std::array<Group, 5> groups = {{
      {kSlotCenterGroup, {kSlotCenterX, kSlotCenterY}},
      {kSlotPositionGroup, {kSlotPositionX, kSlotPositionY}},
      {kSlotBoxGroup, {kSlotBoxXMax, kSlotBoxYMax, kSlotBoxXMin, kSlotBoxYMin}},
      {kSlotExtremeGroup, {kSlotYMinAtXMax, kSlotXMaxAtYMax, kSlotYMaxAtXMin, kSlotXMinAtYMin}},
      {kSlotFirstPointGroup, {kSlotFirstPointX, kSlotFirstPointY}},
  }};
  return groups;
}

// Inclusive at both ends: a request for 58 brings in 56 to 60.
struct Block {
  uint32_t first;
  uint32_t last;
};
constexpr std::array<Block, 3> kFitBlocks = {{
    {kSlotLineFitFirst, kSlotLineFitLast},
    {kSlotCircleFitFirst, kSlotCircleFitLast},
    {kSlotEllipseFitFirst, kSlotEllipseFitLast},
}};

// One entry per label below next_label, as the columns are indexed by label; a negative next_label
// counts as none.
size_t ColumnLength(const EdgeResult& result) {
  return static_cast<size_t>(std::max<int64_t>(result.edge_set->next_label, 0));
}

}  // namespace

void RequestFeature(EdgeResult& result, uint32_t slot) {
  if (slot > kSlotAllFeatures) return;
  auto& requested = result.requested_features;
  requested[slot] = 1;
  for (const Group& g : Groups()) {
    if (g.slot != slot) continue;
    for (uint32_t m : g.members) requested[m] = 1;
  }
  // Checks every group, so that members requested one by one complete theirs: 5, then 6, also sets
  // 4.
  for (const Group& g : Groups()) {
    if (std::all_of(g.members.begin(), g.members.end(), [&](uint32_t m) { return requested[m] == 1; })) {
      requested[g.slot] = 1;
    }
  }
  for (const Block& b : kFitBlocks) {
    if (slot < b.first || slot > b.last) continue;
    for (uint32_t s = b.first; s <= b.last; ++s) requested[s] = 1;
  }
  // Fills the slots without a name as well, such as 27 and 28.
  if (slot == kSlotAllFeatures) requested.fill(1);
}

void ResizeFeatureColumns(EdgeResult& result, uint32_t slot) {
  std::vector<double>& values = result.feature_values[slot];
  std::vector<uint32_t>& flags = result.computed_flags[slot];
  const size_t old_count = values.size();
  const size_t length = ColumnLength(result);
  values.resize(length);
  flags.resize(length);
  // Starts at the old length of the values column: growing from 3 to 5 labels marks entries 3 and
  // 4 only.
  for (size_t i = old_count; i < length; ++i) flags[i] = kFeatureValueMissing;
}

void SettleFeatureState(EdgeResult& result, uint32_t slot) {
  int32_t& state = result.feature_states[slot];
  // State 3 stays even if fewer edges are included now, since values for every live edge cover
  // them too.
  if (state == kFeatureComputedForAll) return;
  const EdgeSet& set = *result.edge_set;
  // No flag is checked, so the included edges must have been computed before: 4 of 4 live edges
  // included gives 3, 3 of 4 gives 2.
  state = set.included_count == GetLiveEdgeCount(set) ? kFeatureComputedForAll : kFeatureComputedForIncluded;
}

void ConsolidateFeatureStates(EdgeResult& result) {
  for (const Group& g : Groups()) {
    if (g.slot == kSlotFirstPointGroup) continue;  // readers look at 46 and 47 themselves
    auto state_of = [&](uint32_t m) { return result.feature_states[m]; };
    const auto& members = g.members;
    std::vector<uint32_t>& flags = result.computed_flags[g.slot];
    const size_t length = ColumnLength(result);
    if (std::all_of(members.begin(), members.end(), [&](uint32_t m) { return state_of(m) == 3; })) {
      result.feature_states[g.slot] = kFeatureComputedForAll;
      // Covers every label below next_label without looking at the members' flags.
      flags.assign(length, kFeatureValueComputed);
      continue;
    }
    // The weakest member decides: states 3 and 2 give 2, 3 and 1 give 1, and any 0 gives 0.
    int32_t state = 0;
    if (std::all_of(members.begin(), members.end(), [&](uint32_t m) { return state_of(m) >= 2; })) {
      state = kFeatureComputedForIncluded;
    } else if (std::all_of(members.begin(), members.end(), [&](uint32_t m) { return state_of(m) != 0; })) {
      state = kFeatureRequested;
    } else {
      // The group's flags stay as they were here; only its state changes.
      result.feature_states[g.slot] = kFeatureNotRequested;
      continue;
    }
    result.feature_states[g.slot] = state;
    flags.assign(length, kFeatureValueMissing);
    for (size_t label = 0; label < length; ++label) {
      const bool all_set = std::all_of(members.begin(), members.end(), [&](uint32_t m) {
        const std::vector<uint32_t>& member_flags = result.computed_flags[m];
        // A member column may be shorter than the current label count; its absent entries count as
        // not computed.
        return label < member_flags.size() && member_flags[label] != 0;
      });
      if (all_set) flags[label] = kFeatureValueComputed;
    }
  }
}
