// Nearest-edgel kernels of the neighbour search and the polarity and direction tests.
#include "result/neighbour_kernels.h"

#include <algorithm>
#include <cmath>

#include "result/edge_extent.h"

namespace {

// Answers one query point at a time from the samples kept in a grid's cells. ScannedCells picks
// the cells, the samples in them lead to windows of edgels on their edges, and Admissible filters
// those edgels by minimum distance, polarity and direction. FindNearestEdgel keeps one winner and
// prunes by its distance, while FindNearestEdgels collects, sorts and thins candidates.
// NeighbourSearch carries the values shared by the queries of a request.
constexpr double kDegreesPerUnit = 1.40625;  // 360 / 256
constexpr double kDegreesPerRadian = 57.295779513082;

// Row and column offsets of the nine scanned cells: the query's own cell first, then its
// four sides, then the corners.
constexpr int kScanRows[9] = {0, 0, -1, 1, 0, -1, 1, -1, 1};
constexpr int kScanColumns[9] = {0, -1, 0, 0, 1, -1, -1, 1, 1};

// Compares the bearing of p with the query's direction, allowing half the tolerance to each side.
// One wrap by 360 is enough only while angle is in [0, 256) and offset in [-180, 180]. Example: u
// = 350 and r = 10 give g = 340, wrapped to -20, which a tolerance of 50 accepts.
bool InDirection(double x, double y, double angle, double px, double py, double offset, double tolerance) {
  const double theta = std::atan2(py - y, px - x) * kDegreesPerRadian;
  // Image y grows downwards, so the sign is turned: a point straight above the query has theta =
  // -90 and u = 90, the direction of angle 64.
  const double u = theta > 0.0 ? 360.0 - theta : -theta;  // y upwards, in [0, 360)
  double r = angle * kDegreesPerUnit + offset;
  if (r > 180.0) r -= 360.0;
  double g = u - r;
  if (g > 180.0) g -= 360.0;
  return tolerance * 0.5 >= std::fabs(g);
}

// An edgel a kernel may return: beyond the minimum distance and through both tests.
bool Admissible(const NeighbourSearch& search, const NeighbourQuery& q, const EdgeRecord& edge, const double* angles,
                int64_t i, double d2) {
  if (d2 < search.min_d2) return false;
  if (!q.with_angle) return true;
  if (search.polarity_active && (angles == nullptr || !ComparePolarity(search.grid, q.angle, angles[i]))) return false;
  const EdgePoint& p = (*edge.current_view)[i];
  return !search.direction_limited || IsInSearchDirections(search.grid, q, p.x, p.y);
}

struct Refined {
  int64_t index = -1;
  double d2 = kNeighbourNoLimit;
};

// Nearest admissible edgel around a sample, the first winning ties.
Refined RefineNearestEdgel(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourEntry& entry) {
  const EdgeRecord& edge = *entry.edge;
  const int64_t n = edge.EdgelCount();
  const double s = static_cast<double>(entry.edgel);
  // The window reaches half a step plus two edgels to each side, without wrapping on closed edges:
  // sample 10 with half_step 2.5 gives edgels 5 to 14. An empty edge gives last = -1, so the loop
  // does not run.
  const auto first = static_cast<int64_t>(std::max(s - search.half_step - 2.0, 0.0));
  const auto last = static_cast<int64_t>(std::min(s + search.half_step + 2.0, static_cast<double>(n - 1)));
  const EdgePoint* points = edge.current_view->Data();
  const double* angles = q.with_angle ? EdgelAngles(edge) : nullptr;
  Refined best;
  for (int64_t i = first; i <= last; ++i) {
    const double d2 = SquaredDistance(points[i].x, points[i].y, q.x, q.y);
    // The distance comparison comes first to spare the costlier tests. The maximum distance is
    // left to the callers.
    if (d2 < best.d2 && Admissible(search, q, edge, angles, i, d2)) best = {i, d2};
  }
  return best;
}

void WriteSlot(const NeighbourSlots& slots, uint64_t k, const EdgeRecord& edge, int64_t i) {
  const EdgePoint& p = (*edge.current_view)[i];
  if (slots.x != nullptr) slots.x[k] = p.x;
  if (slots.y != nullptr) slots.y[k] = p.y;
  if (slots.index != nullptr) slots.index[k] = i;
  if (slots.label != nullptr) slots.label[k] = edge.label;
}

// Several mode: the edge travels with its candidate so that a written slot needs no
// search for the edge by label.
struct NeighbourCandidate {
  const EdgeRecord* edge;
  int64_t index;
  double d2;
};

}  // namespace

// Keeps references into the grid, which must outlive the search and keep its settings meanwhile.
// Special values are tested before squaring: -1.0 would become a maximum of 1, and the largest
// double would overflow to infinity.
NeighbourSearch::NeighbourSearch(const NeighbourGrid& searched)
    : grid(searched),
      frame(searched.Frame()),
      cells(searched.Cells()),
      max_d2(searched.max_distance == -1.0 ? kNeighbourNoLimit : searched.max_distance * searched.max_distance),
      min_d2(searched.min_distance == kNeighbourNoLimit ? kNeighbourNoLimit
                                                        : searched.min_distance * searched.min_distance),
      min_distance(searched.min_distance),
      sampling_radius(searched.Frame().sampling_radius),
      half_step(static_cast<double>(searched.Frame().step) * 0.5),
      polarity_active(IsPolarityTestActive(searched)),
      direction_limited(IsDirectionLimited(searched)) {}

void FillNoNeighbour(const NeighbourSlots& slots, uint64_t count) {
  if (slots.x != nullptr) std::fill(slots.x, slots.x + count, -1.0);
  if (slots.y != nullptr) std::fill(slots.y, slots.y + count, -1.0);
  if (slots.index != nullptr) std::fill(slots.index, slots.index + count, int64_t{0});
  if (slots.label != nullptr) std::fill(slots.label, slots.label + count, int64_t{0});
}

// A tolerance of 360 accepts every difference up to 180. Mode 3 accepts everything from 180 on: a
// difference of 100 exceeds the half-width of 90 but is only 80 from the reverse.
bool IsPolarityTestActive(const NeighbourGrid& grid) {
  return grid.polarity_mode != 0 && grid.polarity_tolerance < 360.0 &&
         !(grid.polarity_mode == 3 && grid.polarity_tolerance >= 180.0);
}

// With direction_sense 0 two opposite sectors are searched, so 180 degrees each already covers the
// full turn.
bool IsDirectionLimited(const NeighbourGrid& grid) {
  return grid.direction_tolerance < 360.0 && !(grid.direction_tolerance >= 180.0 && grid.direction_sense == 0.0);
}

bool ComparePolarity(const NeighbourGrid& grid, double a, double e) {
  double q = a * kDegreesPerUnit;
  if (q > 180.0) q -= 360.0;
  double d = e * kDegreesPerUnit - q;
  if (d > 180.0) d -= 360.0;
  d = std::fabs(d);
  const double half = grid.polarity_tolerance * 0.5;
  const bool same = half >= d;
  const bool reverse = half >= std::fabs(d - 180.0);
  switch (grid.polarity_mode) {
    case 1: return same;
    case 2: return reverse;
    case 3: return same || reverse;
    default: return false;
  }
}

bool IsInSearchDirections(const NeighbourGrid& grid, const NeighbourQuery& q, double px, double py) {
  const double tolerance = grid.direction_tolerance;
  if (tolerance >= 360.0) return true;
  const double forward = grid.direction_offset;
  // Keeps the opposite direction within [-180, 180) so that the single wrap in InDirection is
  // enough: 90 gives -90, and -90 gives 90.
  const double backward = forward >= 0.0 ? forward - 180.0 : forward + 180.0;
  const double sense = grid.direction_sense;
  if (sense > 0.0) return InDirection(q.x, q.y, q.angle, px, py, forward, tolerance);
  if (sense < 0.0) return InDirection(q.x, q.y, q.angle, px, py, backward, tolerance);
  return InDirection(q.x, q.y, q.angle, px, py, forward, tolerance) ||
         InDirection(q.x, q.y, q.angle, px, py, backward, tolerance);
}

bool IsClosedEdge(const EdgeRecord& edge) {
  if (edge.pixel_edgels.Count() == 0) return false;
  double closed = 0.0;
  IsClosedContour(edge, closed);
  return closed != 0.0;
}

const double* EdgelAngles(const EdgeRecord& edge) {
  if (edge.attributes == nullptr) return nullptr;
  const std::vector<double>& angles = edge.attributes->slots[kAttributeSlotAngle];
  return static_cast<int64_t>(angles.size()) >= edge.EdgelCount() ? angles.data() : nullptr;
}

int ScannedCells(const NeighbourSearch& search, const NeighbourQuery& q, const std::vector<NeighbourEntry>* out[9]) {
  uint64_t row = 0, column = 0;
  if (!NeighbourCellOf(search.grid, q.x, q.y, row, column)) return 0;
  if (search.cells.single_cell) {
    out[0] = &search.cells.Cell(0, 0);
    return 1;
  }
  for (int k = 0; k < 9; ++k) {
    // An offset of -1 becomes 2^64 - 1 and the unsigned sum wraps to the previous cell, so row 3
    // gives row 2. This needs a query cell off the outer ring, which NeighbourCellOf has checked.
    out[k] =
        &search.cells.Cell(row + static_cast<uint64_t>(kScanRows[k]), column + static_cast<uint64_t>(kScanColumns[k]));
  }
  return 9;
}

// The slot is filled with the no-neighbour values first, so the early returns leave a complete
// answer. An edgel exactly at the maximum distance is not taken.
void FindNearestEdgel(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourSlots& slots) {
  FillNoNeighbour(slots, 1);
  const std::vector<NeighbourEntry>* cells[9];
  const int scanned = ScannedCells(search, q, cells);
  // First pass: the sample nearest to the query, refined first so that the second pass
  // can prune by the distance it found.
  const NeighbourEntry* nearest = nullptr;
  double nearest_d2 = kNeighbourNoLimit;
  uint64_t total = 0;
  for (int c = 0; c < scanned; ++c) {
    for (const NeighbourEntry& entry : *cells[c]) {
      const double d2 = SquaredDistance(entry.x, entry.y, q.x, q.y);
      if (nearest == nullptr || d2 < nearest_d2) {
        nearest = &entry;
        nearest_d2 = d2;
      }
    }
    total += cells[c]->size();
  }
  if (total == 0) return;
  double best = search.max_d2;
  const Refined first = RefineNearestEdgel(search, q, *nearest);
  if (first.index >= 0 && first.d2 < search.max_d2) {
    WriteSlot(slots, 0, *nearest->edge, first.index);
    best = first.d2;
  }
  if (total < 2) return;
  double r = std::sqrt(best);
  const double radius = search.sampling_radius;
  for (int c = 0; c < scanned; ++c) {
    for (const NeighbourEntry& entry : *cells[c]) {
      const double ds = std::sqrt(SquaredDistance(entry.x, entry.y, q.x, q.y));
      // Skips a sample whose edgels cannot beat r or reach the minimum distance. With ds = 10 and
      // radius = 3 they are at least 7 away, so r = 6 rules it out.
      if (!(ds - radius < r && ds + radius >= search.min_distance)) continue;
      const Refined found = RefineNearestEdgel(search, q, entry);
      // The strict comparison keeps the earlier edgel on a tie, so scan order decides, and
      // refining the first sample again changes nothing.
      if (found.index >= 0 && found.d2 < best) {
        WriteSlot(slots, 0, *entry.edge, found.index);
        best = found.d2;
        r = std::sqrt(best);
      }
    }
  }
}

void FindNearestEdgels(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourSlots& slots) {
  const uint64_t wanted = search.grid.max_neighbours;
  const std::vector<NeighbourEntry>* cells[9];
  const int scanned = ScannedCells(search, q, cells);
  // One neighbour per edge unless an edge is long enough to hold two at the separation.
  const double separation = search.grid.min_separation;
  const bool one_per_edge = search.frame.largest_edge_size < separation;
  std::vector<NeighbourCandidate> candidates;
  // Samples that cannot stand for an edgel between the two distances are passed over: an
  // edgel in range is within the sampling radius of a sample of its own.
  const double reach = MaxDistanceOrInfinite(search.grid) + search.sampling_radius;
  const double inner = search.min_distance - search.sampling_radius;
  for (int c = 0; c < scanned; ++c) {
    for (const NeighbourEntry& entry : *cells[c]) {
      const double ds = std::sqrt(SquaredDistance(entry.x, entry.y, q.x, q.y));
      if (ds > reach || ds < inner) continue;
      if (one_per_edge) {
        const Refined found = RefineNearestEdgel(search, q, entry);
        if (found.index >= 0 && found.d2 <= search.max_d2) candidates.push_back({entry.edge, found.index, found.d2});
        continue;
      }
      // Every admissible edgel around the sample within the maximum distance.
      const EdgeRecord& edge = *entry.edge;
      const int64_t n = edge.EdgelCount();
      const double s = static_cast<double>(entry.edgel);
      const auto first = static_cast<int64_t>(std::max(s - search.half_step - 2.0, 0.0));
      // end is exclusive, hence the cap at n and not n - 1. Windows can overlap and add an edgel
      // twice; the second copy has delta 0, which any positive separation drops.
      const auto end = static_cast<int64_t>(std::min(s + search.half_step + 2.0, static_cast<double>(n)));
      const EdgePoint* points = edge.current_view->Data();
      const double* angles = q.with_angle ? EdgelAngles(edge) : nullptr;
      for (int64_t i = first; i < end; ++i) {
        const double d2 = SquaredDistance(points[i].x, points[i].y, q.x, q.y);
        if (d2 <= search.max_d2 && Admissible(search, q, edge, angles, i, d2)) candidates.push_back({&edge, i, d2});
      }
    }
  }
  // Nearest first; equal distances in label and index order so that answers repeat.
  std::sort(candidates.begin(), candidates.end(), [](const NeighbourCandidate& a, const NeighbourCandidate& b) {
    if (a.d2 != b.d2) return a.d2 < b.d2;
    if (a.edge->label != b.edge->label) return a.edge->label < b.edge->label;
    return a.index < b.index;
  });
  // A candidate is passed over when an edgel already written on its edge is nearer along
  // the edge than the separation (around the closure of a closed edge).
  std::vector<const NeighbourCandidate*> written;
  // written points into candidates, which must not grow from here on; its size is also the next
  // free slot.
  for (const NeighbourCandidate& candidate : candidates) {
    if (written.size() >= wanted) break;
    bool dropped = false;
    for (const NeighbourCandidate* taken : written) {
      if (taken->edge != candidate.edge) continue;
      if (one_per_edge) {
        dropped = true;
        break;
      }
      const double delta = std::fabs(static_cast<double>(candidate.index - taken->index));
      const double n = static_cast<double>(candidate.edge->EdgelCount());
      // On a closed edge the way across the closure counts too: with n = 100, edgels 2 and 97 are
      // 95 apart by index but 5 across it, so a separation of 10 drops the later candidate.
      if (delta < separation || (IsClosedEdge(*candidate.edge) && n - delta < separation)) {
        dropped = true;
        break;
      }
    }
    if (dropped) continue;
    WriteSlot(slots, written.size(), *candidate.edge, candidate.index);
    written.push_back(&candidate);
  }
  // Moves a copy of the pointers past the written slots, leaving absent arrays null. filled never
  // exceeds wanted, so the unsigned difference cannot wrap.
  NeighbourSlots rest = slots;
  const uint64_t filled = written.size();
  if (rest.x != nullptr) rest.x += filled;
  if (rest.y != nullptr) rest.y += filled;
  if (rest.index != nullptr) rest.index += filled;
  if (rest.label != nullptr) rest.label += filled;
  FillNoNeighbour(rest, wanted - filled);
}
