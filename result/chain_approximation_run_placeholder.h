// PLACEHOLDER for the chain approximation runs until the split-and-merge approximation
// is built: the run over a result's edges and the approximation of one edge again after
// it was cut. Delete these files when the approximation lands.
#ifndef ZEDGE_RESULT_CHAIN_APPROXIMATION_RUN_PLACEHOLDER_H
#define ZEDGE_RESULT_CHAIN_APPROXIMATION_RUN_PLACEHOLDER_H

#include "result/edge_result.h"

// Chain approximation of the result's edges. The placeholder approximates nothing.
void RunChainApproximation(EdgeResult& result);
// Approximates one edge again with the tolerance in pixels. The placeholder cannot
// approximate, so it drops the segments: their vertex indices may name edgels that a
// cut removed, and no reader may follow them past the edge's end.
void ApproximateEdge(EdgeRecord& edge, double tolerance);

#endif
