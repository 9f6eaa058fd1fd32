// The gate in front of every feature and Feret drawing: which edges may be drawn from the
// feature's state and computed flags, and the reading of stored feature values.
#ifndef ZEDGE_DRAW_DRAW_FEATURE_GATE_H
#define ZEDGE_DRAW_DRAW_FEATURE_GATE_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

#include "draw/draw_dispatch.h"

class EdgeResult;
struct EdgeRecord;

// What one edge needs for its drawing: the feature requested, or requested and computed
// for that edge.
enum class GateNeeds { kState, kStateAndFlag };

// Runs draw for each edge the call covers that the feature allows; world_view draws from
// the world edgels. Answers 0, 3 or 7.
int RunFeatureGate(const DrawCall& call, int feature, GateNeeds needs, bool world_view,
                   const std::function<void(int64_t label)>& draw);
// The same for a drawing that needs two features (a Feret length and its angle).
int RunFeatureGate(const DrawCall& call, std::initializer_list<int> features, GateNeeds needs, bool world_view,
                   const std::function<void(int64_t label)>& draw);

// The stored value of a feature for a label; none when the label has no entry.
std::optional<double> FeatureValue(const EdgeResult& result, int feature, int64_t label);

// The live edge of a label, null when none.
EdgeRecord* LiveEdgeOfLabel(EdgeResult& result, int64_t label);

// Coordinate mode 1, or 3 for a calibration whose type (item 205) is neither 2 nor 1368.
int64_t ModeByCalibrationType(const DrawCall& call);

struct TextCell {
  double width = 0.0;  // truncated to whole pixels
  double height = 0.0;
};
TextCell TextCellOf(ZavId graphics);

#endif
