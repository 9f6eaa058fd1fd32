// Gap filling: the two passes over the chains and the bookkeeping of the edge set.
#include "chains/gap_filling.h"

#include <algorithm>
#include <cmath>

#include "chains/chain_joining.h"
#include "chains/end_point_grid.h"
#include "chains/link_candidates.h"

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

bool FillGaps(EdgeSet& set, ZavId angle_image, double distance, double angle_tolerance, double continuity_weight,
              int32_t polarity, int32_t candidate_mode, std::vector<uint8_t>* change_flags, ZavId calibration_source) {
  const double tolerance = angle_tolerance * 0.017453292519;
  const int64_t live_before = GetLiveEdgeCount(set);
  const int64_t included_before = set.included_count;
  bool joined = false;
  if (distance < 0.0) distance = UnlimitedDistance(set);
  if (distance > 0.0 && set.included_count != 0) {
    EdgePool& pool = GetEdgePool(set);
    const AngleSamples angles = InquireAngleSamples(angle_image);
    EndPointGrid grid;
    grid.Build(pool, distance * std::max(set.inverse_scale_x, set.inverse_scale_y), angles);
    if (polarity < 0 || polarity > 3) polarity = 0;
    if (candidate_mode != 1) candidate_mode = 0;
    if (change_flags != nullptr) change_flags->assign(static_cast<size_t>(std::max<int64_t>(set.next_label - 1, 0)), 0);
    auto flag = [&](const EdgeRecord& r, uint8_t value) {
      if (change_flags != nullptr && r.label >= 1 && r.label <= static_cast<int64_t>(change_flags->size()))
        (*change_flags)[static_cast<size_t>(r.label - 1)] = value;
    };

    // Pass 1 extends every chain at its end, pass 2 at its start; each record is searched
    // again from its new end after a join, greedily, until nothing qualifies.
    for (const bool at_end : {true, false}) {
      EdgeIterator walker;
      InitEdgeIterator(walker, pool);
      bool more = FirstLiveEdge(walker);
      while (more && !IsEdgeIteratorAtEnd(walker)) {
        EdgeRecord& r = walker.Current();
        const int64_t n = r.pixel_edgels.Count();
        if (r.included == 0 || n < 3 || IsClosedChain(r)) {
          more = NextLiveEdge(walker);
          continue;
        }
        ChainEnd current{&r, &r, at_end ? n - 1 : 0, 0, 0.0};
        if (angles.data != nullptr) {
          const EdgePoint& p = r.pixel_edgels[current.edgel_index];
          current.angle_value = angles.At(GridX(r, p), GridY(r, p));
        }
        ChainEnd candidate;
        if (!FindLinkCandidate(grid, current, candidate, tolerance, continuity_weight, polarity, candidate_mode,
                               angle_image != 0)) {
          more = NextLiveEdge(walker);
          continue;
        }
        flag(*candidate.chain_record, 0);
        flag(r, 1);
        int64_t added = 0;
        JoinChains(grid, pool, current, candidate, added, calibration_source, angles);
        joined = true;
        // At the start a join that added nothing (touching ends) moves on.
        if (!at_end && added == 0) more = NextLiveEdge(walker);
      }
      InvalidateLiveEdgeCache(walker);
    }
  }
  set.included_count += GetLiveEdgeCount(set) - live_before;
  set.next_label = NextLabelOfLiveEdges(set);
  return joined || set.included_count != included_before;
}
