// Chain joining: the bridge, the trimming of steps the ends already make, the
// orientation of the joined chain and its world edgels.
#include "chains/chain_joining.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/calibration/zav_calibration.h"
#include "platform/core/zav_core.h"

namespace {

// Bridge space: the record's edgels at the scale of the image the grid was built on.
EdgePoint ToBridge(const EdgeRecord& r, const EdgePoint& p) {
  return {(p.x - 0.5) * r.scale_x + 0.5, (p.y - 0.5) * r.scale_y + 0.5};
}
EdgePoint FromBridge(const EdgeRecord& r, const EdgePoint& p) {
  return {(p.x - 0.5) / r.scale_x + 0.5, (p.y - 0.5) / r.scale_y + 0.5};
}

// Rounded pixel of a bridge coordinate, kept in double so far-apart ends cannot overflow.
double Rounded(double v) { return std::trunc(v + 0.5); }

// One bridge edgel per pixel step along the gap's dominant axis, strictly between the
// two ends; the other coordinate lies on the straight line between them.
std::vector<EdgePoint> BridgeEdgels(EdgePoint a, EdgePoint b) {
  const double nx = std::fabs(Rounded(a.x) - Rounded(b.x));
  const double ny = std::fabs(Rounded(a.y) - Rounded(b.y));
  std::vector<EdgePoint> bridge;
  const double m = (nx >= ny ? nx : ny) - 1.0;
  if (!(m > 0.0)) return bridge;
  bridge.reserve(static_cast<size_t>(m));
  if (nx >= ny) {
    const double s = a.x < b.x ? 1.0 : -1.0;
    const double x0 = std::floor(a.x + 0.5);
    for (double i = 0; i < m; ++i) {
      const double x = x0 + (i + 1.0) * s;
      bridge.push_back({x, a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x)});
    }
  } else {
    const double s = b.y > a.y ? 1.0 : -1.0;
    const double y0 = std::floor(a.y + 0.5);
    for (double i = 0; i < m; ++i) {
      const double y = y0 + (i + 1.0) * s;
      bridge.push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), y});
    }
  }
  return bridge;
}

bool Within1(const EdgePoint& p, const EdgePoint& q) {
  return std::fabs(p.x - q.x) <= 1.0 && std::fabs(p.y - q.y) <= 1.0;
}

void RetireEnds(EndPointGrid& grid, EdgeRecord& r) {
  grid.Retire({&r, &r, 0, 0, 0.0});
  grid.Retire({&r, &r, r.pixel_edgels.Count() - 1, 0, 0.0});
}

// A's world edgels made afresh from its pixel edgels through the source's calibration.
void RebuildWorldEdgels(EdgeRecord& a, ZavId source) {
  if (source == 0 || ZavCalibrationService(ZAV_CAL_IS_CALIBRATED, source, nullptr) == 0) return;
  const bool world_view = a.current_view != &a.pixel_edgels;
  a.DropWorldEdgels();
  EdgelArray& world = a.MakeWorldEdgels();
  const int64_t n = a.pixel_edgels.Count();
  world.Resize(n, false);
  if (n > 0)
    ZavCalConvertPoints(source, ZAV_CAL_PIXEL_TO_WORLD, n, &a.pixel_edgels.Data()->x, nullptr, &world.Data()->x,
                        nullptr);
  if (world_view) a.current_view = &world;
}

}  // namespace

bool JoinChains(EndPointGrid& grid, EdgePool& pool, const ChainEnd& current, const ChainEnd& candidate, int64_t& added,
                ZavId calibration_source, const AngleSamples& angles) {
  EdgeRecord& a = *current.chain_record;
  EdgeRecord& b = *candidate.chain_record;
  const bool self = &a == &b;
  EdgelArray& edgels = a.pixel_edgels;
  const int64_t before = edgels.Count() + (self ? 0 : b.pixel_edgels.Count());

  const std::vector<EdgePoint> bridge =
      BridgeEdgels(ToBridge(a, edgels[current.edgel_index]), ToBridge(b, b.pixel_edgels[candidate.edgel_index]));

  RetireEnds(grid, a);
  if (!self) RetireEnds(grid, b);

  // The chain is changed in its own storage, never in the shared chain buffer it may
  // borrow from.
  edgels.Resize(edgels.Count());
  int64_t ib = candidate.edgel_index;
  if (current.edgel_index != edgels.Count() - 1) {
    std::reverse(edgels.begin(), edgels.end());
    if (self) ib = 0;
  }

  // Bridge edgels next to either end that repeat a step the end already makes are left out.
  const EdgePoint a_end = ToBridge(a, edgels[edgels.Count() - 1]);
  const EdgePoint b_end = ToBridge(b, b.pixel_edgels[ib]);
  const int64_t m = static_cast<int64_t>(bridge.size());
  int64_t first = 0;
  int64_t last = -1;  // nothing kept
  const bool touching =
      std::fabs(Rounded(a_end.x) - Rounded(b_end.x)) <= 1.0 && std::fabs(Rounded(a_end.y) - Rounded(b_end.y)) <= 1.0;
  if (!touching && m > 0) {
    for (int64_t i = 1; i <= m - 1; ++i) {
      if (Within1(bridge[static_cast<size_t>(i)], a_end)) first = i;
    }
    last = m - 1;
    for (int64_t i = first; i <= m - 2; ++i) {
      if (Within1(bridge[static_cast<size_t>(i)], b_end)) {
        last = i;
        break;
      }
    }
  }

  if (!self && a.put != b.put) a.put = kEdgeJoinedWithPut;
  for (int64_t i = first; i <= last; ++i) edgels.Append(FromBridge(a, bridge[static_cast<size_t>(i)]));
  if (!self) {
    const EdgelArray& other = b.pixel_edgels;
    if (ib == 0) {
      for (int64_t i = 0; i < other.Count(); ++i) edgels.Append(other[i]);
    } else {
      for (int64_t i = ib; i >= 0; --i) edgels.Append(other[i]);
    }
  }
  // A chain that came round to its own start would hold that point twice.
  const int64_t n = edgels.Count();
  if (n > 1 && edgels[n - 1].x == edgels[0].x && edgels[n - 1].y == edgels[0].y) edgels.Resize(n - 1);

  // The new ends are the far ends of A and B, where the gradient may point anywhere: the
  // value at the gap would make every later polarity test of this chain judge the wrong
  // gradient, so each end takes the value at its own pixel.
  for (const int64_t index : {int64_t{0}, edgels.Count() - 1}) {
    double angle_value = current.angle_value;
    if (angles.data != nullptr) angle_value = angles.At(GridX(a, edgels[index]), GridY(a, edgels[index]));
    grid.Add({current.pool_edge, current.chain_record, index, 0, angle_value});
  }

  if (!self) {
    SeekEdgeIterator(pool, candidate.pool_edge);
    DeleteEdgeAtIterator(pool);
  }
  RebuildWorldEdgels(a, calibration_source);
  added = edgels.Count() - before;
  return true;
}
