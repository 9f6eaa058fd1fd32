// The start of every calculation: the context's settings turned into the requests the
// result and the engine act on.
#ifndef ZEDGE_CONTEXT_CALCULATION_SETUP_H
#define ZEDGE_CONTEXT_CALCULATION_SETUP_H

#include "context/edge_context.h"
#include "result/edge_result.h"

// Feature requests, kept images, per-edgel values, sort keys, chain approximation and
// the gap-filling parameters of the run and of the post-processing. 0, or 10 when a
// world-unit line approximation is asked of a result that is not calibrated (the
// result is then left empty).
int PrepareCalculation(EdgeContext& context, EdgeResult& result);

// The 0 to 100 gap-continuity setting as the continuity weight of gap filling; -1.0
// (off) for 0.
double PercentToTolerance(const EdgeContext& context, double percent);

#endif
