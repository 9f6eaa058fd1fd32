// Stand-in for the chain approximation of one edge until the approximation is built:
// only what the result model reads of it (the segments' vertex indices, units and
// shape value). The approximation itself replaces this header; the record keeps
// owning one object of this type.
#ifndef ZEDGE_RESULT_CHAIN_APPROXIMATION_PLACEHOLDER_H
#define ZEDGE_RESULT_CHAIN_APPROXIMATION_PLACEHOLDER_H

#include <cstdint>
#include <vector>

class EdgelArray;

struct ApproximationSegment {
  const EdgelArray* points = nullptr;  // the edgels the indices refer to (not owned)
  int64_t units = 4096;                // 8192 when points are the edge's own world edgels
  int64_t vertex_start = 0;
  int64_t vertex_end = 0;
  double shape_value = 0.0;  // 0.0: every segment is straight
};

struct ChainApproximation {
  std::vector<ApproximationSegment> segments;  // in chain order
  double squared_tolerance = 0.25;

  int64_t SegmentCount() const { return static_cast<int64_t>(segments.size()); }
};

#endif
