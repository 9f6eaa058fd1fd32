// Gap filling entry and its bookkeeping.
#include "chains/gap_filling.h"

#include <algorithm>
#include <cmath>

namespace {

// Diagonal of the box of every live edgel plus one: a distance that reaches every end.
double UnlimitedDistance(EdgeSet& set) {
  EdgeIterator walker;
  InitEdgeIterator(walker, GetEdgePool(set));
  bool any = false;
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  for (bool more = FirstLiveEdge(walker); more; more = NextLiveEdge(walker)) {
    for (const EdgePoint& p : walker.Current().pixel_edgels) {
      if (!any) {
        x_min = x_max = p.x;
        y_min = y_max = p.y;
        any = true;
      }
      x_min = std::min(x_min, p.x);
      x_max = std::max(x_max, p.x);
      y_min = std::min(y_min, p.y);
      y_max = std::max(y_max, p.y);
    }
  }
  InvalidateLiveEdgeCache(walker);
  const double dx = x_max - x_min;
  const double dy = y_max - y_min;
  return std::sqrt(dx * dx + dy * dy) + 1.0;
}

// Largest live label plus one (1 when no edge is left).
int64_t NextLabelOfLiveEdges(EdgeSet& set) {
  EdgeIterator walker;
  InitEdgeIterator(walker, GetEdgePool(set));
  int64_t largest = 0;
  for (bool more = FirstLiveEdge(walker); more; more = NextLiveEdge(walker)) {
    largest = std::max(largest, walker.Current().label);
  }
  InvalidateLiveEdgeCache(walker);
  return largest + 1;
}

}  // namespace

bool FillGaps(EdgeSet& set, ZavId /*angle_image*/, double distance, double /*angle_tolerance*/,
              double /*continuity_weight*/, int32_t /*polarity*/, int32_t /*candidate_mode*/,
              std::vector<uint8_t>* change_flags, ZavId /*calibration_source*/) {
  const int64_t live_before = GetLiveEdgeCount(set);
  const int64_t included_before = set.included_count;
  bool joined = false;
  if (distance < 0.0) distance = UnlimitedDistance(set);
  if (distance > 0.0 && set.included_count != 0) {
    if (change_flags != nullptr) change_flags->assign(static_cast<size_t>(std::max<int64_t>(set.next_label - 1, 0)), 0);
    // The end-point search and the joins are not built yet: no link is made.
  }
  set.included_count += GetLiveEdgeCount(set) - live_before;
  set.next_label = NextLabelOfLiveEdges(set);
  return joined || set.included_count != included_before;
}
