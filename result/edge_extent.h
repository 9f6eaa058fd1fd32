// Extent and shape of one edge: bounding box and its single bounds, the extreme
// points on a box bound, the box of the scaled coordinates, the polyline and fast
// lengths, the closed-contour test and the tortuosity.
//
// Every kernel is a pure function of one record: it reads the edgels of the record's
// current view (the fast length and the closed-contour test step over the pixel
// edgels), writes doubles through the output references and keeps no state, so many
// run at once for different edges. A record holds at least one edgel.
#ifndef ZEDGE_FEATURES_EDGE_EXTENT_H
#define ZEDGE_FEATURES_EDGE_EXTENT_H

#include "result/edge_record.h"

// The value of a feature that cannot be computed, and its negative: the start of a
// maximum search that meets no edgel.
inline constexpr double kLargestDouble = 1.7976931348623157e308;
inline constexpr double kLowestDouble = -1.7976931348623157e308;

void ComputeEdgeBoundingBox(const EdgeRecord& edge, double& x_max, double& y_max, double& x_min, double& y_min);
void ComputeBoxXMax(const EdgeRecord& edge, double& x_max);
void ComputeBoxYMax(const EdgeRecord& edge, double& y_max);
void ComputeBoxXMin(const EdgeRecord& edge, double& x_min);
void ComputeBoxYMin(const EdgeRecord& edge, double& y_min);

// Extreme points with their bound: the other coordinate of the edgels that lie on the
// bound ("Y Min at x Max" and its siblings).
void ComputeYMinAtXMax(const EdgeRecord& edge, double& y_min_at, double& x_max);
void ComputeXMaxAtYMax(const EdgeRecord& edge, double& x_max_at, double& y_max);
void ComputeYMaxAtXMin(const EdgeRecord& edge, double& y_max_at, double& x_min);
void ComputeXMinAtYMin(const EdgeRecord& edge, double& x_min_at, double& y_min);

// The same for a bound the caller already holds; no edgel on it leaves the start value
// (the largest double for a minimum, the lowest for a maximum).
void ComputeYMinAtX(const EdgeRecord& edge, double x, double& y_min_at);
void ComputeXMaxAtY(const EdgeRecord& edge, double y, double& x_max_at);
void ComputeYMaxAtX(const EdgeRecord& edge, double x, double& y_max_at);
void ComputeXMinAtY(const EdgeRecord& edge, double y, double& x_min_at);

// Bounds of the coordinates multiplied by the record's scale factors.
void ComputeScaledBoxXMax(const EdgeRecord& edge, double& x_max);
void ComputeScaledBoxYMax(const EdgeRecord& edge, double& y_max);
void ComputeScaledBoxXMin(const EdgeRecord& edge, double& x_min);
void ComputeScaledBoxYMin(const EdgeRecord& edge, double& y_min);

// Sum of the steps between consecutive edgels; no closing step, also for a closed contour.
void ComputeEdgeLength(const EdgeRecord& edge, double& length);
// Length counted in horizontal, vertical and diagonal pixel steps of the pixel edgels;
// weighted by the pixel sizes only when the current view is a world array of its own.
void ComputeFastLength(const EdgeRecord& edge, double pixel_size_x, double pixel_size_y, double& fast_length);
// 1.0 when the first and last pixel edgels lie in the same or neighbouring pixels and
// the edge has at least 4 edgels, else 0.0.
void IsClosedContour(const EdgeRecord& edge, double& closed);
// Box diagonal over length (1.0 for a zero length), with the length and box it used.
void ComputeTortuosity(const EdgeRecord& edge, double& tortuosity, double& length, double& x_max, double& x_min,
                       double& y_max, double& y_min);
void ComputeTortuosityFromValues(double length, double x_max, double x_min, double y_max, double y_min,
                                 double& tortuosity);

#endif
