// Joining two chain ends across a gap with a straight bridge of edgels.
#ifndef ZEDGE_CHAINS_CHAIN_JOINING_H
#define ZEDGE_CHAINS_CHAIN_JOINING_H

#include <cstdint>

#include "chains/end_point_grid.h"
#include "result/edge_pool.h"
#include "zav_platform.h"

// The current end's chain A absorbs the candidate's chain B (or, when the candidate is
// A's other end, closes on itself): A is turned to end at the gap, the bridge edgels
// that do not repeat a step from either end are appended, then B from the candidate end
// to its far end. B is deleted from the pool; the grid retires the consumed ends and
// takes A's new ones. added receives A's edgel count less the edgels A and B had before.
// With a calibrated calibration source A's world edgels are made afresh. The new ends take
// the angle image's values at their own pixels (without an image, the current end's
// value). Always true.
bool JoinChains(EndPointGrid& grid, EdgePool& pool, const ChainEnd& current, const ChainEnd& candidate, int64_t& added,
                ZavId calibration_source, const AngleSamples& angles);

#endif
