// Feature values in pixel units, computed on demand for a calibrated result whose stored
// values are in world units.
//
// Lengths are measured again on the pixel edgels; positions and fitted shapes are carried
// from world to pixel coordinates through the calibration of the result; ferets are
// measured again between the same extreme edgels; scalar sizes are converted as lengths,
// the squared fit errors as squared lengths. A failed fit's largest double passes through.
#ifndef ZEDGE_FEATURES_PIXEL_UNIT_VALUES_H
#define ZEDGE_FEATURES_PIXEL_UNIT_VALUES_H

#include <cstdint>
#include <vector>

#include "result/edge_result.h"

// The pixel-unit value of one feature of the edge with the label; false, nothing
// written, for a feature this does not convert (or an edge that does not exist). The
// edge's current view must be its pixel edgels; it is left as it was found.
bool EvaluateEdgeFeature(EdgeResult& result, int feature_index, int64_t label, double* value);

// With statistic 0 the pixel-unit values of every included edge, each at its label (the
// array grows to the next label); with a statistic code 1 to 8 that statistic of them at
// entry 0. Switches the edge set to its pixel edgels.
bool GetSelectionFeatureValues(EdgeResult& result, int feature_index, std::vector<double>& values, int statistic);

// Whether a feature's value changes with the units: not for counts, ratios, indices,
// closure, strengths, validities and coverages.
bool IsFeatureUnitDependent(int feature_index);

#endif
