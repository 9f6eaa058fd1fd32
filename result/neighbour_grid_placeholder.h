// Stand-in for the result's neighbour-search object until the neighbour grid is built:
// its settings with their defaults and the reset the result model performs. The grid and
// the search are not here: preparing and searching fail, so a search answers its fill
// values.
#ifndef ZEDGE_RESULT_NEIGHBOUR_GRID_PLACEHOLDER_H
#define ZEDGE_RESULT_NEIGHBOUR_GRID_PLACEHOLDER_H

#include <array>
#include <cstdint>

class EdgeSet;

struct NeighbourGrid {
  explicit NeighbourGrid(EdgeSet* searched) : edge_set(searched) {}

  // Back to the default settings.
  void ResetSettings() { *this = NeighbourGrid(edge_set); }

  EdgeSet* edge_set = nullptr;
  std::array<double, 5> spacing_settings{5.0, 10.0, 20.0, 30.0, 0.0};
  uint64_t max_neighbours = 1;                     // control 118
  double distance_limit = 1.7976931348623157e308;  // control 117 (-1.0: no limit)
  double distance_limit_copy = 1.7976931348623157e308;
  double limit = -1.0;             // control 120
  double distance = 0.0;           // control 121
  int64_t mode = 0;                // control 122
  double angle_tolerance = 180.0;  // control 123
  double angle = 0.0;              // control 256, in (-180, 180]
  double direction_sign = 1.0;     // control 126
  double angle_limit = 360.0;      // control 2048
  double factor = 1.4142135623730951;
  uint8_t flag0 = 0;
  uint8_t sub_edgel = 0;
  bool built = false;
};

// Drops the built grid so that the next search rebuilds it; a full reset also restores
// the default settings.
inline void ResetNeighbourGrid(NeighbourGrid& grid, bool full) {
  grid.built = false;
  if (full) {
    grid.ResetSettings();
  }
}

// Builds the grid when needed; the stand-in cannot.
inline bool PrepareNeighbourGrid(NeighbourGrid&) { return false; }
// Finds the neighbours of the points; the stand-in finds none and fails.
inline bool SearchNeighbours(NeighbourGrid&, int64_t, const double*, const double*, const double*, double*, double*,
                             int64_t*, int64_t*) {
  return false;
}

#endif
