/* Edge finder module: the values the calculation, select, neighbour, mask and persistence
 * exports take.
 * Compiles as C and C++. */
#ifndef ZAVEDGE_OPERATIONS_H
#define ZAVEDGE_OPERATIONS_H

#include "zavedge_values.h"

/* ---- ZedgeCalculate control flags (besides Z_DEFAULT) ---- */
#define Z_IMAGES_AS_THEY_ARE 0x40000000LL /* no value conversion of the source or derivative images */
#define Z_POST_PROCESS_ONLY 0x880LL       /* without images: only post-process the stored edges,
                                             even when the detection settings changed */
#define Z_TAKE_CALIBRATION 19LL           /* take the images' calibration into the result even where
                                             the calibration service would not */

/* ---- ZedgeSelect ----
 * ZedgeSelect(result, operation, criterion, condition, param1, param2). The operations are
 * Z_INCLUDE, Z_EXCLUDE, Z_DELETE, Z_INCLUDE_ONLY and Z_EXCLUDE_ONLY (zavedge_results.h).
 * Criterion: a feature code with a feature condition (param1, param2 its bounds), or a subset
 * (Z_ALL_EDGES, Z_INCLUDED_EDGES, Z_EXCLUDED_EDGES) with condition 0. */
#define Z_IN_RANGE 1LL         /* param1 <= value <= param2 */
#define Z_OUT_RANGE 2LL        /* not in range */
#define Z_EQUAL 3LL            /* value == param1 */
#define Z_NOT_EQUAL 4LL
#define Z_GREATER 5LL          /* value > param1 */
#define Z_LESS 6LL
#define Z_GREATER_OR_EQUAL 7LL
#define Z_LESS_OR_EQUAL 8LL
/* Position conditions: param1 and param2 are the x and y of a point (any criterion). */
#define Z_CLOSEST 64LL /* the edge closest to the point, within the search distance */
#define Z_NEAR 128LL   /* every edge within the search distance of the point */
/* Relational conditions: the criterion names the reference, Z_SPECIFIC_EDGE (param1 its label,
 * or its included position with Z_POSITION_FLAG added) or a subset (each of its edges). The
 * "or equal" forms count the boundary the other way and the reference itself as meeting. */
#define Z_SPECIFIC_EDGE 1LL
#define Z_INSIDE_BOX 300LL
#define Z_INSIDE_CHAIN 301LL /* inside the reference's closed chain */
#define Z_OUTSIDE_BOX 302LL
#define Z_OUTSIDE_CHAIN 303LL
#define Z_INSIDE_OR_EQUAL_BOX 364LL
#define Z_INSIDE_OR_EQUAL_CHAIN 365LL
#define Z_OUTSIDE_OR_EQUAL_BOX 366LL
#define Z_OUTSIDE_OR_EQUAL_CHAIN 367LL
/* Crop: criterion Z_CROP cuts the edge param1 (a label, or a position with Z_POSITION_FLAG) at
 * its edgel param2; the condition says which part meets the select. */
#define Z_CROP 304LL
/*   Z_GREATER, Z_LESS, Z_GREATER_OR_EQUAL, Z_LESS_OR_EQUAL: the edgels after, before, from, up
 *   to the edgel; 0: as Z_LESS, but an empty part never becomes the whole edge. */

/* ---- ZedgeGetNeighbors control flags (Z_DEFAULT, or a sum) ---- */
#define Z_GET_EDGELS 1LL          /* the nearest edgels (not with Z_GET_SUBEDGELS) */
#define Z_GET_SUBEDGELS 2LL       /* the nearest points between edgels; needs
                                     Z_NEIGHBOR_MAXIMUM_NUMBER 1 */
#define Z_ANGLE_TURN_UNITS 4LL    /* source angles in 256ths of a turn (not with Z_ANGLE_DEGREES) */
#define Z_ANGLE_DEGREES 8LL       /* source angles in degrees */
#define Z_XY_PAIRS 0x20000LL      /* source points as x, y pairs in the x array; the y array is unused */

/* ---- ZedgeMask control flags ---- */
/* Z_DEFAULT sets the mask; 0 (with a null mask image) opens the mask dialog. A result also
 * takes Z_RESULT_STREAM. */

/* ---- ZedgeSave, ZedgeRestore and ZedgeStream ---- */
/* Content of a result save (the control flag); a context saves with Z_DEFAULT. A DXF drawing
 * (release 14) holds the edgel coordinates as the result gives them: pixel coordinates (pixel
 * centres at integers), or world coordinates for a calibrated result whose output units give
 * world, never rescaled or flipped; a CAD program thus shows a pixel drawing with y down. */
#define Z_DXF_EDGES 209LL                      /* DXF: the edges (as Z_DEFAULT) */
#define Z_DXF_APPROXIMATION 0x10200LL          /* DXF: the chain approximation */
#define Z_DXF_EDGES_AND_APPROXIMATION 0x102D1LL /* DXF: both, on two layers */
#define Z_RESULT_STREAM 0x28000004LL           /* the module's own result stream; also the
                                                  control flag that restores a result */
/* ZedgeStream operations. */
#define Z_SAVE 256LL    /* the object *id */
#define Z_LOAD 1LL      /* a context into the existing context *id */
#define Z_RESTORE 16LL  /* into a new object, stored through id */
#define Z_SIZE_IN_BYTES 2LL /* the size a save would write, through size */
/* ZedgeStream stream types. */
#define Z_FILE 25LL      /* memOrFileName is a file name */
#define Z_MEMORY 15120LL /* memOrFileName is the caller's memory block */

#endif
