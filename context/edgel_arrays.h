// Arrays with one element per edgel or per approximation vertex: edgel coordinates, the
// per-edgel magnitudes and angles, chain codes, the edge position of each edgel, and the
// coordinates, edgel indices, attribute values and segment values of the vertices.
#ifndef ZEDGE_RESULT_EDGEL_ARRAYS_H
#define ZEDGE_RESULT_EDGEL_ARRAYS_H

#include <cstdint>

#include "result/edge_result.h"

// Writes the array of a result type (a single or packed array code) for the included
// edges or one edge, at the output width, or one statistic of it (one per component of a
// packed code, the components after the first only with more_outputs). 0, or 3 for a bad
// position or label.
int DispatchEdgelArray(EdgeResult& result, int64_t type, int64_t index, bool by_label, int output_type, void* out,
                       int statistic, bool more_outputs = true);
// The same for the two-output forms 209, 294, 108 and 127: the first component to the
// first output, the second to the second (when given).
int DispatchTwoOutputArray(EdgeResult& result, int64_t type, int64_t index, bool by_label, int output_type, void* first,
                           void* second, int statistic);
// Chain codes of one edge from its pixel edgels: one per edgel, 0 is +x, counter-clockwise
// with y growing downwards, 8 no move; the last is always 8.
void ComputeChainCodes(const EdgeRecord& record, int64_t* codes);
// 0, 2 or 3: whether the per-edgel magnitudes (type 36) or angles (other types) are there.
int CheckEdgelAttributeAvailable(EdgeResult& result, int64_t type, int64_t index, bool by_label);
// Availability of an array type (single, packed or two-output).
int CheckEdgelArrayAvailable(EdgeResult& result, int64_t type, int64_t index, bool by_label);

#endif
