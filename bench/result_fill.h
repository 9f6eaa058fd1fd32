// A result of many small edges whose sizes (feature 1) are computed, shared by the result
// benchmarks.
#ifndef ZEDGE_BENCH_RESULT_FILL_H
#define ZEDGE_BENCH_RESULT_FILL_H

#include <random>

#include "result/edge_result.h"

// Appends `edges` edges of two edgels with sizes from 2 to 40 drawn from the seed.
inline void FillResult(EdgeResult& result, int64_t edges, unsigned seed = 3) {
  EdgeSet& set = *result.edge_set;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> size(2, 40);
  auto& values = result.feature_values[1];
  values.assign(static_cast<size_t>(edges) + 1, 0.0);
  for (int64_t i = 0; i < edges; ++i) {
    EdgeRecord& r = NewEdge(set);
    r.pixel_edgels.Resize(2);
    values[static_cast<size_t>(r.label)] = size(random);
  }
  result.computed_flags[1].assign(values.size(), kFeatureValueComputed);
  result.feature_states[1] = kFeatureComputedForAll;
  RebuildEdgeLists(result);
}

#endif
