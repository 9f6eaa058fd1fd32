// Gap filling: links chain ends across small gaps, joining broken pieces of one edge.
// For every included chain it looks, at the chain's end and then at its start, for the
// end of another chain (or its own other end) within the search distance that meets the
// settings, bridges the gap with a straight run of edgels, and repeats from the new end.
// Absorbed edges are deleted; the surviving edge keeps its label.
#ifndef ZEDGE_CHAINS_GAP_FILLING_H
#define ZEDGE_CHAINS_GAP_FILLING_H

#include <cstdint>
#include <vector>

#include "result/edge_set.h"
#include "zav_platform.h"

// Polarity codes and candidate modes of the gap-filling arguments.
enum GapPolarity : int32_t {
  kGapPolarityAny = 0,
  kGapPolaritySame = 1,
  kGapPolarityReverse = 2,
  kGapPolaritySameChain = 3,
};
enum GapCandidateMode : int32_t {
  kGapCandidateAny = 0,
  kGapCandidateSameChain = 1,
};

// distance: > 0 the search distance in edgel units, 0 off, < 0 unlimited.
// angle_tolerance: full opening angle in degrees (360 disables the test).
// continuity_weight: -1.0 off, else the weight of the continuity score (below 0 counts as 0).
// polarity: 0 any, 1 same, 2 reverse, 3 the same chain only (other values 0).
// candidate_mode: 0 any end, 1 the same chain (other values 0).
// change_flags (may be null): by label - 1, 1 for an edge that absorbed another or
// closed on itself. calibration_source (0 for none): rebuilds world edgels of joins.
// Returns true when at least one join was made or the included count changed. The
// set's next label is recomputed from the live labels in every case.
bool FillGaps(EdgeSet& set, ZavId angle_image, double distance, double angle_tolerance, double continuity_weight,
              int32_t polarity, int32_t candidate_mode, std::vector<uint8_t>* change_flags, ZavId calibration_source);

#endif
