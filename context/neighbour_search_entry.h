// The result side of a neighbour search: the check of a request against the result's
// search settings, angles brought into 256ths of a turn, the view the search compares in,
// and the fill values of the outputs when the search fails.
#ifndef ZEDGE_RESULT_NEIGHBOUR_SEARCH_ENTRY_H
#define ZEDGE_RESULT_NEIGHBOUR_SEARCH_ENTRY_H

#include <cstdint>

#include "result/edge_result.h"

// The n source points (x and y, or packed pairs in x when y is null) and their angles (or
// none) against the result's edges; each output array (any may be null) holds the maximum
// neighbour count of entries per point. Angles are in degrees unless angles_in_units is set.
// 7 when angles are given for a polarity test and the result holds no per-edgel angles:
// with check_only that is all it answers; otherwise nothing is searched and the outputs get
// the no-neighbour values, as on any failed search (-1.0 coordinates, 0 indices and
// labels). Else 0.
int FindNeighbours(EdgeResult& result, int64_t n, const double* xs, const double* ys, const double* angles,
                   double* out_x, double* out_y, int64_t* out_index, int64_t* out_label, bool sub_edgels,
                   bool angles_in_units, bool check_only);

#endif
