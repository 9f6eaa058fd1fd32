// Stand-in for the feature engine's closed-contour test until the feature kernels
// provide it: 1.0 when the edge is closed (its ends within one pixel after pixel-size
// scaling, and at least 4 edgels), else 0.0.
#ifndef ZEDGE_RESULT_CLOSED_CONTOUR_PLACEHOLDER_H
#define ZEDGE_RESULT_CLOSED_CONTOUR_PLACEHOLDER_H

#include "result/edge_record.h"

class EdgeSet;

double ClosedContourValue(const EdgeSet& set, const EdgeRecord& record);

#endif
