// The result's neighbour-search object: its settings and a lazily built spatial grid over
// sampled edgels of the included edges, kept between searches until the edge lists change.
//
// The pixel view keeps five levels of cells of growing size (limits 5, 10, 20, 30 and one
// for anything larger), so that a search scans the nine cells around its query whatever its
// maximum distance; the world view keeps one level. Only every step-th edgel of an edge is
// stored (a sample); the search refines around the samples it meets.
#ifndef ZEDGE_RESULT_NEIGHBOUR_GRID_H
#define ZEDGE_RESULT_NEIGHBOUR_GRID_H

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

class EdgeSet;
struct EdgeRecord;

inline constexpr double kNeighbourNoLimit = 1.7976931348623157e308;

// One sample: an edge, the index of one of its edgels in the current view, and that
// edgel's position (kept here so that scanning a cell reads no edge).
struct NeighbourEntry {
  const EdgeRecord* edge = nullptr;
  uint32_t edgel = 0;
  double x = 0.0;
  double y = 0.0;
};

// Cells stored row after row (rows follow y, columns follow x).
struct NeighbourCellGrid {
  std::vector<std::vector<NeighbourEntry>> cells;
  uint64_t rows = 0;
  uint64_t columns = 0;
  bool single_cell = false;  // the single-cell decision the cells were built with

  bool Empty() const { return cells.empty(); }
  const std::vector<NeighbourEntry>& Cell(uint64_t row, uint64_t column) const { return cells[row * columns + column]; }
};

// The cell mapping of each level and what the samples were chosen with, for one view.
struct NeighbourFrame {
  std::vector<double> scale_x, scale_y, offset_x, offset_y;  // one entry per level
  double largest_edge_size = 0.0;
  uint64_t step = 0;
  double box_min_x = 0.0, box_min_y = 0.0, box_max_x = 0.0, box_max_y = 0.0;
  // Bounds the distance between a sample and the edgels it stands for.
  double sampling_radius = 0.0;
  // The view's unit of edgel spacing (pixel: the larger image scale, at least 1; world: the
  // larger pixel size).
  double spacing = 1.0;
  bool computed = false;
};

inline constexpr int kNeighbourPixelLevels = 5;

// The edges whose samples a level holds, so that later builds add only new ones.
using NeighbourFlags = std::unordered_set<const EdgeRecord*>;

struct NeighbourGrid {
  explicit NeighbourGrid(EdgeSet* searched) : edge_set(searched) {}

  // Back to the settings of a new result.
  void ResetSettings();

  EdgeSet* edge_set = nullptr;

  // Settings (result controls 117, 118, 120-123, 126, 256, 2048).
  uint64_t max_neighbours = 1;
  double min_separation = kNeighbourNoLimit;  // in edgels along one edge; none: one per edge
  double min_distance = 0.0;
  double max_distance = -1.0;  // -1: unlimited
  int64_t polarity_mode = 0;   // 0 none, 1 same, 2 reverse, 3 either
  double polarity_tolerance = 360.0;
  double direction_offset = 0.0;  // degrees, in (-180, 180]
  double direction_sense = 1.0;   // 1 forward, -1 backward, 0 both
  double direction_tolerance = 360.0;
  uint8_t sub_edgel = 0;  // set by each request

  // Structures.
  std::array<double, kNeighbourPixelLevels> level_limits{5.0, 10.0, 20.0, 30.0, 0.0};
  double world_recorded_distance = 0.0;
  std::array<NeighbourCellGrid, kNeighbourPixelLevels> pixel_cells;
  NeighbourCellGrid world_cells;
  std::array<NeighbourFlags, kNeighbourPixelLevels> pixel_flags;
  NeighbourFlags world_flags;
  NeighbourFrame pixel_frame;
  NeighbourFrame world_frame;

  // The view and level the last build made ready.
  bool world = false;
  uint64_t level = 0;

  const NeighbourFrame& Frame() const { return world ? world_frame : pixel_frame; }
  const NeighbourCellGrid& Cells() const { return world ? world_cells : pixel_cells[level]; }
};

// The maximum distance, or the largest double when unlimited.
double MaxDistanceOrInfinite(const NeighbourGrid& grid);

// The largest number of answers per point, and of answers of one request: a search writes
// that many 8-byte entries into each output, and no caller can address more than 2^48 bytes.
inline constexpr uint64_t kNeighbourAnswerLimit = uint64_t{1} << 45;

// Whether a maximum neighbour count given as a control value (or read from a saved result)
// is taken: above 0 and within the answer limit, and never one whose stored integer would
// read back as the code Z_DEFAULT (268435456) unless it is Z_DEFAULT itself.
bool NeighbourMaximumAccepted(double value);
// The stored count of a taken value: truncated, and at least 1 (a search always writes
// one answer per point).
uint64_t NeighbourMaximumStored(double value);

// Makes the grid ready for the edge set's current view and the current maximum distance.
// False, changing nothing, when the set has no live edges.
bool BuildNeighbourGrid(NeighbourGrid& grid);

// Empties the cells and flags (partial) or also releases every structure (full). The
// settings are kept either way.
void ResetNeighbourGrid(NeighbourGrid& grid, bool full);

// Cell of a point in the current level: false when it lies on the grid's outer ring or
// beyond (no neighbour can be found from there). In single-cell mode every point is in (0, 0).
bool NeighbourCellOf(const NeighbourGrid& grid, double x, double y, uint64_t& row, uint64_t& column);

#endif
