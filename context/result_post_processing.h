// Bringing a result into its finished state after its edge set was filled: derived
// data cleared, world coordinates, mask, per-edgel values, gap filling, features, sort
// order and chain approximation.
#ifndef ZEDGE_CONTEXT_RESULT_POST_PROCESSING_H
#define ZEDGE_CONTEXT_RESULT_POST_PROCESSING_H

#include <cstdint>

#include "result/edge_result.h"
#include "result/edge_selection.h"

// Feature values and states, per-edgel value states and the gap-filling request
// cleared; world edgels rebuilt (or dropped without calibration); edge lists rebuilt.
// With `holding`, the lists' walk also counts what the live edges' attribute slots hold,
// for a PostProcessResult that follows with no change to the edges in between.
void ResetComputedData(EdgeResult& result, LiveAttributeHolding* holding = nullptr);

// Mask (the given one, else the result's mask copy), per-edgel values, gap filling when
// the set-up asked for it, requested features, sort and approximation. False when
// per-edgel values or gap filling need an intermediate image the result did not keep.
// `holding`: what ResetComputedData counted just before, or null to count it here (it
// is counted again when a mask is applied).
bool PostProcessResult(EdgeResult& result, uint64_t mask, const LiveAttributeHolding* holding = nullptr);

// Gives every live edge world edgels converted through the calibration (a copy of the
// pixel edgels without one) and the set the calibration's pixel sizes.
void ConvertEdgelsToWorld(EdgeSet& set, uint64_t calibration);

// Brings the pixel edgels from the set's current scale to the new one (pixel centres at
// whole coordinates); nothing for a scale of 0.
void RescaleEdgels(EdgeSet& set, double scale_x, double scale_y);

#endif
