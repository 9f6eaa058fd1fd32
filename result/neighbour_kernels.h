// Per-query kernels of the neighbour search and the tests they share: the nearest edgel,
// the several nearest edgels and the nearest point between edgels, each with or without a
// query angle (polarity and search-direction tests).
#ifndef ZEDGE_RESULT_NEIGHBOUR_KERNELS_H
#define ZEDGE_RESULT_NEIGHBOUR_KERNELS_H

#include <cstdint>
#include <vector>

#include "result/edge_record.h"
#include "result/neighbour_grid.h"

// What every query of one request shares.
struct NeighbourSearch {
  explicit NeighbourSearch(const NeighbourGrid& searched);

  const NeighbourGrid& grid;
  const NeighbourFrame& frame;
  const NeighbourCellGrid& cells;
  double max_d2;           // squared maximum distance, the largest double when unlimited
  double min_d2;           // squared minimum distance
  double min_distance;     // m
  double sampling_radius;  // R
  double half_step;        // h, in edgels
  bool polarity_active;    // the polarity test rejects something
  bool direction_limited;  // the search-direction test rejects something
};

// One source point; angle in 256ths of a turn, used only when with_angle is set.
struct NeighbourQuery {
  double x = 0.0;
  double y = 0.0;
  double angle = 0.0;
  bool with_angle = false;
};

// The first of a query's slots in each output array (absent arrays are null).
struct NeighbourSlots {
  double* x = nullptr;
  double* y = nullptr;
  int64_t* index = nullptr;
  int64_t* label = nullptr;
};

// Writes the no-neighbour values (X = Y = -1, index = label = 0) into count slots.
void FillNoNeighbour(const NeighbourSlots& slots, uint64_t count);

bool IsPolarityTestActive(const NeighbourGrid& grid);
bool IsDirectionLimited(const NeighbourGrid& grid);
// Polarity of an edgel angle e against the query angle a (both in 256ths of a turn).
bool ComparePolarity(const NeighbourGrid& grid, double a, double e);
// Whether p lies in the grid's search direction(s) from the query.
bool IsInSearchDirections(const NeighbourGrid& grid, const NeighbourQuery& q, double px, double py);
// The edge's per-edgel angles when it holds one per edgel; null otherwise (a polarity
// test then rejects its edgels rather than reading past what it has).
const double* EdgelAngles(const EdgeRecord& edge);

bool IsClosedEdge(const EdgeRecord& edge);

// The cells a query scans, in scan order; none when the query lies on the outer ring.
int ScannedCells(const NeighbourSearch& search, const NeighbourQuery& q, const std::vector<NeighbourEntry>* out[9]);

inline double SquaredDistance(double ax, double ay, double bx, double by) {
  const double dx = ax - bx;
  const double dy = ay - by;
  return dx * dx + dy * dy;
}

void FindNearestEdgel(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourSlots& slots);
void FindNearestEdgels(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourSlots& slots);
void FindNearestSubEdgel(const NeighbourSearch& search, const NeighbourQuery& q, const NeighbourSlots& slots);

#endif
