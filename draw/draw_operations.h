// The draw operations the dispatcher runs besides edges and approximations: saved images,
// feature marks and shapes, Feret callipers, labels and indices. Each answers 0, 3 (one
// edge whose value is not available) or 7 (the drawing cannot be served), or
// kDrawNoGcCopy when the graphic context had to change and could not be copied.
#ifndef ZEDGE_DRAW_DRAW_OPERATIONS_H
#define ZEDGE_DRAW_DRAW_OPERATIONS_H

#include <cstdint>

#include "draw/draw_dispatch.h"

// The image of operation bit 0x2 (the result's copy of the source image); other values are
// the image selectors of the operation's bits 0x3e00000.
inline constexpr int64_t kResultSourceImage = 0x2;
int DrawResultImage(const DrawCall& call, int64_t image);
// The image in the destination's pixel type for a draw: the image itself, a new image the
// caller frees, or 0 when none could be allocated. significant_bits 0: the image's depth.
ZavId ConvertImageForDraw(ZavId image, ZavId destination, int64_t significant_bits);

int DrawRelationEdgelOperation(const DrawCall& call);
int DrawBoxOperation(const DrawCall& call);
int DrawCenterOfGravityOperation(const DrawCall& call);
int DrawPositionOperation(const DrawCall& call);
int DrawLineFitOperation(const DrawCall& call);
int DrawCircleFitOperation(const DrawCall& call);
int DrawEllipseFitOperation(const DrawCall& call);

int DrawLabelOperation(const DrawCall& call);
int DrawIndexOperation(const DrawCall& call, int64_t first_number);

int DrawMinFeretOperation(const DrawCall& call);
int DrawMaxFeretOperation(const DrawCall& call);
int DrawFeretBoxOperation(const DrawCall& call);
int DrawGeneralFeretOperation(const DrawCall& call);

#endif
