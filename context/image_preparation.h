// The two calculation stages of the image road: from a source image (converted to the
// engine's pixel types and resized to the extraction scale) and from derivative images
// computed by the caller (brought into the engine's value range).
#ifndef ZEDGE_CONTEXT_IMAGE_PREPARATION_H
#define ZEDGE_CONTEXT_IMAGE_PREPARATION_H

#include <cstdint>

#include "context/edge_context.h"
#include "result/edge_result.h"

// Status 0, 3 (a context of neither kind) or 8 (an image could not be prepared or the
// run failed). The conversion flag is clear when the caller's images are taken as
// they are.
int CalculateFromSource(EdgeContext& context, uint64_t source, EdgeResult& result, bool conversion);
int CalculateFromDerivatives(EdgeContext& context, uint64_t first, uint64_t second, uint64_t third, EdgeResult& result,
                             bool conversion);

// The source as the engine takes it: the image itself or a new buffer; the engine
// records the value offset and scale of the conversion. 0 for a refused type, or when
// a buffer could not be obtained (context status 2).
uint64_t ConvertSourceImage(EdgeContext& context, uint64_t image, bool conversion);
// The image at the extraction scale (at least 3 x 3 pixels): the image itself at
// scales 1.0, else a new buffer; 0 when none could be obtained.
uint64_t ResizeSourceImage(EdgeContext& context, uint64_t image, double scale_x, double scale_y);
// A derivative image scaled into +-1024 when its values exceed that: the image itself,
// or a new buffer; 0 for no image or a buffer that could not be obtained.
uint64_t ConvertDerivativeImage(EdgeContext& context, uint64_t image, bool conversion);

// Image-slot, item and feature states, approximation flags and state to 0.
void ClearResultStates(EdgeResult& result);

#endif
