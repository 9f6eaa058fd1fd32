// PLACEHOLDER services of the result model that the
// post-processing calls and that are not built yet: per-edgel sampling and mask
// application to one edge. Delete these files when the real services land.
#ifndef ZEDGE_CONTEXT_RESULT_SERVICES_PLACEHOLDER_H
#define ZEDGE_CONTEXT_RESULT_SERVICES_PLACEHOLDER_H

#include <cstdint>

#include "result/edge_result.h"

// A mask in host memory as the mask application reads it.
struct MaskView {
  const uint8_t* data = nullptr;
  int64_t size_x = 0;
  int64_t size_y = 0;
  int64_t pitch_bytes = 0;
};

// Samples the image at every edgel of every live edge (row trunc(y + 0.5), column
// trunc(x + 0.5)) into the attribute slot; edgels outside the image get 0.
void SampleEdgelValues(EdgeSet& set, int slot, uint64_t image);
// The same for the live edge at a position.
void SampleEdgelValuesOfEdge(EdgeSet& set, int slot, uint64_t image, int64_t position);
// Applies the mask to one edge (operation 2 exclude, 1 include). The placeholder keeps
// the edge as it is: masking happens inside the extraction run.
bool ApplyMaskToEdge(EdgeResult& result, const MaskView& mask, int zero_operation, int nonzero_operation,
                     EdgeRecord& edge);

#endif
