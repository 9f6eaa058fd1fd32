// The chain approximation of one edge as the result keeps it: straight segments in chain
// order whose end points (vertices) are edgels of the edge. The split-and-merge run that
// builds it is in chains/; the result model, the result stream and the drawing read only
// the segments' vertex indices, units and shape value.
#ifndef ZEDGE_RESULT_CHAIN_APPROXIMATION_H
#define ZEDGE_RESULT_CHAIN_APPROXIMATION_H

#include <cstdint>
#include <limits>
#include <vector>

class EdgelArray;
struct EdgeRecord;

// The errors of a segment that has not been measured: the largest double.
inline constexpr double kNoFitError = std::numeric_limits<double>::max();

struct ApproximationSegment {
  const EdgelArray* points = nullptr;  // the edge's current view when made; every index refers to it (not owned)
  int64_t units = 4096;                // 8192 when points are the edge's own world edgels
  int64_t fit_start = 0;               // ends of the chord the error is measured against
  int64_t fit_end = 0;
  int64_t vertex_start = 0;  // the segment's end vertices
  int64_t vertex_end = 0;
  double chord_length = 0.0;
  int64_t fit_count = 0;     // edgels of fit_start..fit_end, counted cyclically when the range is set
  int64_t vertex_count = 0;  // the same for the vertex range
  int64_t split_index = 0;   // the sampled edgel farthest from the chord
  double max_squared_distance = kNoFitError;
  double mean_squared_distance = kNoFitError;
  double relative_error = kNoFitError;  // max squared distance over the squared chord length
  double line_a = 0.0;                     // the chord as a x + b y = c with (a, b) of length 1
  double line_b = 0.0;
  double line_c = 0.0;
  double shape_value = 0.0;  // 0.0: every segment is straight
};

struct ChainApproximation {
  std::vector<ApproximationSegment> segments;  // in chain order
  double squared_tolerance = 0.25;

  int64_t SegmentCount() const { return static_cast<int64_t>(segments.size()); }
};

// Sets a segment's counts for its present ranges (edgel indices taken cyclically) and
// clears its fit: errors the largest double, split index 0, shape value 0.
void ResetSegmentFit(ApproximationSegment& segment);

// The units of a segment made on the edge's current view: 8192 for its own world edgels.
int64_t SegmentUnits(const EdgeRecord& edge);

// Appends one segment (vertices start and end, no fit) to an edge that has an
// approximation, as a restore rebuilds it from stored vertices; an edge without one is
// left alone.
void RestoreApproximationSegment(EdgeRecord& edge, int64_t vertex_start, int64_t vertex_end);

#endif
