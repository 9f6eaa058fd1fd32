// Changes to a result's edges beyond selection: edges the caller puts, the crop of one
// edge at an edgel index, and the calculation's mask applied to one edge.
#ifndef ZEDGE_RESULT_EDGE_PUT_CROP_MASK_H
#define ZEDGE_RESULT_EDGE_PUT_CROP_MASK_H

#include <cstdint>

#include "result/edge_result.h"

// The select criterion of a crop.
inline constexpr int64_t kCropCriterion = 304;

// A mask in host memory: one byte per pixel, 0 masks the pixel out. A result keeps its
// mask copy complemented (the caller's 0 stored as 255, so the kept image draws that way):
// `complemented` reads such a copy in the caller's sense, a nonzero byte masking out.
struct MaskView {
  const uint8_t* data = nullptr;
  int64_t size_x = 0;
  int64_t size_y = 0;
  int64_t pitch_bytes = 0;
  bool complemented = false;
};

// Adds the caller's n edgels as edges: one edge without labels, else one per run of
// consecutive equal labels (the label values only group points; new edges take the next
// labels). The first optional array holds angles, the second magnitudes. Features are
// computed again for the new edges. Returns 0 (n <= 0, or missing x or y, change nothing).
int PutEdges(EdgeResult& result, int64_t n, const int64_t* labels, const double* xs, const double* ys,
             const double* angles, const double* magnitudes);

// The live position of the edge a select parameter names: a label, or with 0x2000000 a
// position in the included list (0x1000000 is ignored); -1 when it names none.
int64_t ResolveNamedEdge(const EdgeResult& result, int64_t parameter);

// Crops the named edge at edgel index `index`. Conditions 5 (> index), 6 (< index),
// 7 (>= index), 8 (<= index) and 0 (as 6, but never the whole edge) say which edgels
// leave: delete drops them, the other operations move them into a new edge that is then
// included or excluded. Returns 0, 3 (no such edge, or labels unavailable) or 7.
int SplitEdgeAtEdgel(EdgeResult& result, int64_t operation, int64_t condition, int64_t criterion, int64_t edge,
                     int64_t index);

// Applies the mask to the edge with this label: it is cut wherever the edgels pass
// between masked-out and kept pixels, and each part takes the operation of its side
// (zero_operation where the mask is 0, nonzero_operation elsewhere; positions outside the
// mask count as nonzero). The edge is found again by its label after each cut. Returns
// true.
bool ApplyMaskToEdge(EdgeResult& result, const MaskView& mask, int64_t zero_operation, int64_t nonzero_operation,
                     int64_t label);

// States of the per-edgel angle and magnitude items from the live edges' attribute slots,
// both from one walk over the edges: 0 no edge holds values, 3 every edge does, 1 some do.
void SetLiveAttributeStates(EdgeResult& result);
// The same states from what a walk over the live edges counted.
void SetLiveAttributeStates(EdgeResult& result, const LiveAttributeHolding& holding);

#endif
