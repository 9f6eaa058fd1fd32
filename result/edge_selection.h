// The edge set's primitives on the selection: include, exclude, invert, save and restore
// one edge or all edges, delete edges keeping the included count, the lists derived from
// the selection, the approximation vertex count and the pixel/world view switch.
//
// An edge argument is a live index, or kAllEdges for every live edge.
#ifndef ZEDGE_RESULT_EDGE_SELECTION_H
#define ZEDGE_RESULT_EDGE_SELECTION_H

#include <cstdint>
#include <vector>

#include "result/edge_set.h"

inline constexpr int64_t kAllEdges = -1;

void IncludeEdges(EdgeSet& set, int64_t edge);
void ExcludeEdges(EdgeSet& set, int64_t edge);
void InvertSelection(EdgeSet& set, int64_t edge);
// saved flag := included flag.
void SaveSelection(EdgeSet& set, int64_t edge);
// included flag := saved flag; the included count follows.
void RestoreSelection(EdgeSet& set, int64_t edge);
void DeleteEdge(EdgeSet& set, int64_t live_index);
// Entries are distinct live indices of the numbering before the call.
void DeleteEdges(EdgeSet& set, const std::vector<int64_t>& live_indices);
// Points every live edge's current view at its world edgels (world = 1; an edge without
// world edgels of its own shows its pixel edgels) or at its pixel edgels (0). Nothing
// happens when the set already shows that view.
void SelectEdgelView(EdgeSet& set, uint32_t world);
// Live records whose attribute slots hold angles, and those holding magnitudes.
struct LiveAttributeHolding {
  int64_t angles = 0;
  int64_t magnitudes = 0;
};
// Counts what a record's attribute slots hold (the slots sit behind a pointer read only
// for the records that have any).
inline void CountAttributeHolding(const EdgeRecord& record, LiveAttributeHolding& holding) {
  if (!record.attributes) return;
  if (!record.attributes->slots[kAttributeSlotAngle].empty()) ++holding.angles;
  if (!record.attributes->slots[kAttributeSlotMagnitude].empty()) ++holding.magnitudes;
}
// Fills the included indices and labels (live order), the label map (one entry per label
// below the next label, -1 for none) and the excluded indices; answers the included edges'
// edgel count in their current views. With `holding`, the same walk counts what the live
// records' attribute slots hold.
int64_t BuildEdgeIndexLists(EdgeSet& set, std::vector<int64_t>& included_indices,
                            std::vector<int64_t>& included_labels, std::vector<int64_t>& label_map,
                            std::vector<int64_t>& excluded_indices, LiveAttributeHolding* holding = nullptr);
// The live indices of the included edges, in live order.
void ListIncludedEdgeIndices(EdgeSet& set, std::vector<int64_t>& list);
// Vertices of one edge's approximation (segments, plus one for an open chain with
// segments), or their sum over the included edges for kAllEdges. An edge without an
// approximation counts 0.
int64_t CountEdgeApproximationVertices(EdgeSet& set, int64_t edge);
// The vertex count of one edge by the same rule.
int64_t CountApproximationVertices(const EdgeRecord& record);

#endif
