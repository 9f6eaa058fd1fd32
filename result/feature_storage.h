// Sizes and codes of the per-feature storage of a result: one slot per feature index,
// each with a request flag, a state, and two columns indexed by edge label (a computed
// flag and the value).
#ifndef ZEDGE_RESULT_FEATURE_STORAGE_H
#define ZEDGE_RESULT_FEATURE_STORAGE_H

#include <array>
#include <cstdint>
#include <vector>

// Feature slots 0 to 70; 71 names no feature and ends a sort-key list.
inline constexpr int kFeatureSlotCount = 71;
inline constexpr uint32_t kNoFeatureIndex = 71;

// Slot 44 holds, for the edge found by the closest-edge selection, the index of its edgel
// nearest to the point (as a double).
inline constexpr int kNearestEdgelSlot = 44;

// State of a feature slot.
enum FeatureState : int32_t {
  kFeatureNotRequested = 0,
  kFeatureRequested = 1,
  kFeatureComputedForIncluded = 2,
  kFeatureComputedForAll = 3,
};

// Value of a computed flag of a feature column.
inline constexpr uint32_t kFeatureValueComputed = 2;
inline constexpr uint32_t kFeatureValueMissing = 0;

using FeatureFlagColumns = std::array<std::vector<uint32_t>, kFeatureSlotCount>;
using FeatureValueColumns = std::array<std::vector<double>, kFeatureSlotCount>;

// Items of a result that are not features (numbered by the result-type vocabulary).
inline constexpr int kResultItemCount = 21;
inline constexpr int kItemEdgelMagnitudes = 3;
inline constexpr int kItemEdgelAngles = 4;

// State of a non-feature item and of the approximation.
enum ItemState : int32_t {
  kItemNone = 0,
  kItemSome = 1,
  kItemIncluded = 2,
  kItemAll = 3,
};

#endif
