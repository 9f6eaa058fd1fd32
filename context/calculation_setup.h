// The start of every calculation: the context's settings turned into the requests the
// result and the engine act on.
#ifndef ZEDGE_CONTEXT_CALCULATION_SETUP_H
#define ZEDGE_CONTEXT_CALCULATION_SETUP_H

#include "context/edge_context.h"
#include "result/edge_result.h"

// Feature requests, kept images, per-edgel values, sort keys, chain approximation and
// the gap-filling parameters of the run and of the post-processing. 0, or 10 when a
// world-unit line approximation is asked of a result that is not calibrated.
int PrepareCalculation(EdgeContext& context, EdgeResult& result);

// True when the context asks for a world-unit line approximation of a result that has no
// calibration: the calculation is refused before it changes anything of the result.
bool RefusesWorldLineApproximation(const EdgeContext& context, const EdgeResult& result);

// The 0 to 100 gap-continuity setting as the continuity weight of gap filling; -1.0
// (off) for 0, else (100 - setting) * 0.004: falling with the setting, never negative.
double PercentToTolerance(const EdgeContext& context, double percent);

#endif
