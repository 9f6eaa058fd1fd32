// The search for the end that a chain end links to across a gap.
#ifndef ZEDGE_CHAINS_LINK_CANDIDATES_H
#define ZEDGE_CHAINS_LINK_CANDIDATES_H

#include <cstdint>

#include "chains/end_point_grid.h"

// Chooses, among the live grid entries in the 3 x 3 cells around the current end, the
// best end to link it to: within the grid's radius, passing the polarity and angle tests
// the settings ask for, with the lowest score (the squared gap, or the continuity score
// when weight is not -1.0; a negative weight counts as 0). Equal scores keep the entry
// met first (upper rows, left columns, stored order). Writes the chosen entry into
// candidate and answers true; answers false and leaves candidate alone when none
// qualifies or the current chain is closed.
// angle_tolerance: the full opening angle in radians. polarity: 0 any, 1 same, 2
// reverse, 3 the other end of the same chain only. candidate_mode: 0 any end, 1 the same
// chain. has_angle_image: whether the run samples an angle image.
bool FindLinkCandidate(const EndPointGrid& grid, const ChainEnd& current, ChainEnd& candidate, double angle_tolerance,
                       double weight, int32_t polarity, int32_t candidate_mode, bool has_angle_image);

#endif
