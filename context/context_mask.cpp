// The mask of a context, held by its engine as the engine's own 8-bit copy so the
// caller may free or change its image afterwards.
#include "context/edge_context.h"

int AccessContextMask(EdgeContext& context, uint64_t* image, int64_t mode) {
  if (image == nullptr || !context.engine) return 0;
  if (mode == kModeGet) {
    *image = context.engine->mask_buffer;
    return 0;
  }
  if (mode != kModeSet) return 0;
  if (context.engine->SetEngineMask(*image, true, true)) return 0;
  if (context.status == kContextStatusNone) context.status = kContextStatusMaskRefused;
  return 8;
}
