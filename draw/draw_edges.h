// Drawing a result's edges: lines through the edgels (style 1) or a mark at every edgel
// (style 0), written by the module into an image buffer's memory, or handed to the core
// library's graphic primitives as point lists.
#ifndef ZEDGE_DRAW_DRAW_EDGES_H
#define ZEDGE_DRAW_DRAW_EDGES_H

#include <cstdint>
#include <functional>

#include "draw/buffer_kernels.h"
#include "draw/draw_entry.h"

class EdgeSet;
struct EdgeRecord;

inline constexpr uint8_t kEdgeStyleMarks = 0;
inline constexpr uint8_t kEdgeStyleLines = 1;

// Calls visit for every edge a draw covers: with edge index -1 every live edge in pool order
// whose included flag equals the subset (every one for subset -1); else the live edge at
// the index when it matches the subset (or the subset is -1) and the index names one.
void ForEachDrawnEdge(EdgeSet& set, int64_t edge_index, int32_t subset, const std::function<void(EdgeRecord&)>& visit);

void DrawResultEdges(EdgeSet& set, DrawGcHandle& handle, const DrawTarget& target, int64_t edge_index,
                     const DrawTransform& transform, uint8_t style, int64_t mark_size, int32_t subset,
                     int64_t result_id);

// The buffer road into the working buffer with the working context's colour. calibration:
// the identifier whose calibration turns world edgels into pixels, 0 for the pixel edgels.
// origin: the destination pixel that the buffer's pixel (0, 0) stands for.
void DrawEdgesIntoBuffer(EdgeSet& set, ZavId graphics, ZavId buffer, int64_t edge_index, const DrawTransform& transform,
                         uint8_t style, bool unit_image_scale, int64_t mark_size, int32_t subset, int64_t calibration,
                         PixelPosition origin = {});

#endif
