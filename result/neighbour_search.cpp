// Routing of a neighbour request to the per-query kernels.
#include "result/neighbour_search.h"

#include "result/neighbour_kernels.h"

// Checks the settings, picks one kernel and its number of slots per point, then runs it on each
// point with the output pointers moved to that point's slots.
bool SearchNeighbours(const NeighbourGrid& grid, int64_t n, const double* x, const double* y, const double* angles,
                      double* out_x, double* out_y, int64_t* out_index, int64_t* out_label) {
  if (MaxDistanceOrInfinite(grid) < grid.min_distance) return false;
  if (grid.sub_edgel != 0 && grid.max_neighbours > 1) return false;
  // When neither test can reject anything, angles is not read at all.
  const bool with_angle = angles != nullptr && (IsPolarityTestActive(grid) || IsDirectionLimited(grid));
  using Kernel = void (*)(const NeighbourSearch&, const NeighbourQuery&, const NeighbourSlots&);
  Kernel kernel = FindNearestEdgel;
  uint64_t per_point = 1;
  if (grid.sub_edgel != 0) {
    kernel = FindNearestSubEdgel;
  } else if (grid.max_neighbours > 1) {
    kernel = FindNearestEdgels;
    per_point = grid.max_neighbours;
  }
  const NeighbourSearch search(grid);
  for (int64_t i = 0; i < n; ++i) {
    NeighbourQuery q;
    const auto k = static_cast<size_t>(i);
    // Without y, x holds pairs: point 3 is x[6] and x[7].
    q.x = y != nullptr ? x[k] : x[2 * k];
    q.y = y != nullptr ? y[k] : x[2 * k + 1];
    q.with_angle = with_angle;
    if (with_angle) q.angle = angles[k];
    // With 4 slots per point, point 2 starts at slot 8. Absent arrays must stay null, as the
    // kernels test for that.
    const size_t first = k * per_point;
    const NeighbourSlots slots{out_x != nullptr ? out_x + first : nullptr, out_y != nullptr ? out_y + first : nullptr,
                               out_index != nullptr ? out_index + first : nullptr,
                               out_label != nullptr ? out_label + first : nullptr};
    kernel(search, q, slots);
  }
  return true;
}
