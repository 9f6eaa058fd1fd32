// The neighbour grid: frames, levels, sampling and reset.
#include "result/neighbour_grid.h"

#include <algorithm>
#include <cmath>

#include "result/edge_extent.h"
#include "framework/conversions.h"
#include "result/edge_pool.h"
#include "result/edge_record.h"
#include "result/edge_set.h"

namespace {

constexpr double kHugeCell = 4294967295.0;
// Cells beyond this many per sample (and a floor for small results) only cost memory:
// the cell size grows instead, which keeps every answer while bounding the grid of a
// result whose edges lie far apart.
constexpr double kCellsPerSample = 4.0;
constexpr double kMinimumCellBudget = 4096.0;

// The edgel indices InsertEdgeSamples samples of n edgels with step s, in order.
template <typename Visit>
void ForEachSample(int64_t n, int64_t step, Visit visit) {
  const int64_t start = (n - (n / step) * step) / 2;
  const auto end = static_cast<int64_t>(static_cast<double>(n) + static_cast<double>(step) * 0.5);
  for (int64_t i = start; i < end; i += step) visit(std::min(i, n - 1));
}

// How far from a sample the edgels it stands for lie, over every live edge. Every edgel is
// within half a step of a sample, and a segment from it reaches one edgel further (the far
// end of the closing segment of a closed edge too): chained edgels are about a pixel apart,
// but put edges may space theirs any distance apart, so the farthest such edgel is measured.
double MeasuredSamplingReach(EdgeSet& set, uint64_t s) {
  const auto step = static_cast<int64_t>(s);
  const int64_t window = (step + 1) / 2 + 1;
  double reach2 = 0.0;
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t e = 0; e < live; ++e) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, e);
    const int64_t n = edge.EdgelCount();
    if (n <= 1) continue;
    double closed = 0.0;
    if (edge.pixel_edgels.Count() != 0) IsClosedContour(edge, closed);
    const EdgelArray& points = *edge.current_view;
    ForEachSample(n, step, [&](int64_t j) {
      for (int64_t k = j - window; k <= j + window; ++k) {
        int64_t i = k;
        if (closed != 0.0) {
          i = ((k % n) + n) % n;
        } else if (k < 0 || k >= n) {
          continue;
        }
        const double dx = points[i].x - points[j].x;
        const double dy = points[i].y - points[j].y;
        reach2 = std::max(reach2, dx * dx + dy * dy);
      }
    });
  }
  return std::sqrt(reach2);
}

// Box, edge sizes, sampling step and radius of the current view over every live edge.
void ComputeFrame(EdgeSet& set, bool world, NeighbourFrame& frame, int levels) {
  const int64_t live = GetLiveEdgeCount(set);
  double min_x = kLargestDouble, min_y = kLargestDouble;
  double max_x = -kLargestDouble, max_y = -kLargestDouble;
  double largest = 0.0, sum = 0.0;
  for (int64_t i = 0; i < live; ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    if (edge.EdgelCount() == 0) continue;  // nothing to bound, nothing sampled
    double v = 0.0;
    ComputeBoxXMin(edge, v);
    min_x = std::min(min_x, v);
    ComputeBoxYMin(edge, v);
    min_y = std::min(min_y, v);
    ComputeBoxXMax(edge, v);
    max_x = std::max(max_x, v);
    ComputeBoxYMax(edge, v);
    max_y = std::max(max_y, v);
    double size = static_cast<double>(edge.EdgelCount());
    if (world) ComputeEdgeLength(edge, size);
    largest = std::max(largest, size);
    sum += size;
  }
  if (min_x > max_x) min_x = max_x = min_y = max_y = 0.0;  // no edgels at all
  frame.box_min_x = min_x - 1.0;
  frame.box_min_y = min_y - 1.0;
  frame.box_max_x = max_x + 1.0;
  frame.box_max_y = max_y + 1.0;
  frame.largest_edge_size = largest;
  double step = sum / static_cast<double>(live) * 0.1;
  if (step > 20.0) step = 20.0;
  if (step <= 3.0 || std::isnan(step)) step = 3.0;
  frame.step = static_cast<uint64_t>(step);
  frame.spacing =
      world ? std::max(set.pixel_size_x, set.pixel_size_y) : std::max({set.inverse_scale_x, set.inverse_scale_y, 1.0});
  frame.sampling_radius = std::max(
      (static_cast<double>(frame.step) * 0.7071067811865476 + 2.8284271247461903) * frame.spacing,
      MeasuredSamplingReach(set, frame.step));
  frame.scale_x.assign(static_cast<size_t>(levels), 0.0);
  frame.scale_y.assign(static_cast<size_t>(levels), 0.0);
  frame.offset_x.assign(static_cast<size_t>(levels), 0.0);
  frame.offset_y.assign(static_cast<size_t>(levels), 0.0);
  frame.computed = true;
}

// Maps [minimum, maximum] onto cells first + eps .. count - eps of one axis.
void ComputeCellMapping(double minimum, double maximum, double first, double count, double& scale, double& offset) {
  const double d = maximum - minimum;
  if (d > 1e-9) {
    // A margin against rounding at the box's ends; bounded so that a very wide box (edges
    // far apart) still maps onto its cells instead of turning the mapping around.
    const double eps = std::min((d + 1.0) * count * 1e-9, 0.25);
    const double lo = first + eps;
    scale = (count - eps - lo) / d;
    offset = lo - scale * minimum;
  } else {
    scale = 0.0;
    offset = first;
  }
}

double Extent(const NeighbourFrame& frame) {
  return std::max(frame.box_max_x - frame.box_min_x, frame.box_max_y - frame.box_min_y);
}

// Number of samples InsertEdgeSamples makes of n edgels with step s.
double SampleCount(int64_t n, uint64_t s) {
  return n <= 0 ? 0.0 : std::ceil(static_cast<double>(n) / static_cast<double>(s)) + 1.0;
}

// Empties the cells of one level for a grid of the given shape.
void ShapeCells(NeighbourCellGrid& cells, uint64_t rows, uint64_t columns, bool single) {
  cells.cells.clear();
  cells.cells.shrink_to_fit();
  cells.cells.resize(static_cast<size_t>(rows * columns));
  cells.rows = rows;
  cells.columns = columns;
  cells.single_cell = single;
}

// Rebuilds the current level. The nine cells around a query must hold every sample that
// can stand for an edgel (or a segment end) within the level's distance limit: a sample
// lies up to the sampling radius from the edgels it stands for, so cells are at least
// limit + radius + one edgel spacing wide, and the column and row counts are rounded down
// so that the mapping never makes a cell narrower than that.
void RebuildLevel(NeighbourGrid& grid, NeighbourFrame& frame, NeighbourCellGrid& cells, size_t level, double limit,
                  bool single) {
  EdgeSet& set = *grid.edge_set;
  if (single) {
    ShapeCells(cells, 1, 1, true);
    frame.scale_x[level] = frame.scale_y[level] = 0.0;
    frame.offset_x[level] = frame.offset_y[level] = 0.0;
    return;
  }
  double c = kHugeCell;
  if (grid.max_distance != -1.0 && limit < kHugeCell) {
    c = std::min(std::ceil(limit + frame.sampling_radius + frame.spacing), kHugeCell);
  }
  const double dx = frame.box_max_x - frame.box_min_x;
  const double dy = frame.box_max_y - frame.box_min_y;
  double samples = 0.0;
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    if (edge.included != 0) samples += SampleCount(edge.EdgelCount(), frame.step);
  }
  const double budget = std::max(kMinimumCellBudget, kCellsPerSample * samples);
  double kx = 1.0, ky = 1.0;
  for (;;) {
    kx = std::max(1.0, std::floor(dx * (1.0 / c)));
    ky = std::max(1.0, std::floor(dy * (1.0 / c)));
    if (kx * ky <= budget) break;
    c *= 2.0;
  }
  const uint64_t columns = static_cast<uint64_t>(kx) + 4;
  const uint64_t rows = static_cast<uint64_t>(ky) + 4;
  // An axis narrower than a cell maps a whole cell from its minimum, not the narrow box
  // stretched over it: a query off a straight edge lies then at most one cell away.
  ComputeCellMapping(frame.box_min_x, frame.box_min_x + std::max(dx, c), 2.0, static_cast<double>(columns - 2),
                     frame.scale_x[level], frame.offset_x[level]);
  ComputeCellMapping(frame.box_min_y, frame.box_min_y + std::max(dy, c), 2.0, static_cast<double>(rows - 2),
                     frame.scale_y[level], frame.offset_y[level]);
  ShapeCells(cells, rows, columns, false);
}

// Inserts every step-th edgel of the edge, the last sample possibly its last edgel.
void InsertEdgeSamples(const NeighbourGrid& grid, NeighbourCellGrid& cells, const EdgeRecord& edge, uint64_t s) {
  const int64_t n = edge.EdgelCount();
  if (n <= 0) return;
  const EdgelArray& points = *edge.current_view;
  bool indexable = true;
  ForEachSample(n, static_cast<int64_t>(s), [&](int64_t j) {
    // Edgel indices are 32-bit; an edge of more edgels keeps its first 2^32 searchable.
    if (static_cast<uint64_t>(j) > UINT32_MAX) indexable = false;
    if (!indexable) return;
    uint64_t row = 0, column = 0;
    if (!cells.single_cell) {
      // Every edgel lies in the box the mapping was made from; clamp against rounding.
      NeighbourCellOf(grid, points[j].x, points[j].y, row, column);
      row = std::min<uint64_t>(std::max<uint64_t>(row, 1), cells.rows - 2);
      column = std::min<uint64_t>(std::max<uint64_t>(column, 1), cells.columns - 2);
    }
    cells.cells[row * cells.columns + column].push_back({&edge, static_cast<uint32_t>(j), points[j].x, points[j].y});
  });
}

void InsertIncludedEdges(NeighbourGrid& grid, NeighbourCellGrid& cells, NeighbourFlags& inserted) {
  EdgeSet& set = *grid.edge_set;
  const uint64_t step = grid.Frame().step;
  const int64_t live = GetLiveEdgeCount(set);
  for (int64_t i = 0; i < live; ++i) {
    const EdgeRecord& edge = GetLiveEdge(set.pool, i);
    if (edge.included == 0 || !inserted.insert(&edge).second) continue;
    InsertEdgeSamples(grid, cells, edge, step);
  }
}

}  // namespace

void NeighbourGrid::ResetSettings() {
  max_neighbours = 1;
  min_separation = kNeighbourNoLimit;
  min_distance = 0.0;
  max_distance = -1.0;
  polarity_mode = 0;
  polarity_tolerance = 360.0;
  direction_offset = 0.0;
  direction_sense = 1.0;
  direction_tolerance = 360.0;
  sub_edgel = 0;
}

double MaxDistanceOrInfinite(const NeighbourGrid& grid) {
  return grid.max_distance == -1.0 ? kNeighbourNoLimit : grid.max_distance;
}

bool NeighbourCellOf(const NeighbourGrid& grid, double x, double y, uint64_t& row, uint64_t& column) {
  const NeighbourCellGrid& cells = grid.Cells();
  if (cells.single_cell) {
    row = column = 0;
    return true;
  }
  const NeighbourFrame& frame = grid.Frame();
  const size_t level = static_cast<size_t>(grid.level);
  // Truncation toward zero, negatives and NaN land outside the inner cells.
  const double cx = frame.scale_x[level] * x + frame.offset_x[level];
  const double cy = frame.scale_y[level] * y + frame.offset_y[level];
  if (!(cx >= 0.0) || !(cy >= 0.0) || cx >= static_cast<double>(cells.columns) ||
      cy >= static_cast<double>(cells.rows)) {
    row = column = UINT64_MAX;
    return false;
  }
  column = static_cast<uint64_t>(cx);
  row = static_cast<uint64_t>(cy);
  return column != 0 && column < cells.columns - 1 && row != 0 && row < cells.rows - 1;
}

bool BuildNeighbourGrid(NeighbourGrid& grid) {
  EdgeSet& set = *grid.edge_set;
  if (GetLiveEdgeCount(set) == 0) return false;
  grid.world = set.view == kEdgelViewWorld;
  const double m = MaxDistanceOrInfinite(grid);
  if (grid.world) {
    NeighbourFrame& frame = grid.world_frame;
    if (!frame.computed) ComputeFrame(set, true, frame, 1);
    grid.level = 0;
    const bool single = m > Extent(frame);
    bool rebuild = grid.world_cells.Empty() || grid.world_cells.single_cell != single;
    if (m > grid.world_recorded_distance || m < grid.world_recorded_distance * 0.1) {
      grid.world_recorded_distance = m;
      rebuild = true;
    }
    if (rebuild) {
      grid.world_flags.clear();
      RebuildLevel(grid, frame, grid.world_cells, 0, grid.world_recorded_distance, single);
    }
    InsertIncludedEdges(grid, grid.world_cells, grid.world_flags);
    return true;
  }
  NeighbourFrame& frame = grid.pixel_frame;
  if (!frame.computed) ComputeFrame(set, false, frame, kNeighbourPixelLevels);
  uint64_t level = 4;
  if (!(m > Extent(frame))) {
    level = 0;
    for (size_t k = 0; k < 4; ++k) {
      if (grid.level_limits[k] < m) ++level;
    }
  }
  grid.level = level;
  NeighbourCellGrid& cells = grid.pixel_cells[level];
  NeighbourFlags& flags = grid.pixel_flags[level];
  bool rebuild = cells.Empty();
  if (level == 4 && m > grid.level_limits[4]) {
    grid.level_limits[4] = m;
    rebuild = true;
  }
  if (rebuild) {
    flags.clear();
    RebuildLevel(grid, frame, cells, level, grid.level_limits[level], level == 4);
  }
  InsertIncludedEdges(grid, cells, flags);
  return true;
}

void ResetNeighbourGrid(NeighbourGrid& grid, bool full) {
  for (NeighbourCellGrid& cells : grid.pixel_cells) cells = NeighbourCellGrid{};
  grid.world_cells = NeighbourCellGrid{};
  for (NeighbourFlags& flags : grid.pixel_flags) flags.clear();
  grid.world_flags.clear();
  grid.level_limits[4] = 0.0;
  grid.world_recorded_distance = 0.0;
  grid.pixel_frame.computed = false;
  grid.world_frame.computed = false;
  if (full) {
    grid.pixel_frame = NeighbourFrame{};
    grid.world_frame = NeighbourFrame{};
    for (NeighbourFlags& flags : grid.pixel_flags) flags = NeighbourFlags{};
    grid.world_flags = NeighbourFlags{};
  }
  grid.level = 0;
  grid.world = false;
}
