// Answers a neighbour request for any number of source points from the result's grid.
#ifndef ZEDGE_RESULT_NEIGHBOUR_SEARCH_H
#define ZEDGE_RESULT_NEIGHBOUR_SEARCH_H

#include <cstdint>

#include "result/neighbour_grid.h"

// For each of the n points (x[i], y[i]), or (x[2i], x[2i + 1]) when y is null, writes the
// point's maximum-number slots (one in the single and sub-edgel modes) of every present
// output array, starting at i times the maximum number. angles (256ths of a turn, or null)
// apply only when a polarity or direction test is active. False, writing nothing, when the
// settings forbid the search: the maximum distance below the minimum, or sub-edgel points
// asked with a maximum number above 1.
bool SearchNeighbours(const NeighbourGrid& grid, int64_t n, const double* x, const double* y, const double* angles,
                      double* out_x, double* out_y, int64_t* out_index, int64_t* out_label);

#endif
