// Drawing chain approximations: the segments as lines (flag 0) or their end points, the
// vertices, as dots (flag 1), written into an image buffer's memory or through the core
// library's primitives.
#ifndef ZEDGE_DRAW_DRAW_APPROXIMATIONS_H
#define ZEDGE_DRAW_DRAW_APPROXIMATIONS_H

#include <cstdint>

#include "draw/buffer_kernels.h"
#include "draw/draw_entry.h"

class EdgeSet;
struct ChainApproximation;

inline constexpr int32_t kApproximationSegments = 0;
inline constexpr int32_t kApproximationVertices = 1;

void DrawResultApproximations(EdgeSet& set, DrawGcHandle& handle, const DrawTarget& target, int32_t flag,
                              int64_t edge_index, int64_t segment_index, const DrawTransform& transform, int32_t subset,
                              int64_t result_id);

void DrawEdgeApproximation(const ChainApproximation& approximation, DrawGcHandle& handle, const DrawTarget& target,
                           int32_t flag, int64_t segment_index, const DrawTransform& transform, int64_t result_id);

// The vertices of one approximation into the working buffer (the buffer road, flag 1);
// origin: the destination pixel that the buffer's pixel (0, 0) stands for.
void DrawApproximationIntoBuffer(const ChainApproximation& approximation, ZavId graphics, ZavId buffer,
                                 int64_t segment_index, const DrawTransform& transform, int64_t result_id,
                                 int64_t calibration, PixelPosition origin = {});

#endif
