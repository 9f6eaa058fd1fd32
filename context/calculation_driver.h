// One calculation of an edge extractor context into a result: from a source image,
// from derivative images, or from what the result already holds (re-extraction from
// kept images, or post-processing of the stored edges).
#ifndef ZEDGE_CONTEXT_CALCULATION_DRIVER_H
#define ZEDGE_CONTEXT_CALCULATION_DRIVER_H

#include <cstdint>

#include "context/edge_context.h"
#include "context/result_post_processing.h"
#include "result/edge_result.h"

// Control flags of a calculation.
inline constexpr int64_t kTakeImagesAsTheyAre = 0x40000000;
inline constexpr int64_t kPostProcessOnly = 0x880;

// Images are buffer identifiers, 0 when absent. Status 0 (also when the deadline
// stopped the calculation: the result is then marked timed out), 3 (a context of
// neither kind), 8 (an image could not be prepared, the run failed, a kept image is
// missing, or the stored edges could not be post-processed) or 10 (a world-unit line
// approximation on a result that is not calibrated).
int CalculateEdges(EdgeContext& context, uint64_t source, uint64_t derivative1, uint64_t derivative2,
                   uint64_t derivative3, int64_t control_flag, EdgeResult& result);

// Edgel detection and chaining again from the intermediate images the result kept.
// Status 0, 3 or 8 (a needed image was not kept, or the run failed).
int ReExtractFromKeptImages(EdgeContext& context, EdgeResult& result);

#endif
