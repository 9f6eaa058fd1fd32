// The guided chaining methods: the walk of the Fast method with a step that looks at
// seven candidate neighbours, straight continuation first, and chooses among them by
// the gradient magnitude, its nearness to the current pixel's, the angle, or the
// direction alone. A taken step erases the two edgels that flank it.
#ifndef ZEDGE_CHAINS_GUIDED_CHAINING_H
#define ZEDGE_CHAINS_GUIDED_CHAINING_H

#include <array>
#include <cstdint>

#include "chains/edgel_chaining.h"
#include "result/edge_set.h"

// A candidate of a guided step: its offset (dx, dy) from the current pixel, and the
// two pixels erased when it is taken (one may be named twice).
struct GuidedOffset {
  int dx;
  int dy;
};
struct GuidedCandidate {
  GuidedOffset next;
  GuidedOffset erase1;
  GuidedOffset erase2;
};

// Per last move (dx, dy), row (dy + 1) * 3 + (dx + 1), the seven candidates c0 to c6:
// the straight continuation, then pairs at 45, 90 and 135 degrees from it. The centre
// row is never used.
using GuidedStepTable = std::array<std::array<GuidedCandidate, 7>, 9>;
const GuidedStepTable& GuidedCandidates();

// Methods 1 to 3 (Max. Magnitude, Nearest Magnitude, Nearest Angle) and 4 to 7
// (Directional and the three Dir. methods). Each chains the planes into the set with the
// walk of the Fast method; the point buffer must already hold edgel_count points. A
// method the function does not handle creates no edge. The magnitude plane is read by
// every method but the two angle methods.
void ChainEdgelsByValue(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                        uint32_t method, int32_t correction_class, uint8_t single_band,
                        const SubpixelCorrectionTable* table);
void ChainEdgelsDirectional(SeedAddresses seeds, const ChainingPlanes& planes, int64_t edgel_count, EdgeSet& set,
                            uint32_t method, int32_t correction_class, uint8_t single_band,
                            const SubpixelCorrectionTable* table);

#endif
