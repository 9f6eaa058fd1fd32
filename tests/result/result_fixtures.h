// Small hand-built edge sets for the result-model tests.
#ifndef ZEDGE_TESTS_RESULT_RESULT_FIXTURES_H
#define ZEDGE_TESTS_RESULT_RESULT_FIXTURES_H

#include <initializer_list>
#include <memory>
#include <vector>

#include "result/edge_result.h"
#include "result/edge_set.h"

// Appends an edge with these pixel edgels; returns the record.
inline EdgeRecord& AddEdge(EdgeSet& set, std::initializer_list<EdgePoint> points) {
  EdgeRecord& r = NewEdge(set);
  std::vector<EdgePoint> copy(points);
  r.pixel_edgels.Assign(copy.data(), static_cast<int64_t>(copy.size()));
  return r;
}

// A horizontal run of n edgels starting at (x0, y).
inline EdgeRecord& AddRun(EdgeSet& set, int64_t n, double x0, double y) {
  EdgeRecord& r = NewEdge(set);
  r.pixel_edgels.Resize(n, false);
  for (int64_t i = 0; i < n; ++i) {
    r.pixel_edgels[i] = {x0 + static_cast<double>(i), y};
  }
  return r;
}

// Gives a record something of everything it can hold, as a run and its user leave it.
inline void UseRecord(EdgeRecord& r, int64_t label) {
  r.label = label;
  r.pixel_edgels.Resize(3, false);
  r.pixel_edgels[2] = {7.0, 8.0};
  r.MakeWorldEdgels().Resize(2, false);
  r.current_view = r.world_edgels;
  r.approximation = std::make_unique<ChainApproximation>();
  r.EnsureAttributes().slots[kAttributeSlotMagnitude].assign(3, 5.0);
  r.included = 0;
  r.saved = 0;
  r.scale_x = 0.5;
  r.scale_y = 4.0;
  r.put = kEdgePutByUser;
}

// True when every field of the record is as a newly constructed record has it.
inline bool IsFreshRecord(const EdgeRecord& r) {
  return r.label == 1 && r.pixel_edgels.Empty() && !r.pixel_edgels.Borrowed() && !r.HasWorldEdgels() &&
         r.current_view == &r.pixel_edgels && !r.approximation && !r.attributes && r.included == 1 && r.saved == 1 &&
         r.scale_x == 1.0 && r.scale_y == 1.0 && r.put == kEdgeExtracted && r.deleted == 0;
}

// Labels of the live edges, or of the included ones, in live order.
inline std::vector<int64_t> LiveLabels(EdgeResult& result) {
  std::vector<int64_t> labels;
  for (int64_t i = 0; i < GetLiveEdgeCount(*result.edge_set); ++i)
    labels.push_back(GetLiveEdge(result.edge_set->pool, i).label);
  return labels;
}
inline std::vector<int64_t> IncludedLabels(EdgeResult& result) {
  std::vector<int64_t> labels;
  for (int64_t i = 0; i < GetLiveEdgeCount(*result.edge_set); ++i) {
    const EdgeRecord& edge = GetLiveEdge(result.edge_set->pool, i);
    if (edge.included != 0) labels.push_back(edge.label);
  }
  return labels;
}

#endif
