// Convex perimeter of one edge: the perimeter of the polygon through the edgels that
// touch the feret calipers of N directions over half a turn, visited in chain order.
// It approximates the perimeter of the convex hull without building the hull.
#ifndef ZEDGE_FEATURES_CONVEX_PERIMETER_H
#define ZEDGE_FEATURES_CONVEX_PERIMETER_H

#include <cstdint>

#include "features/feature_deadline.h"
#include "result/edge_record.h"

// Reads the edgels of the current view; the count of ferets N is truncated (at least 1).
// Stops visiting directions once a given deadline has passed.
void ComputeConvexPerimeter(const EdgeRecord& edge, double count, double& perimeter,
                            const FeatureDeadline* deadline = nullptr);

// Ascending order of edgel indices: 1 when the first is larger, -1 when smaller, 0 when equal.
int CompareEdgelIndices(const int64_t* first, const int64_t* second);

#endif
