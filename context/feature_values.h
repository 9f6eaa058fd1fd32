// Reading the values of one feature of a result, for one edge or for the included edges,
// in the caller's units and width, or one statistic of them; feature pairs and the
// coordinates of the edgel whose index slot 44 holds.
#ifndef ZEDGE_RESULT_FEATURE_VALUES_H
#define ZEDGE_RESULT_FEATURE_VALUES_H

#include <cstdint>

#include "result/edge_result.h"

// True when the result is calibrated and its output units resolve to pixels: values
// stored in world units are then evaluated afresh. A request for world units without a
// calibration is reported (21002) and answers false.
bool ResultUsesPixelUnits(const EdgeResult& result);

// 0, 3 (bad position or label while the feature holds values) or 7 (not computed).
int GetFeatureValues(EdgeResult& result, int feature_index, int64_t index, bool by_label, int output_type, void* out,
                     int statistic);
// The stored values of the included edges (or their statistic) as integers.
bool ConvertFeatureToInt32(EdgeResult& result, int feature_index, void* out, int statistic);
bool ConvertFeatureToInt64(EdgeResult& result, int feature_index, void* out, int statistic);
// A pair code (0x20000 added: packed): first feature to the first output, second to the
// second output or after the first n values of the first.
int GetFeaturePair(EdgeResult& result, int64_t code, int64_t index, bool by_label, int output_type, void* first,
                   void* second, int statistic);
// Codes 37 and 264: x or y of the edgel whose index slot 44 holds.
int GetNearestEdgelCoordinate(EdgeResult& result, int64_t code, int64_t index, bool by_label, int output_type,
                              void* out, int statistic);

#endif
