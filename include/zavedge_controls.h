/* Edge finder module: control and inquire types of an edge extractor context,
 * and the values they take.
 *
 * Every value travels as a double. A set of Z_DEFAULT restores a control's default;
 * a get answers Z_DEFAULT for a control that was never set to another value.
 * Request types may carry, besides the control type:
 *   Z_SORT_KEY(k)        sort key k (1..3) on a feature code (and on type 0 to read a key),
 *   Z_SORT_DESCENDING    the key sorts in descending order,
 *   Z_TYPE_INT32 ...     the width of the value behind the value address.
 * Compiles as C and C++. */
#ifndef ZAVEDGE_CONTROLS_H
#define ZAVEDGE_CONTROLS_H

#include "zavedge_values.h"

/* ---- Request-type bits ---- */
#define Z_CONTROL_TYPE_MASK 0xF1FFFFFFULL /* bits compared as the control type */
#define Z_SORT_KEY(k) (0x2000000ULL * (unsigned long long)(k))
#define Z_SORT_KEY1 0x2000000ULL
#define Z_SORT_KEY2 0x4000000ULL
#define Z_SORT_KEY3 0x6000000ULL
#define Z_SORT_DESCENDING 0x8000000ULL

/* ---- Settable controls ---- */
#define Z_FOREGROUND_VALUE 4 /* crest only: Z_BLACK, Z_WHITE, Z_ANY */
#define Z_MAGNITUDE_TYPE 10  /* Z_NORM, Z_SQUARE_NORM */
#define Z_SAVE_DERIVATIVES 11
#define Z_SAVE_ANGLE 12
#define Z_SAVE_MAGNITUDE 13
#define Z_APPROXIMATION_TOLERANCE 26 /* 0.0 to 100.0 */
#define Z_CREST_AUXILIARY_OUTPUT 28  /* crest only */
#define Z_THRESHOLD_MODE 33
#define Z_FILL_GAP_CONTINUITY 38 /* 0.0 to 100.0 */
#define Z_SAVE_MASK 39
#define Z_FILL_GAP_DISTANCE 44 /* >= 0.0, or -1.0 */
#define Z_FILL_GAP_ANGLE 45    /* 0.0 to 360.0 */
#define Z_FILL_GAP_POLARITY 46
#define Z_WORK_BUFFER_PADDING 51
#define Z_FILTER_BORDER_MODE 53
#define Z_FILTER_BORDER_VALUE 54
#define Z_EXTRACTION_SCALE 58 /* sets both scales; reads -1.0 when they differ */
#define Z_SAVE_CHAIN_MAGNITUDE 59
#define Z_SAVE_CHAIN_ANGLE 60
#define Z_SAVE_IMAGE 61
#define Z_FERET_GENERAL_ANGLE 62 /* 0.0 to 360.0, or 999.0 to 1359.0 */
#define Z_NUMBER_OF_FERETS 63    /* >= 1.0 */
#define Z_FLOAT_MODE 70
#define Z_FERET_ANGLE_RANGE_START 90 /* -360.0 to 360.0 degrees */
#define Z_FILL_GAP_CANDIDATE 91      /* Z_SAME, Z_ANY */
#define Z_FERET_ANGLE_RANGE_END 92   /* -360.0 to 360.0 degrees */
#define Z_EXTRACTION_SCALE_X 94
#define Z_EXTRACTION_SCALE_Y 95
#define Z_ACCURACY 106
#define Z_FILTER_SMOOTHNESS 108 /* 0.0 to 100.0 */
#define Z_KERNEL_SIZE_LIMIT 109 /* odd sizes above 2, or Z_KERNEL_SIZE_UNLIMITED */
#define Z_THRESHOLD_LEVEL 111   /* write only: 2 High, 3 Medium, 4 Low, 12 Z_MEDIUM_LOW thresholds */
#define Z_FILTER_MODE 122       /* Z_RECURSIVE, Z_KERNEL */
#define Z_DATA_BIT_DEPTH 368    /* 8, 16, 32 */
#define Z_CHAIN_ALL_NEIGHBORS 888
#define Z_FILTER_TYPE 1046
#define Z_CHAINING_METHOD 1111
#define Z_THRESHOLD_TYPE 3000
#define Z_THRESHOLD_VALUE_LOW 3001
#define Z_THRESHOLD_VALUE_HIGH 3002
#define Z_ANGLE_ACCURACY 4096 /* contour only accepts values */
#define Z_CHAIN_APPROXIMATION 0x10200

/* ---- Inquiries (read only) ---- */
#define Z_SORT_KEY_FEATURE 0 /* with Z_SORT_KEY(k): the feature code of key k */
#define Z_MASK_SIZE_X 29
#define Z_MASK_SIZE_Y 30
#define Z_CONTEXT_KIND 162
#define Z_FILTER_KERNEL_SIZE 301
#define Z_FILTER_NOISE_GAIN 1049
#define Z_OWNER_SYSTEM 1101
#define Z_CHANGE_COUNTER 5010
#define Z_STREAM_SIZE 5061

/* ---- Values of the controls ---- */
#define Z_BLACK 256
#define Z_WHITE 128
#define Z_NORM 4000
#define Z_SQUARE_NORM 4001
#define Z_LOW 1
#define Z_MEDIUM 2
#define Z_HIGH 3
#define Z_VERY_HIGH 4
#define Z_MEDIUM_LOW 11 /* automatic thresholds between Medium and Low (High where not estimated) */
#define Z_THRESHOLD_MODE_11 Z_MEDIUM_LOW
#define Z_USER_DEFINED 21
#define Z_REVERSE 4                  /* gap polarity */
#define Z_SAME_CHAIN 67              /* gap polarity: an end joins only the other end of its chain */
#define Z_GAP_POLARITY_67 Z_SAME_CHAIN
#define Z_BORDER_CLEAR 0x1000059     /* filter border modes; what they do is the filters' */
#define Z_BORDER_CONSTANT 0x1000060  /* with Z_FILTER_BORDER_VALUE outside the image */
#define Z_BORDER_REPLICATE 0x1000061 /* default */
#define Z_KERNEL_SIZE_UNLIMITED 444
#define Z_RECURSIVE 0x40000
#define Z_KERNEL 0x400000
#define Z_SHEN 2050
#define Z_DERICHE 0x90000A
#define Z_SOBEL 0x900007
#define Z_PREWITT 0x900008
#define Z_FREICHEN 0x900009
#define Z_SHEN_KERNEL 2
#define Z_DERICHE_KERNEL 2053
#define Z_FAST 1
#define Z_MAX_MAGNITUDE 2
#define Z_NEAREST_MAGNITUDE 3
#define Z_NEAREST_ANGLE 4
#define Z_DIRECTIONAL 5
#define Z_DIRECTIONAL_MAX_MAGNITUDE 6
#define Z_DIRECTIONAL_NEAREST_MAGNITUDE 7
#define Z_DIRECTIONAL_NEAREST_ANGLE 8
#define Z_HYSTERESIS 31
#define Z_NO_HYSTERESIS 20
#define Z_FULL_HYSTERESIS 25
#define Z_LINE 128
#define Z_WORLD_LINE 2175
#define Z_LINE_INACTIVE 129 /* accepted and saved, but no approximation is made (as Z_DISABLE) */
#define Z_LINE_129 Z_LINE_INACTIVE

/* ---- Feature enables (Z_ENABLE / Z_DISABLE; may carry sort-key bits) ---- */
#define Z_LABEL_VALUE 1
#define Z_RESERVED_FEATURE 2 /* requestable, never computed */
#define Z_FEATURE_2 Z_RESERVED_FEATURE
#define Z_FERET_Y 5
#define Z_BOX_X_MIN 6
#define Z_BOX_Y_MIN 7
#define Z_BOX_X_MAX 8
#define Z_BOX_Y_MAX 9
#define Z_FERET_MIN_DIAMETER 14
#define Z_FERET_MIN_ANGLE 15
#define Z_FERET_MAX_DIAMETER 16
#define Z_FERET_MAX_ANGLE 17
#define Z_FERET_MEAN_DIAMETER 18
#define Z_CONVEX_PERIMETER 20
#define Z_X_MIN_AT_Y_MIN 21
#define Z_X_MAX_AT_Y_MAX 22
#define Z_Y_MIN_AT_X_MAX 23
#define Z_Y_MAX_AT_X_MIN 24
#define Z_FERET_ELONGATION 27
#define Z_LINE_FIT_PARAM_C 31
#define Z_LINE_FIT_ERROR 32
#define Z_CENTER_OF_GRAVITY_X 34
#define Z_CENTER_OF_GRAVITY_Y 35
#define Z_CIRCLE_FIT_CENTER_X 41
#define Z_CIRCLE_FIT_CENTER_Y 42
#define Z_CIRCLE_FIT_RADIUS 43
#define Z_CIRCLE_FIT_ERROR 47
#define Z_CIRCLE_FIT_COVERAGE 48
#define Z_LINE_FIT_VALIDITY 49 /* 1.0 when the line fit succeeded */
#define Z_FEATURE_49 Z_LINE_FIT_VALIDITY
#define Z_MOMENT_ELONGATION 50
#define Z_FAST_LENGTH 52
#define Z_STRENGTH 55
#define Z_AVERAGE_STRENGTH 57
#define Z_LINE_FIT_START 66 /* start of the fitted segment along its dominant axis */
#define Z_FEATURE_66 Z_LINE_FIT_START
#define Z_FERET_X 72
#define Z_ELLIPSE_FIT_ERROR 74
#define Z_FIRST_POINT_X 75
#define Z_TORTUOSITY 76
#define Z_CLOSURE 77
#define Z_LINE_FIT_PARAM_A 82
#define Z_LINE_FIT_PARAM_B 83
#define Z_LINE_FIT_END 84 /* end of the fitted segment along its dominant axis */
#define Z_FEATURE_84 Z_LINE_FIT_END
#define Z_ELLIPSE_FIT_CENTER_X 85
#define Z_ELLIPSE_FIT_CENTER_Y 86
#define Z_ELLIPSE_FIT_MINOR_AXIS 87
#define Z_ELLIPSE_FIT_MAJOR_AXIS 88
#define Z_ELLIPSE_FIT_ANGLE 89
#define Z_ELLIPSE_FIT_COVERAGE 96
#define Z_FIRST_POINT_Y 132
#define Z_MOMENT_ELONGATION_ANGLE 999
#define Z_GENERAL_FERET 1024
#define Z_SIZE 3072
#define Z_LENGTH 8192
#define Z_POSITION_X 13312
#define Z_POSITION_Y 17408

/* ---- Feature groups (write only) ---- */
#define Z_CIRCLE_FIT 25
#define Z_FERET_XY 69
#define Z_LINE_FIT 80
#define Z_ELLIPSE_FIT 97
#define Z_FIRST_POINT 207
#define Z_ALL_FEATURES 256
#define Z_BOX 257
#define Z_EXTREME_POINTS 258
#define Z_CENTER_OF_GRAVITY 259
#define Z_POSITION 1026

#endif
