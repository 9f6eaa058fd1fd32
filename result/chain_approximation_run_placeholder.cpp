// PLACEHOLDER chain approximation runs; see the header.
#include "result/chain_approximation_run_placeholder.h"

void RunChainApproximation(EdgeResult&) {}

void ApproximateEdge(EdgeRecord& edge, double) {
  if (edge.approximation) edge.approximation->segments.clear();
}
