// Statistics over edges: a list of values (per-edge values evaluated on demand, or one
// edge's per-edgel values), a list of integers (the included labels), or the stored
// values of one feature over the included edges, reduced to one double.
//
// Codes: 1 minimum, 2 maximum, 3 minimum of the absolute values, 4 maximum of the
// absolute values, 5 mean, 6 standard deviation with n - 1, 7 sum of the absolute
// values, 8 sum; any other code gives 0.0. Without values the minimum is the largest
// double, the maximum the lowest, the mean not a number and the rest 0.0. A mean or a
// deviation whose sums would overflow is the largest double.
#ifndef ZEDGE_FEATURES_EDGE_STATISTICS_H
#define ZEDGE_FEATURES_EDGE_STATISTICS_H

#include <cstdint>
#include <vector>

#include "result/edge_result.h"

double ComputeStatisticOfValues(int statistic, const std::vector<double>& values);
double ComputeStatisticOfIntegers(int statistic, const std::vector<int64_t>& values);
// The statistic of the stored values of a feature at the labels of the included edges.
double ComputeFeatureStatistic(const EdgeResult& result, int statistic, int feature_index);

#endif
