// The parts of a chain approximation that the result model itself handles: segment ranges
// and units, and segments rebuilt from stored vertices.
#include "result/chain_approximation.h"

#include "result/edge_record.h"

namespace {

// Edgels of the range a..b taken cyclically; a range with a = b goes once round and back.
int64_t CyclicCount(int64_t a, int64_t b, int64_t n) { return a < b ? b - a + 1 : b - a + n + 1; }

}  // namespace

void ResetSegmentFit(ApproximationSegment& segment) {
  const int64_t n = segment.points != nullptr ? segment.points->Count() : 0;
  segment.shape_value = 0.0;
  segment.split_index = 0;
  segment.max_squared_distance = kNoFitError;
  segment.mean_squared_distance = kNoFitError;
  segment.relative_error = kNoFitError;
  segment.fit_count = CyclicCount(segment.fit_start, segment.fit_end, n);
  segment.vertex_count = CyclicCount(segment.vertex_start, segment.vertex_end, n);
}

int64_t SegmentUnits(const EdgeRecord& edge) {
  return edge.current_view == edge.world_edgels && edge.HasWorldEdgels() ? 8192 : 4096;
}

void RestoreApproximationSegment(EdgeRecord& edge, int64_t vertex_start, int64_t vertex_end) {
  if (!edge.approximation) return;
  ApproximationSegment segment;
  segment.points = edge.current_view;
  segment.units = SegmentUnits(edge);
  segment.vertex_start = vertex_start;
  segment.vertex_end = vertex_end;
  segment.fit_start = segment.fit_end = 0;
  ResetSegmentFit(segment);
  edge.approximation->segments.push_back(segment);
}
