/* Edge finder module: result types of an edge extractor result, the bits a request may
 * carry, the edge subsets, the select operations and the output units.
 *
 * A get-result or inquire request is a result type, optionally with
 *   - an output width (Z_TYPE_INT32, Z_TYPE_DOUBLE, Z_TYPE_INT64_TRUNCATE, Z_TYPE_INT64),
 *   - a statistic qualifier (Z_MIN_VALUE ... Z_STANDARD_DEVIATION) to get one statistic of
 *     the values instead of the values,
 *   - Z_PACKED on pair and array types, to get every component interleaved in the first
 *     output,
 * and an index: Z_INCLUDED_EDGES (or Z_DEFAULT), Z_EXCLUDED_EDGES, Z_ALL_EDGES, a label
 * with Z_LABEL(l), or a position in the included-edge list from 0.
 * Compiles as C and C++. */
#ifndef ZAVEDGE_RESULTS_H
#define ZAVEDGE_RESULTS_H

#include "zavedge_draw.h"
#include "zavedge_values.h"

/* ---- Output width (bits 36 to 39 of the request type) ---- */
#define Z_OUTPUT_TYPE_MASK 0xF000000000ULL

/* ---- Statistic qualifiers added to a result type ---- */
#define Z_MIN_VALUE 0x2000000LL
#define Z_MAX_VALUE 0x4000000LL
#define Z_MIN_ABS_VALUE 0x200000LL
#define Z_MAX_ABS_VALUE 0x800000LL
#define Z_MEAN_VALUE 0x8000000LL
#define Z_STANDARD_DEVIATION 0x10000000LL

/* Added to a pair or array type: every component in the first output, interleaved. */
#define Z_PACKED 0x20000LL

/* ---- Index argument: edge subsets, labels ---- */
#define Z_INCLUDED_EDGES 0x400000LL
#define Z_EXCLUDED_EDGES 0x800000LL
#define Z_ALL_EDGES 0x200000LL
#define Z_LABEL_FLAG 0x1000000LL
#define Z_LABEL(l) (Z_LABEL_FLAG + (long long)(l))
#define Z_POSITION_FLAG 0x2000000LL
/* Draws read it as all edges (Z_ALL_EDGES), result reads as the included edges. */
#define Z_ALL 0x40000000LL

/* ---- Request flags added to a result type (ZedgeGetResult) or an inquire type (ZedgeInquire) ---- */
#define Z_AVAILABLE 0x400000000000LL   /* result type: answers 1 when the value can be read now, else 0 */
#define Z_SUPPORTED 0x800000000000LL   /* inquire type: answers 1 when the object supports it, else 0 */
#define Z_NB_ELEMENTS 0x70000000000LL  /* answers the number of elements instead of the values */

/* ---- Output units (result control Z_RESULT_OUTPUT_UNITS) ---- */
#define Z_PIXEL 4096
#define Z_WORLD 8192
#define Z_ACCORDING_TO_CALIBRATION 1301

/* ---- Select operations ---- */
#define Z_INCLUDE 1
#define Z_EXCLUDE 2
#define Z_DELETE 3
#define Z_INCLUDE_ONLY 257
#define Z_EXCLUDE_ONLY 258

/* ---- General results ---- */
#define Z_RESULT_LABEL_VALUE 1
#define Z_RESULT_POLARITY 4 /* 0, 1, or Z_ANY */
#define Z_RESULT_TIMED_OUT 10
#define Z_RESULT_NUMBER_OF_EDGELS 56
#define Z_RESULT_NUMBER_OF_VERTICES 73
#define Z_RESULT_MAGNITUDE_COMPUTED 78
#define Z_RESULT_INCLUSION 90
#define Z_RESULT_EXTRACTED 93 /* 1 extracted, 0 put, Z_DISABLE mixed */
#define Z_RESULT_EXTRACTION_SCALE_X 94
#define Z_RESULT_EXTRACTION_SCALE_Y 95
#define Z_RESULT_EDGE_TYPE 162
#define Z_RESULT_SOURCE_TYPE 1005
#define Z_RESULT_OWNER_SYSTEM 1101
#define Z_RESULT_IMAGE_SIZE_X 1536
#define Z_RESULT_IMAGE_SIZE_Y 1537
#define Z_RESULT_NUMBER_OF_EDGES 1897
#define Z_RESULT_THRESHOLD_LOW 3001
#define Z_RESULT_THRESHOLD_HIGH 3002
#define Z_RESULT_THRESHOLDS 3003
#define Z_RESULT_CHANGE_COUNTER 5010
#define Z_RESULT_CHAIN_APPROXIMATION 0x10200 /* availability only */

/* ---- Saved images and copies (buffer identifiers) ---- */
#define Z_IMAGE_DERIVATIVE_X 0x10000
#define Z_IMAGE_DERIVATIVE_Y 0x8000
#define Z_IMAGE_DERIVATIVE_XX 0x4000
#define Z_IMAGE_DERIVATIVE_YY 0x1000
#define Z_IMAGE_DERIVATIVE_XY 0x1000000
#define Z_IMAGE_MAGNITUDE 0x8800
#define Z_IMAGE_ANGLE 0x20000000
#define Z_IMAGE_DERIVATIVES_XY 0x18000
#define Z_IMAGE_DERIVATIVES_XX_YY 0x5000
#define Z_IMAGE_MAGNITUDE_ANGLE 0x20008800
#define Z_IMAGE_SOURCE_COPY 0x4000000
#define Z_IMAGE_MASK_COPY 0x4080000

/* ---- Feature pairs (first value, second value) ---- */
#define Z_RESULT_FERET_XY 69
#define Z_RESULT_FIRST_POINT 207
#define Z_RESULT_CENTER_OF_GRAVITY 259
#define Z_RESULT_POSITION 1026
#define Z_RESULT_MIN_FERET_PAIR 911
#define Z_RESULT_MAX_FERET_PAIR 913
#define Z_RESULT_GENERAL_FERET_PAIR 1921
#define Z_RESULT_CLOSEST_EDGEL_X 37
#define Z_RESULT_CLOSEST_EDGEL_Y 264
#define Z_RESULT_CLOSEST_EDGEL 301

/* ---- Per-edgel arrays ---- */
#define Z_EDGEL_X 65
#define Z_EDGEL_Y 144
#define Z_EDGEL_XY 209
#define Z_EDGEL_MAGNITUDE 36
#define Z_EDGEL_ANGLE 258
#define Z_EDGEL_MAGNITUDE_ANGLE 294
#define Z_EDGEL_CHAIN_CODE 58
#define Z_EDGEL_EDGE_POSITION 67
#define Z_EDGEL_XY_MAGNITUDE 0xF5        /* with Z_PACKED */
#define Z_EDGEL_XY_ANGLE 0x1D3           /* with Z_PACKED */
#define Z_EDGEL_XY_MAGNITUDE_ANGLE 0x1F7 /* with Z_PACKED */

/* ---- Per-vertex arrays of the chain approximation ---- */
#define Z_VERTEX_X 68
#define Z_VERTEX_Y 40
#define Z_VERTEX_XY 108
#define Z_VERTEX_SEGMENT_VALUE 145
#define Z_VERTEX_XY_SEGMENT_VALUE 253 /* with Z_PACKED */
#define Z_VERTEX_EDGEL_INDEX 71
#define Z_VERTEX_EDGE_POSITION 79
#define Z_VERTEX_MAGNITUDE 63
#define Z_VERTEX_ANGLE 64
#define Z_VERTEX_MAGNITUDE_ANGLE 127

/* ---- Result controls (ZedgeControlDouble and ZedgeInquire on a result) ----
 * Saves keep images and data for streaming and drawing; the neighbour settings steer
 * ZedgeGetNeighbors; the mark size and the draw transform are in zavedge_draw.h. */
#define Z_RESULT_SAVE_IMAGE 19
#define Z_RESULT_SAVE_MASK 81
#define Z_RESULT_SAVE_INTERMEDIATE 98
#define Z_RESULT_SAVE_APPROXIMATION 99
#define Z_RESULT_SETTING_115 Z_DRAW_MARK_SIZE
#define Z_SEARCH_DISTANCE 116
#define Z_NEIGHBOR_DISTANCE_LIMIT 117
#define Z_NEIGHBOR_MAXIMUM_NUMBER 118
#define Z_NEIGHBOR_LIMIT 120
#define Z_NEIGHBOR_DISTANCE 121
#define Z_NEIGHBOR_MODE 122 /* polarity test: Z_ANY none (default), Z_SAME, Z_REVERSE (4), Z_SAME_OR_REVERSE */
#define Z_NEIGHBOR_ANGLE_TOLERANCE 123
#define Z_NEIGHBOR_DIRECTION 126 /* Z_SAME forward (default), Z_REVERSE (4) backward, Z_SAME_OR_REVERSE both */
#define Z_NEIGHBOR_ANGLE 256
#define Z_RESULT_SETTING_319 Z_DRAW_OFFSET_X
#define Z_RESULT_SETTING_320 Z_DRAW_OFFSET_Y
#define Z_RESULT_OUTPUT_UNITS 1300
#define Z_NEIGHBOR_ANGLE_LIMIT 2048
#define Z_RESULT_SETTING_3203 Z_DRAW_SCALE_X
#define Z_RESULT_SETTING_3204 Z_DRAW_SCALE_Y

#endif
