// Feret diameters of one edge: the extent of its edgels along a direction (with the
// two edgels that touch the enclosing lines), the search of a range of directions for
// the largest or smallest one, the feret elongation, the mean feret diameter and the
// ferets along the image axes.
//
// Directions are in degrees, counter-clockwise from +x as the image is seen; edgel
// indices are written as doubles holding whole numbers. The kernels read the edgels of
// the record's current view.
#ifndef ZEDGE_FEATURES_FERET_DIAMETERS_H
#define ZEDGE_FEATURES_FERET_DIAMETERS_H

#include <cstdint>

#include "features/feature_deadline.h"
#include "result/edge_record.h"

// Projection of an edgel on direction A: x cos(a) + y sin(a) with a = -A * this (the
// y axis points down, so the sign turns the direction as seen into image axes).
inline constexpr double kFeretDegreeToRadian = 0.01745329251994;

void ComputeFeretAtAngle(const EdgeRecord& edge, double angle, double& diameter, double& min_index, double& max_index);

// Searches of N directions from the start angle S to the end angle E (N a double,
// truncated where a count is needed; S and E non-negative). The searches, the elongation
// and the mean diameter stop early once a given deadline has passed (the calculation
// then ends as timed out, and its values are dropped).
void FindMaxFeret(const EdgeRecord& edge, double count, double start, double end, double& angle, double& diameter,
                  double& min_index, double& max_index, const FeatureDeadline* deadline = nullptr);
void FindMaxFeretAngle(const EdgeRecord& edge, double count, double start, double end, double& angle, double& min_index,
                       double& max_index, const FeatureDeadline* deadline = nullptr);
void FindMaxFeretDiameter(const EdgeRecord& edge, double count, double start, double end, double& diameter,
                          double& min_index, double& max_index, const FeatureDeadline* deadline = nullptr);
void FindMinFeret(const EdgeRecord& edge, double count, double start, double end, double& angle, double& diameter,
                  double& min_index, double& max_index, const FeatureDeadline* deadline = nullptr);
void FindMinFeretAngle(const EdgeRecord& edge, double count, double start, double end, double& angle, double& min_index,
                       double& max_index, const FeatureDeadline* deadline = nullptr);
void FindMinFeretDiameter(const EdgeRecord& edge, double count, double start, double end, double& diameter,
                          double& min_index, double& max_index, const FeatureDeadline* deadline = nullptr);

// Largest over smallest diameter over the whole turn; the largest double when the
// smallest is 0.
void ComputeFeretElongation(const EdgeRecord& edge, double count, double& elongation,
                            const FeatureDeadline* deadline = nullptr);
// Mean of the diameters at trunc(N) directions spread over half a turn from 0.
void ComputeFeretMeanDiameter(const EdgeRecord& edge, double count, double& mean,
                              const FeatureDeadline* deadline = nullptr);
void ComputeFeretX(const EdgeRecord& edge, double& width);
void ComputeFeretY(const EdgeRecord& edge, double& height);

// Number of directions for a count of ferets: trunc(N), at least 1. A count below 1
// would leave the mean and the convex perimeter without a direction (a division by
// zero, and a polygon without a first vertex).
int64_t FeretDirectionCount(double count);

#endif
