/* Edge finder module: what ZedgeDraw draws and which edges.
 *
 * The operation is a sum of the bits below; the parts run in a fixed order (images first,
 * then edges, edgel marks, approximation segments and vertices, the closest edgel, boxes,
 * centres, positions, labels, indices, Feret callipers and boxes, fitted lines, circles and
 * ellipses), each while no earlier one failed. Z_DEFAULT draws the edges as lines.
 * The index names the edges: Z_INCLUDED_EDGES (or Z_DEFAULT), Z_EXCLUDED_EDGES,
 * Z_ALL_EDGES (or Z_ALL), Z_LABEL(l) for the edge labelled l, or a position 0, 1, ... in
 * the list of included edges (Z_POSITION_FLAG may be added and changes nothing).
 * Compiles as C and C++. */
#ifndef ZAVEDGE_DRAW_H
#define ZAVEDGE_DRAW_H

#include "zavedge_values.h"

/* ---- Operation bits of a result draw ---- */
#define Z_DRAW_LABEL 0x1LL             /* label of each edge, as text */
#define Z_DRAW_SOURCE_IMAGE 0x2LL      /* the result's copy of the source image (image buffers only) */
#define Z_DRAW_EDGES 0x4LL             /* each edge as the line through its edgels */
#define Z_DRAW_MAX_FERET 0x8LL         /* maximum Feret calliper */
#define Z_DRAW_MAX_FERET_BOX 0x10LL    /* box of the maximum Feret diameter */
#define Z_DRAW_BOX 0x20LL              /* bounding box */
#define Z_DRAW_POSITION 0x40LL         /* position mark */
#define Z_DRAW_CENTER_OF_GRAVITY 0x80LL /* centre of gravity mark */
#define Z_DRAW_INDEX 0x100LL           /* position in the included list, from 0, as text */
#define Z_DRAW_LINE_FIT 0x200LL        /* fitted line segment */
#define Z_DRAW_VERTICES 0x400LL        /* vertices of the chain approximation */
#define Z_DRAW_SEGMENTS 0x800LL        /* segments of the chain approximation */
#define Z_DRAW_MIN_FERET 0x1000LL      /* minimum Feret calliper */
#define Z_DRAW_EDGELS 0x2000LL         /* a mark at every edgel (size: Z_DRAW_MARK_SIZE) */
#define Z_DRAW_INDEX_FROM_1 0x4000LL   /* position in the included list, from 1, as text */
#define Z_DRAW_VALUES 0x8000LL         /* adds coordinates or values as text to the closest edgel,
                                          centres, positions and Feret callipers */
#define Z_DRAW_CLOSEST_EDGEL 0x10000LL /* edgel found by the last closest-edge select */
#define Z_DRAW_CIRCLE_FIT 0x20000LL    /* fitted circle */
#define Z_DRAW_ELLIPSE_FIT 0x40000LL   /* fitted ellipse */
#define Z_DRAW_GENERAL_FERET 0x100000LL /* general Feret calliper */

/* ---- Images a result draw copies (one at a time, in the bits 0x3E00000) ----
 * Image buffers only; a saved image needs the matching save control at calculation time. */
#define Z_DRAW_MASK 0x200000LL                   /* the mask copy; for a context: its mask */
#define Z_DRAW_IMAGE_DERIVATIVE_X 0x600000LL
#define Z_DRAW_IMAGE_DERIVATIVE_Y 0xA00000LL
#define Z_DRAW_IMAGE_DERIVATIVE_XX 0x1200000LL
#define Z_DRAW_IMAGE_DERIVATIVE_YY 0x1600000LL
#define Z_DRAW_IMAGE_DERIVATIVE_XY 0x1E00000LL
#define Z_DRAW_IMAGE_MAGNITUDE 0xE00000LL
#define Z_DRAW_IMAGE_ANGLE 0x1A00000LL

/* ---- Result controls read by the draw (ZedgeControlDouble on the result) ----
 * Offsets and scales the draw applies to the result's coordinates. A draw is refused when both
 * the result and the graphics context carry a transform other than the identity. */
#define Z_DRAW_MARK_SIZE 115   /* size of edgel and feature marks, default 4.0, > 0 */
#define Z_DRAW_OFFSET_X 319    /* default 0.0 */
#define Z_DRAW_OFFSET_Y 320    /* default 0.0 */
#define Z_DRAW_SCALE_X 3203    /* default 1.0, > 0 */
#define Z_DRAW_SCALE_Y 3204    /* default 1.0, > 0 */

#endif
