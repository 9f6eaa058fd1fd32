// Nearest point of an edge's polyline, between edgels, for the neighbour search.
#include <algorithm>
#include <cmath>

#include "result/neighbour_kernels.h"

namespace {

constexpr double kRadiansPerUnit = 0.02454369260617026;  // 2 pi / 256
constexpr double kPi = 3.141592653589793;

struct Point {
  double x;
  double y;
};

// Point of segment a -> b nearest to q; a zero-length segment gives b.
Point NearestPointOnSegment(Point a, Point b, Point q) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  double t = 1.0;
  if (length2 != 0.0) t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / length2, 0.0, 1.0);
  return {a.x + t * dx, a.y + t * dy};
}

double SegmentDistance2(Point a, Point b, Point q) {
  const Point p = NearestPointOnSegment(a, b, q);
  return SquaredDistance(p.x, p.y, q.x, q.y);
}

bool InBox(Point p, Point a, Point b) {
  return p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) && p.y >= std::min(a.y, b.y) &&
         p.y <= std::max(a.y, b.y);
}

// Crossings of the circle (q, r) with segment a -> b, the one nearer a first; a tangent
// point does not count. Returns how many lie on the segment.
int CircleSegmentCrossings(Point q, double r, Point a, Point b, Point crossings[2]) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0) return 0;
  const double ux = dx / length;
  const double uy = dy / length;
  // Signed distance of q to the line along its unit normal (-uy, ux).
  const double h = (q.x - a.x) * -uy + (q.y - a.y) * ux;
  const double rest = r * r - h * h;
  if (!(rest > 0.0)) return 0;
  const double w = std::sqrt(rest);
  const Point foot{q.x + h * uy, q.y - h * ux};
  const Point candidates[2] = {{foot.x - w * ux, foot.y - w * uy}, {foot.x + w * ux, foot.y + w * uy}};
  int count = 0;
  for (const Point& c : candidates) {
    if (InBox(c, a, b)) crossings[count++] = c;
  }
  return count;
}

bool IntersectLines(Point p0, Point p1, Point q0, Point q1, Point& at) {
  const double ax = p1.x - p0.x, ay = p1.y - p0.y;
  const double bx = q1.x - q0.x, by = q1.y - q0.y;
  const double cross = ax * by - ay * bx;
  if (cross == 0.0) return false;
  const double t = ((q0.x - p0.x) * by - (q0.y - p0.y) * bx) / cross;
  at = {p0.x + t * ax, p0.y + t * ay};
  return true;
}

// Mean of two 8-bit edgel angles taken the short way round the turn.
double InterpolatedEdgelAngle(const double* angles, int64_t n, int64_t j, int64_t i) {
  if (n < 2) return angles[0];
  double mean = (angles[j] + angles[i]) * 0.5;
  if (std::fabs(angles[j] - angles[i]) > 128.0) mean += mean > 128.0 ? -128.0 : 128.0;
  return mean;
}

// Everything one query's polyline search needs.
struct SubEdgelQuery {
  const NeighbourSearch& search;
  const NeighbourQuery& q;
  Point at;
  double best;
  // The point in the slot.
  Point point{-1.0, -1.0};
  const EdgeRecord* edge = nullptr;
  int64_t index = 0;
};

bool PassesDirection(const SubEdgelQuery& s, Point p) {
  if (!s.q.with_angle || !s.search.direction_limited) return true;
  if (p.x == s.at.x && p.y == s.at.y) return true;  // the query itself lies in every direction
  return IsInSearchDirections(s.search.grid, s.q, p.x, p.y);
}

// Whether a point may replace the slot's: beyond the minimum distance, nearer than limit
// and in the search direction.
bool Takes(const SubEdgelQuery& s, Point p, double limit, double& d2) {
  d2 = SquaredDistance(p.x, p.y, s.at.x, s.at.y);
  return d2 < limit && d2 >= s.search.min_d2 && PassesDirection(s, p);
}

// Where the segment from e meets the query cone's edge lines on the cone's side.
bool ConeIntersection(const SubEdgelQuery& s, Point e, Point other, double limit, Point& found, double& found_d2) {
  const NeighbourGrid& grid = s.search.grid;
  const double a = s.q.angle * kRadiansPerUnit;
  const double half = grid.direction_tolerance * 0.5;
  const double sides[2] = {a + (grid.direction_offset - half) * kPi / 180.0,
                           a + (grid.direction_offset + half) * kPi / 180.0};
  bool any = false;
  for (const double phi : sides) {
    const Point far{s.at.x + std::cos(phi), s.at.y - std::sin(phi)};
    Point at{};
    if (!IntersectLines(e, other, s.at, far, at) || !InBox(at, e, other)) continue;
    const double d2 = SquaredDistance(at.x, at.y, s.at.x, s.at.y);
    if (!(d2 < limit && d2 >= s.search.min_d2)) continue;
    const auto on_side = [&](double direction) {
      return std::cos(direction) * (at.x - s.at.x) >= 0.0 && std::sin(direction) * (at.y - s.at.y) <= 0.0;
    };
    const double sense = grid.direction_sense;
    const bool side =
        sense > 0.0 ? on_side(phi) : (sense < 0.0 ? on_side(phi + kPi) : on_side(phi) || on_side(phi + kPi));
    if (!side || (any && d2 >= found_d2)) continue;
    found = at;
    found_d2 = d2;
    any = true;
  }
  return any;
}

// The better point of edgel i's two segments (towards its next, then its previous
// neighbour, -1 when absent). Returns whether it wrote one.
bool NearestSubEdgelPoint(SubEdgelQuery& s, const EdgeRecord& edge, const double* angles, int64_t i, int64_t next,
                          int64_t previous) {
  const EdgePoint* points = edge.current_view->Data();
  const int64_t n = edge.EdgelCount();
  const Point ei{points[i].x, points[i].y};
  const bool with_angle = s.q.with_angle;
  const bool polarity = with_angle && s.search.polarity_active;
  const NeighbourGrid& grid = s.search.grid;
  bool wrote = false;
  const auto take = [&](Point p, double d2) {
    s.point = p;
    s.best = d2;
    s.edge = &edge;
    s.index = i;
    wrote = true;
  };
  double d2 = 0.0;
  if (n == 1) {
    if (polarity && (angles == nullptr || !ComparePolarity(grid, s.q.angle, angles[0]))) return false;
    if (Takes(s, ei, s.best, d2)) take(ei, d2);
    return wrote;
  }
  const int64_t ends[2] = {next, previous};
  for (int k = 0; k < 2; ++k) {
    const int64_t j = ends[k];
    if (j < 0) continue;
    if (polarity && (angles == nullptr ||
                     (!ComparePolarity(grid, s.q.angle, angles[j]) && !ComparePolarity(grid, s.q.angle, angles[i]) &&
                      !ComparePolarity(grid, s.q.angle, InterpolatedEdgelAngle(angles, n, j, i))))) {
      continue;
    }
    const Point ej{points[j].x, points[j].y};
    // Where the polyline enters the minimum-distance circle nothing admissible is nearer.
    Point crossings[2];
    const int count =
        s.search.min_distance > 0.0 ? CircleSegmentCrossings(s.at, s.search.min_distance, ej, ei, crossings) : 0;
    bool crossed = false;
    for (int c = 0; c < count && !crossed; ++c) {
      // Without an angle the first crossing is as good as the second; with one, the
      // second may lie in the search direction when the first does not.
      if (!PassesDirection(s, crossings[c])) continue;
      take(crossings[c], s.search.min_d2);
      crossed = true;
    }
    if (crossed) {
      if (k == 1) return true;
      continue;
    }
    const Point p = NearestPointOnSegment(ei, ej, s.at);
    if (Takes(s, p, s.best, d2)) take(p, d2);
    if (!with_angle) continue;
    // The segment's points in the search direction: where the projection is not, the
    // nearest lies at an end of the part inside the cone (the edgel or a cone edge), and
    // with two cones or one wider than a half turn that part may have two pieces, so
    // every such point is weighed.
    if (Takes(s, ei, s.best, d2)) take(ei, d2);
    const double tolerance = grid.direction_tolerance;
    if (tolerance < 360.0 && (tolerance < 180.0 || grid.direction_sense != 0.0)) {
      Point at{};
      if (ConeIntersection(s, ei, ej, s.best, at, d2)) take(at, d2);
    }
  }
  return wrote;
}

}  // namespace

void FindNearestSubEdgel(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourSlots& slots) {
  FillNoNeighbour(slots, 1);
  const std::vector<NeighbourEntry>* cells[9];
  const int scanned = ScannedCells(search, q, cells);
  SubEdgelQuery s{search, q, {q.x, q.y}, search.max_d2};
  const double radius = search.sampling_radius;
  const double min_d2 = search.min_d2;
  for (int c = 0; c < scanned; ++c) {
    for (const NeighbourEntry& entry : *cells[c]) {
      const double ds = std::sqrt(SquaredDistance(entry.x, entry.y, q.x, q.y));
      if (!(ds - radius < std::sqrt(s.best) && ds + radius >= search.min_distance)) continue;
      const EdgeRecord& edge = *entry.edge;
      const EdgePoint* points = edge.current_view->Data();
      const int64_t n = edge.EdgelCount();
      const bool closed = IsClosedEdge(edge);
      const double* angles = q.with_angle ? EdgelAngles(edge) : nullptr;
      const double at = static_cast<double>(entry.edgel);
      const auto first = static_cast<int64_t>(std::max(at - search.half_step - 2.0, 0.0));
      const auto last = static_cast<int64_t>(std::min(static_cast<double>(n - 1), at + search.half_step + 2.0));
      for (int64_t i = first; i <= last; ++i) {
        const Point ei{points[i].x, points[i].y};
        const int64_t next = i + 1 < n ? i + 1 : (closed ? 0 : -1);
        const int64_t previous = i > 0 ? i - 1 : (closed ? n - 1 : -1);
        // Gate: the nearer of the edgel's two segments (the closing one included, so that
        // the gate never passes over a point the segments hold).
        double g = SquaredDistance(ei.x, ei.y, q.x, q.y);
        if (next >= 0) g = std::min(g, SegmentDistance2(ei, {points[next].x, points[next].y}, s.at));
        if (previous >= 0) g = std::min(g, SegmentDistance2(ei, {points[previous].x, points[previous].y}, s.at));
        if (g < min_d2) {
          // Both segments wholly inside the minimum-distance circle: nothing admissible.
          const int64_t a = next >= 0 ? next : previous;
          const int64_t b = previous >= 0 ? previous : next;
          const bool inside = SquaredDistance(ei.x, ei.y, q.x, q.y) < min_d2 &&
                              (a < 0 || SquaredDistance(points[a].x, points[a].y, q.x, q.y) < min_d2) &&
                              (b < 0 || SquaredDistance(points[b].x, points[b].y, q.x, q.y) < min_d2);
          if (inside) continue;
        }
        if (g > s.best) continue;
        NearestSubEdgelPoint(s, edge, angles, i, next, previous);
        // Without an angle nothing can beat a point at the minimum distance.
        if (!q.with_angle && s.edge != nullptr && s.best == min_d2) break;
      }
      if (!q.with_angle && s.edge != nullptr && s.best == min_d2) break;
    }
    if (!q.with_angle && s.edge != nullptr && s.best == min_d2) break;
  }
  if (s.edge == nullptr) return;
  if (slots.x != nullptr) slots.x[0] = s.point.x;
  if (slots.y != nullptr) slots.y[0] = s.point.y;
  if (slots.index != nullptr) slots.index[0] = s.index;
  if (slots.label != nullptr) slots.label[0] = s.edge->label;
}
