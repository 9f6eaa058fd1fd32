// The computed states of a result: feature states from the per-label computed flags,
// the approximation state with its per-label flags, the per-edgel attribute slot states,
// and the availability test behind the presence queries.
#ifndef ZEDGE_RESULT_RESULT_STATE_H
#define ZEDGE_RESULT_RESULT_STATE_H

#include <cstdint>
#include <vector>

#include "result/edge_result.h"

// Answers of CheckResultAvailable.
enum Availability : int {
  kAvailable = 0,
  kNotComputed = 2,
  kNoSuchEdge = 3,
};

// Stores the approximation state, sizes the flags to the next label and clears them;
// for a non-zero state marks every included live edge's label with 2.
void SetApproximationState(EdgeResult& result, uint32_t state);
// Re-spreads states 0 and 3 over the flags; derives states 1 and 2 from the flags of the
// included edges.
void RefreshApproximationState(EdgeResult& result);
// Refreshes every feature state from the computed flags of the included edges, then the
// approximation state. With re_evaluate, features not yet computed for all edges that
// hold values are re-derived too.
void UpdateResultStatus(EdgeResult& result, bool re_evaluate);
// Item state 1 becomes 2 when every included edge holds values in that attribute array.
void MarkAttributeSlotComplete(EdgeResult& result, int item, int attribute_array);
// Item state 1 becomes 2 when every included edge holds values in that array (also with
// no included edge); 2 becomes 1 at the first included edge without values.
void UpdateAttributeSlotState(EdgeResult& result, int item, int attribute_array);
// The angle item (array 2), then the magnitude item (array 1).
void RefreshAttributeSlotStates(EdgeResult& result);
// Whether a value with this state (and, for single edges and the excluded subset, these
// per-label computed flags, or none) is available for the index: kAvailable,
// kNotComputed or kNoSuchEdge.
int CheckResultAvailable(const EdgeResult& result, int64_t index, bool by_label, uint32_t state,
                         const std::vector<uint32_t>* computed_flags);
// The same for per-label flags of another element type (the approximation flags).
int CheckResultAvailable(const EdgeResult& result, int64_t index, bool by_label, uint32_t state,
                         const std::vector<int32_t>* flags);

#endif
