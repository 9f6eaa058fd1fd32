// The result's image slots as a calculation sees them: slot buffers reused while
// their parameters stay equal, handed to the engine together with the images the
// caller supplies.
#ifndef ZEDGE_CONTEXT_WORK_IMAGE_SLOTS_H
#define ZEDGE_CONTEXT_WORK_IMAGE_SLOTS_H

#include <cstdint>

#include "context/edge_context.h"
#include "result/edge_result.h"

// The buffer of a result slot for these parameters. Not wanted: the slot is emptied
// and the caller image (possibly 0) is answered. Wanted: the slot's buffer, reused
// while its seven parameters are unchanged, else allocated anew (a child view of a
// parent padded to 16 pixels when padding is asked and changes the width); a caller
// image is copied into it. 0 when no buffer could be obtained.
uint64_t GetWorkBuffer(EdgeResult& result, int slot, uint64_t system, int64_t data_type, int64_t attribute,
                       int64_t band_count, int64_t width, int64_t height, bool padding, bool wanted,
                       uint64_t caller_image);

// Gives the engine the slot buffers of the images the result keeps and the images the
// caller supplies (derivatives: first, second, third). False when a wanted image could
// not be obtained.
bool SetUpWorkImages(EdgeContext& context, EdgeResult& result, uint64_t first, uint64_t second, uint64_t third);

// Hands an image to one of the engine's image slots as a supplied image; 0 forgets a
// supplied image but never frees one the engine allocated itself.
void SupplyEngineImage(ExtractionEngine& engine, EngineImage& slot, uint64_t image);

#endif
