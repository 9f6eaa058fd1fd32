// Feature values and statistics of a result at the caller's units and width.
#include "context/feature_values.h"

#include <cstring>
#include <vector>

#include "features/edge_statistics.h"
#include "features/pixel_unit_values.h"
#include "framework/conversions.h"
#include "result/edge_selection.h"
#include "result/output_units.h"
#include "context/result_vocabulary.h"
#include "result/typed_output.h"

namespace {

// The units asked of a read: the result's own output-units setting decides.
constexpr int64_t kUnitsRequestSetting = 1302;

bool IsIncluded(int64_t index) { return index == kIndexIncluded || index == kIndexIncludedAlias; }

bool Computed(int32_t state) { return state == kFeatureComputedForIncluded || state == kFeatureComputedForAll; }

double RoundedHalf(double v) { return v > 0.0 ? v + 0.5 : v - 0.5; }

// The label an edge request names, or -1.
int64_t LabelOf(const EdgeResult& result, int64_t index, bool by_label) {
  const int64_t live = ResolveEdge(result, index, by_label);
  if (live < 0) {
    return -1;
  }
  return GetLiveEdge(result.edge_set->pool, live).label;
}

double StoredValue(const EdgeResult& result, int k, int64_t label) {
  const auto& column = result.feature_values[static_cast<size_t>(k)];
  return (label >= 0 && label < static_cast<int64_t>(column.size())) ? column[static_cast<size_t>(label)] : 0.0;
}

bool FlagIs2(const EdgeResult& result, int k, int64_t label) {
  const auto& flags = result.computed_flags[static_cast<size_t>(k)];
  return label >= 0 && label < static_cast<int64_t>(flags.size()) &&
         flags[static_cast<size_t>(label)] == kFeatureValueComputed;
}

// Rounded (coordinate features) or clamped (others) into 32 or 64 bits.
int64_t IntegerOf(double v, bool rounded, bool wide) {
  if (rounded) {
    const int64_t r = TruncateToInt64(RoundedHalf(v));
    return wide ? r : Low32(r);
  }
  return wide ? SaturatingToInt64(v) : SaturatingToInt32(v);
}

bool ConvertFeature(EdgeResult& result, int k, void* out, int statistic, bool wide) {
  const bool rounded = IsCoordinateFeature(k);
  const int type = wide ? kOutputInt64 : kOutputInt32;
  if (statistic != 0) {
    StoreIntegerValue(out, type, IntegerOf(ComputeFeatureStatistic(result, statistic, k), rounded, wide));
    return true;
  }
  auto* bytes = static_cast<unsigned char*>(out);
  for (size_t i = 0; i < result.included_labels.size(); ++i) {
    const int64_t v = IntegerOf(StoredValue(result, k, result.included_labels[i]), rounded, wide);
    StoreIntegerValue(bytes + static_cast<int64_t>(i) * OutputElementSize(type), type, v);
  }
  return true;
}

// Points a record's current view at its pixel (or world) edgels for a read and gives it
// back afterwards: to its world array when it showed one of its own, else to its pixels.
class ViewForRead {
 public:
  ViewForRead(EdgeRecord& record, bool world)
      : record_(record), own_world_(record.HasWorldEdgels() && record.current_view == record.world_edgels) {
    record_.current_view = world ? record_.world_edgels : &record_.pixel_edgels;
  }
  ~ViewForRead() { record_.current_view = own_world_ ? record_.world_edgels : &record_.pixel_edgels; }
  ViewForRead(const ViewForRead&) = delete;
  ViewForRead& operator=(const ViewForRead&) = delete;

 private:
  EdgeRecord& record_;
  bool own_world_;
};

int MissingValueStatus(const EdgeResult& result, int k) {
  return result.computed_flags[static_cast<size_t>(k)].empty() ? 7 : 3;
}

// A statistic over the included edges is one element, while the coordinate lookup
// writes one element per included edge: the coordinates of the nearest edgels are
// gathered in a scratch array and reduced there, so nothing is written past the
// caller's element.
int NearestEdgelCoordinateStatistic(EdgeResult& result, int coordinate_type, int64_t index, bool by_label,
                                    int output_type, void* out, int statistic) {
  std::vector<double> values(result.included_labels.size(), 0.0);
  const int status = GetFeatureValues(result, kNearestEdgelSlot, index, by_label, kOutputDouble, values.data(), 0);
  if (status != 0) {
    return status;
  }
  GetEdgelCoordinateByIndex(result, coordinate_type, index, by_label, kOutputDouble, values.data(),
                            !ResultUsesPixelUnits(result));
  StoreRoundedValue(out, output_type, ComputeStatisticOfValues(statistic, values), kRoundPosition);
  return 0;
}

}  // namespace

bool ResultUsesPixelUnits(const EdgeResult& result) {
  // Stored values are in world units when the result is calibrated; a request for world
  // units without a calibration is reported and read as stored.
  return CheckOutputUnits(CurrentReportRecord(), result.own_id, result.output_units, kUnitsRequestSetting, kUnitsWorld);
}

bool ConvertFeatureToInt32(EdgeResult& result, int feature_index, void* out, int statistic) {
  return ConvertFeature(result, feature_index, out, statistic, false);
}

bool ConvertFeatureToInt64(EdgeResult& result, int feature_index, void* out, int statistic) {
  return ConvertFeature(result, feature_index, out, statistic, true);
}

int GetFeatureValues(EdgeResult& result, int k, int64_t index, bool by_label, int output_type, void* out,
                     int statistic) {
  if (k < 0 || k >= kFeatureSlotCount) {
    return 7;
  }
  EdgeSet& set = *result.edge_set;
  const int32_t state = result.feature_states[static_cast<size_t>(k)];
  // Slot 44 holds edgel indices, which no units change.
  const bool evaluate = k != kNearestEdgelSlot && IsFeatureUnitDependent(k) && ResultUsesPixelUnits(result);
  if (!IsIncluded(index)) {
    const int64_t label = LabelOf(result, index, by_label);
    if (label < 0 || !FlagIs2(result, k, label)) {
      return MissingValueStatus(result, k);
    }
    EdgeRecord& record = GetLiveEdge(set.pool, ResolveEdge(result, index, by_label));
    if (evaluate) {
      ViewForRead view(record, false);
      double value = 0.0;
      if (EvaluateEdgeFeature(result, k, label, &value)) {
        StoreRoundedValue(out, output_type, value, kRoundValue);
      }
      return 0;
    }
    ViewForRead view(record, true);
    StoreRoundedValue(out, output_type, StoredValue(result, k, label),
                      IsCoordinateFeature(k) ? kRoundPosition : kRoundValue);
    return 0;
  }
  if (evaluate) {
    SelectEdgelView(set, kEdgelViewPixel);
    if (!Computed(state)) {
      return 7;
    }
    std::vector<double> values(result.included_labels.size(), 0.0);
    for (size_t i = 0; i < values.size(); ++i) {
      EvaluateEdgeFeature(result, k, result.included_labels[i], &values[i]);
    }
    if (statistic != 0) {
      StoreRoundedValue(out, output_type, ComputeStatisticOfValues(statistic, values), kRoundValue);
    } else {
      ConvertDoubleArrayToOutput(out, output_type, values.data(), static_cast<int64_t>(values.size()));
    }
    return 0;
  }
  SelectEdgelView(set, kEdgelViewWorld);
  if (!Computed(state)) {
    return 7;
  }
  if (output_type == kOutputInt32) {
    ConvertFeatureToInt32(result, k, out, statistic);
  } else if (output_type == kOutputInt64 || output_type == kOutputInt64Truncating) {
    ConvertFeatureToInt64(result, k, out, statistic);
  } else if (statistic != 0) {
    StoreRoundedValue(out, output_type, ComputeFeatureStatistic(result, statistic, k), kRoundSetting);
  } else {
    auto* d = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < result.included_labels.size(); ++i) {
      const double v = StoredValue(result, k, result.included_labels[i]);
      std::memcpy(d + 8 * i, &v, sizeof v);
    }
  }
  return 0;
}

int GetFeaturePair(EdgeResult& result, int64_t code, int64_t index, bool by_label, int output_type, void* first,
                   void* second, int statistic) {
  const bool packed = (code & kPackedFlag) != 0;
  const FeaturePair* pair = FindFeaturePair(code & ~kPackedFlag);
  if (pair == nullptr) {
    return 7;
  }
  const int64_t n = (IsIncluded(index) && statistic == 0) ? result.included_count : 1;
  if (!packed && second == nullptr && n != 0) {
    return 7;
  }
  void* second_out = packed ? SecondHalfOfOutput(first, output_type, n) : second;
  // A statistic counts one element: packed, its second value follows the first only when
  // the caller also gives a second address, as for the packed arrays.
  if (packed && statistic != 0 && second == nullptr) {
    second_out = nullptr;
  }
  if (pair->code == 301 && statistic != 0 && IsIncluded(index)) {
    int status = NearestEdgelCoordinateStatistic(result, 37, index, by_label, output_type, first, statistic);
    if (status == 0 && second_out != nullptr) {
      status = NearestEdgelCoordinateStatistic(result, 264, index, by_label, output_type, second_out, statistic);
    }
    return status;
  }
  if (pair->code == 301) {
    // The edgel indices of slot 44 first, then their x into the first output and y into
    // the second.
    int status = GetFeatureValues(result, kNearestEdgelSlot, index, by_label, output_type, first, statistic);
    if (status != 0) {
      return status;
    }
    if (second_out != nullptr && n > 0) {
      std::memmove(second_out, first, static_cast<size_t>(n * OutputElementSize(output_type)));
    }
    const bool world = !ResultUsesPixelUnits(result);
    GetEdgelCoordinateByIndex(result, 37, index, by_label, output_type, first, world);
    if (second_out != nullptr) {
      GetEdgelCoordinateByIndex(result, 264, index, by_label, output_type, second_out, world);
    }
  } else {
    int slot = 0;
    FeatureIndexOfResultType(pair->first, &slot);
    int status = GetFeatureValues(result, slot, index, by_label, output_type, first, statistic);
    if (status != 0) {
      return status;
    }
    if (second_out != nullptr) {
      FeatureIndexOfResultType(pair->second, &slot);
      status = GetFeatureValues(result, slot, index, by_label, output_type, second_out, statistic);
      if (status != 0) {
        return status;
      }
    }
  }
  if (packed) {
    InterleaveCoordinateHalves(first, output_type, n);
  }
  return 0;
}

int GetNearestEdgelCoordinate(EdgeResult& result, int64_t code, int64_t index, bool by_label, int output_type,
                              void* out, int statistic) {
  if (statistic != 0 && IsIncluded(index)) {
    return NearestEdgelCoordinateStatistic(result, static_cast<int>(code), index, by_label, output_type, out,
                                           statistic);
  }
  const int status = GetFeatureValues(result, kNearestEdgelSlot, index, by_label, output_type, out, statistic);
  if (status != 0) {
    return status;
  }
  GetEdgelCoordinateByIndex(result, static_cast<int>(code), index, by_label, output_type, out,
                            !ResultUsesPixelUnits(result));
  return 0;
}
