// Hand-built chains for the gap-filling tests.
#ifndef ZEDGE_TESTS_CHAINS_CHAIN_BUILDERS_H
#define ZEDGE_TESTS_CHAINS_CHAIN_BUILDERS_H

#include <vector>

#include "result/edge_set.h"

namespace chain_test {

// A new edge of the set holding the points.
inline EdgeRecord& AddChain(EdgeSet& set, const std::vector<EdgePoint>& points) {
  EdgeRecord& r = NewEdge(set);
  for (const EdgePoint& p : points) r.pixel_edgels.Append(p);
  return r;
}

// Pixels from (x0, y) to (x1, y), in that direction.
inline std::vector<EdgePoint> Row(int x0, int x1, double y) {
  std::vector<EdgePoint> points;
  const int s = x1 >= x0 ? 1 : -1;
  for (int x = x0; x != x1 + s; x += s) points.push_back({double(x), y});
  return points;
}

}  // namespace chain_test

#endif
