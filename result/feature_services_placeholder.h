// Stand-ins for the feature engine's services that the result accessor calls, until the
// feature engine provides them: statistics over values, labels and stored feature
// values, the on-demand evaluation of one feature of one edge, and the test whether a
// request's output units differ from those of the stored values.
#ifndef ZEDGE_RESULT_FEATURE_SERVICES_PLACEHOLDER_H
#define ZEDGE_RESULT_FEATURE_SERVICES_PLACEHOLDER_H

#include <cstdint>
#include <vector>

#include "result/edge_result.h"

// Statistics: 1 minimum, 2 maximum, 3 minimum of absolute values, 4 maximum of absolute
// values, 5 mean, 6 standard deviation with n - 1, 7 sum of absolute values, 8 sum; any
// other number gives 0.0.
double ComputeStatisticOfValues(int statistic, const std::vector<double>& values);
double ComputeStatisticOfIntegers(int statistic, const std::vector<int64_t>& values);
// The statistic of the stored values of a feature at the labels of the included edges.
double ComputeFeatureStatistic(const EdgeResult& result, int statistic, int feature_index);
// One feature of one edge evaluated from its current edgels; false when it cannot be.
// The stand-in evaluates nothing.
bool EvaluateEdgeFeature(EdgeResult& result, int feature_index, int64_t label, double* value);
// True when the result's output units ask for other units than those of its stored values
// (world when the result is calibrated, else pixel). World units asked of a result without
// calibration answer false: the values are then read as they are stored.
bool OutputUnitsNeedConversion(const EdgeResult& result);

#endif
