// Approximation of one edge's chain by straight segments: the chain is split at the edgel
// farthest from the chord until every piece is close enough to its chord, then
// neighbouring pieces are merged again while the merged piece is as good as its parts.
// Open chains keep their first and last edgel as vertices; closed contours are first cut
// at two opposite extreme edgels.
#ifndef ZEDGE_CHAINS_SPLIT_AND_MERGE_H
#define ZEDGE_CHAINS_SPLIT_AND_MERGE_H

#include <cstdint>

#include "result/chain_approximation.h"

struct EdgeRecord;

// Replaces the edge's approximation by a new one made with the tolerance (in the units of
// the edge's current edgel view) and answers its segment count: 0 for an edge with fewer
// than 2 edgels. Touches only the edge: different edges may be approximated at once.
int64_t ApproximateEdge(EdgeRecord& edge, double tolerance);

// Builds the segment list of an approximation of `edge` from its current view; false,
// leaving the list empty, when the view holds fewer than 2 edgels.
bool ApproximateChain(ChainApproximation& approximation, const EdgeRecord& edge);

// Measures the segment's fit range against its chord (every second interior edgel).
void EvaluateSegment(ApproximationSegment& segment);

#endif
