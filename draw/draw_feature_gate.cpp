// The feature gate and the reading of stored feature values.
#include "draw/draw_feature_gate.h"

#include "framework/conversions.h"
#include "platform/calibration/zav_calibration.h"
#include "result/edge_result.h"
#include "result/edge_selection.h"

namespace {

// Decides which edges a feature drawing may touch and calls the drawing's callback once per
// permitted label. A single-label call needs every requested feature to have a non-zero state,
// plus computed flags if asked; group calls judge the included and excluded edges by separate
// state rules. World-view drawings switch the edgel view before the callback runs, because
// callbacks read current_view. The small lookups turn labels and live positions into values or
// edges and report a miss instead of indexing out of range.
bool FlagComputed(const EdgeResult& result, int feature, int64_t label) {
  const auto& flags = result.computed_flags[static_cast<size_t>(feature)];
  return label >= 0 && label < static_cast<int64_t>(flags.size()) && flags[static_cast<size_t>(label)] == 2;
}

int64_t LabelAtLive(EdgeResult& result, int64_t live) {
  EdgePool& pool = GetEdgePool(*result.edge_set);
  if (live < 0 || live >= pool.LiveCount()) return -1;
  return GetLiveEdge(pool, live).label;
}

}  // namespace

std::optional<double> FeatureValue(const EdgeResult& result, int feature, int64_t label) {
  const auto& values = result.feature_values[static_cast<size_t>(feature)];
  if (label < 0 || label >= static_cast<int64_t>(values.size())) return std::nullopt;
  return values[static_cast<size_t>(label)];
}

EdgeRecord* LiveEdgeOfLabel(EdgeResult& result, int64_t label) {
  // Label 0 is rejected here although FeatureValue accepts it, so a value can exist for a label
  // that has no edge.
  if (label < 1 || label >= static_cast<int64_t>(result.label_map.size())) return nullptr;
  const int64_t live = result.label_map[static_cast<size_t>(label)];
  EdgePool& pool = GetEdgePool(*result.edge_set);
  if (live < 0 || live >= pool.LiveCount()) return nullptr;
  return &GetLiveEdge(pool, live);
}

int64_t ModeByCalibrationType(const DrawCall& call) {
  if (!call.calibrated) return 1;
  const double type = ZavCalInquire(call.ResultId(), 205, nullptr);
  return (type == 2.0 || type == 1368.0) ? 1 : 3;
}

TextCell TextCellOf(ZavId graphics) {
  double w = 0.0;
  double h = 0.0;
  GetTextCellSize(graphics, &w, &h);
  // Fractions are cut, not rounded: a 7.8 by 15.2 cell becomes 7 by 15.
  return {static_cast<double>(TruncateToInt64(w)), static_cast<double>(TruncateToInt64(h))};
}

int RunFeatureGate(const DrawCall& call, int feature, GateNeeds needs, bool world_view,
                   const std::function<void(int64_t label)>& draw) {
  return RunFeatureGate(call, {feature}, needs, world_view, draw);
}

int RunFeatureGate(const DrawCall& call, std::initializer_list<int> features, GateNeeds needs, bool world_view,
                   const std::function<void(int64_t label)>& draw) {
  EdgeResult& r = call.result;
  const auto state = [&r](int f) { return r.feature_states[static_cast<size_t>(f)]; };
  const auto all = [&features](auto test) {
    for (int f : features) {
      if (!test(f)) return false;
    }
    return true;
  };
  const auto flags = [&](int64_t label) { return all([&](int f) { return FlagComputed(r, f, label); }); };
  OverlayBracket overlay(call.target);
  if (call.label != -1) {
    if (!all([&](int f) { return state(f) != 0; }) || (needs == GateNeeds::kStateAndFlag && !flags(call.label))) {
      return kDrawBadIndex;
    }
    EdgeRecord* edge = world_view ? LiveEdgeOfLabel(r, call.label) : nullptr;
    // The single edge's view pointer is saved and put back after the draw, so the other edges and
    // later readers see no change.
    EdgelArray* before = edge != nullptr ? edge->current_view : nullptr;
    if (edge != nullptr) edge->current_view = edge->world_edgels;
    draw(call.label);
    if (edge != nullptr) edge->current_view = before;
    return kDrawDone;
  }
  if (world_view) SelectEdgelView(*r.edge_set, kEdgelViewWorld);
  if (call.subset == kSubsetAll || call.subset == kSubsetIncluded) {
    // Included edges are drawn before the excluded ones are judged, so kDrawNotPossible can still
    // follow some drawing.
    if (!all([&](int f) { return state(f) == 2 || state(f) == 3; })) return kDrawNotPossible;
    for (int64_t label : r.included_labels) draw(label);
  }
  if (call.subset == kSubsetAll || call.subset == kSubsetExcluded) {
    bool allowed = all([&](int f) { return state(f) == 3; });
    // True only when some feature has state 1; then every excluded edge must carry flag 2 for all
    // features. A position that is no longer live gives label -1 and so fails the test.
    if (!allowed && !all([&](int f) { return state(f) != 1; })) {
      allowed = true;
      for (int64_t live : r.excluded_positions) allowed = allowed && flags(LabelAtLive(r, live));
    }
    if (!allowed) return kDrawNotPossible;
    for (int64_t live : r.excluded_positions) {
      const int64_t label = LabelAtLive(r, live);
      if (label != -1) draw(label);
    }
  }
  return kDrawDone;
}
