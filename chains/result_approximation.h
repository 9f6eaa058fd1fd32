// Chain approximation of a result's edges with the tolerance its settings ask for, in
// pixel or world units, spread over a worker team.
#ifndef ZEDGE_CHAINS_RESULT_APPROXIMATION_H
#define ZEDGE_CHAINS_RESULT_APPROXIMATION_H

#include <cstdint>

class EdgeResult;
class EdgeSet;

// The edge-set tolerance for a tolerance setting d in pixels: (d^2)^2 (7e-10 d + 2.9e-8) + 0.1
// (0 gives 0.1, 50 gives 0.5, 100 gives 10).
double ApproximationToleranceOfSetting(double setting);

// Brings the result's approximation up to date: with the approximation off only the state
// is refreshed; a result already approximated whole with the same setting is left alone;
// otherwise every included edge is approximated and the state records it. The edge set's
// view is the same afterwards.
void RunChainApproximation(EdgeResult& result);

// Approximates every included live edge with the set's tolerance and answers the total
// segment count. Excluded edges keep what they had.
int64_t ApproximateAllEdges(EdgeSet& set);

#endif
