// Edges made outside chaining: a new edge filled from caller arrays (the core of a put),
// the world edgels of an edge through the calibration, and the two cuts of an edge at an
// edgel index (split in two records, or crop in place).
//
// Every cut keeps an edge's arrays consistent: pixel edgels, world edgels of its own,
// each attribute slot that holds values, and the chain approximation. Edgels that still
// borrow the shared chain buffer are copied into the record's own storage before they
// are cut: the shared buffer belongs to every edge that chaining made.
#ifndef ZEDGE_RESULT_EDGE_EDITING_H
#define ZEDGE_RESULT_EDGE_EDITING_H

#include <cstdint>

#include "result/edge_set.h"

// A new edge (next label, included) whose n pixel edgels are the caller's points mapped
// into the stored frame, (c + 0.5) x edgel scale - 0.5 per axis. The slot-2 values (angles)
// and slot-1 values (magnitudes) are copied when given; slot tags 2 and 1 are set either
// way. With a calibration the edge gets world edgels and follows the set's view. Returns
// the new record, which is also the last live record.
EdgeRecord& CreateEdgeWithEdgels(EdgeSet& set, int64_t n, const double* xs, const double* ys, const double* angles,
                                 const double* magnitudes, uint64_t calibration);

// Gives the record a fresh world-edgel array of its pixel edgel count, converted pixel to
// world through the calibration when one is given (else left for the caller to fill).
// A record whose current view was not its pixel edgels then shows the new world edgels.
void BuildWorldEdgels(EdgeRecord& edge, uint64_t calibration);

// Cuts the live edge at index k (1 <= k < edgel count, else nothing changes and the
// answer is false). The part that leaves (the tail with keep_head, else the head) becomes
// a new edge at the end of the pool with the next label and the source's put flag;
// *out is that new edge, or the source edge when nothing was cut.
bool SplitEdge(EdgeSet& set, int64_t live_index, int64_t k, bool keep_head, EdgeRecord** out);

// Removes the tail (keep_head) or the head of the live edge at index k, in place; the same
// range test as SplitEdge.
bool CropEdge(EdgeSet& set, int64_t live_index, int64_t k, bool keep_head);

#endif
