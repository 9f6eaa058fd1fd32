/* Image-processing stand-in: the operations the edge finder module calls.
 *
 * Every operation works on core buffers (zav_core.h) over the common area of its images
 * (the smallest width and height) and on every band they share. Values are computed in
 * double precision and stored into the destination as the core's converting copy stores
 * them: integers saturate to the destination's range, floats round to nearest with halves
 * away from zero before saturating (NaN gives 0), float destinations take the value rounded
 * to single precision. A bad argument (unknown buffer, unknown operation) leaves the
 * destination unchanged and makes an error report.
 *
 * Compiles as C and C++. */
#ifndef ZAV_IMAGING_H
#define ZAV_IMAGING_H

#include "platform/core/zav_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statistics ----
 * A statistics buffer holds values: value type 0x48010000 holds doubles (its bit depth
 * inquiry, 1007, answers 64); value type 0x10000 holds signed 32-bit integers (bit depth 32).
 * Selectors: 0x30000000000 minimum then maximum, 0x20000000000 maximum, 0x10000000000
 * minimum, 8 the number of non-zero pixels. A statistic over a multi-band image covers every
 * band. */
#define ZAV_STAT_FLOAT 0x48010000LL
#define ZAV_STAT_INTEGER 0x10000LL
#define ZAV_STAT_MIN 0x10000000000LL
#define ZAV_STAT_MAX 0x20000000000LL
#define ZAV_STAT_MIN_MAX 0x30000000000LL
#define ZAV_STAT_NON_ZERO 8LL
ZAV_EXPORT ZavId ZavImAllocStatistics(ZavId system, int64_t valueCount, int64_t valueType, ZavId* idOut);
ZAV_EXPORT void ZavImStatistics(ZavId image, ZavId statistics, int64_t selector);
/* Copies the values (item 0: all of them, in the buffer's value type) to memory. */
ZAV_EXPORT void ZavImGetStatistics(ZavId statistics, int64_t item, void* values);
ZAV_EXPORT void ZavImFreeStatistics(ZavId statistics);

/* ---- Arithmetic ----
 * Operands travel as doubles: an image as its identifier converted to double, a constant as
 * its value (operations with ZAV_ARITH_CONSTANT take a constant second operand).
 *   0 add, 1 subtract (first minus second), 2 multiply, 20 complement of the first (integer
 *   images: all bits inverted within the bit depth; floats: negated), 22 bitwise OR,
 *   23 bitwise AND, 256 mask: the first where the second is non-zero, else 0;
 *   0x8000 add constant, 0x8001 subtract constant, 0x8017 bitwise AND with a constant, 0x8100
 *   multiply by constant, 0x8101 divide by constant (dividing by 0 gives 0). The flag 0x40000000 (saturation) may be added to any
 *   operation; results saturate to the destination's range always. */
#define ZAV_ARITH_SATURATE 0x40000000LL
#define ZAV_ARITH_ADD 0LL
#define ZAV_ARITH_SUB 1LL
#define ZAV_ARITH_MULT 2LL
#define ZAV_ARITH_NOT 20LL
#define ZAV_ARITH_OR 22LL
#define ZAV_ARITH_AND 23LL
#define ZAV_ARITH_MASK 256LL
#define ZAV_ARITH_CONSTANT 0x8000LL
#define ZAV_ARITH_ADD_CONST 0x8000LL
#define ZAV_ARITH_SUB_CONST 0x8001LL
#define ZAV_ARITH_AND_CONST 0x8017LL
#define ZAV_ARITH_MULT_CONST 0x8100LL
#define ZAV_ARITH_DIV_CONST 0x8101LL
ZAV_EXPORT void ZavImArith(double operand1, double operand2, ZavId destination, int64_t operation);

/* Shift of integer pixels: count > 0 left, count < 0 right (arithmetic for signed types),
 * then stored with saturation. */
ZAV_EXPORT void ZavImShift(ZavId source, ZavId destination, int64_t count);

/* Resize to the destination's size (factors -1.0, -1.0; other factors scale about (0, 0)
 * and leave destination pixels outside the scaled source unchanged). Interpolation:
 * 0x80008 bilinear, pixel centres aligned, the source's edge replicated; 32 the average of
 * the source pixels whose centres fall inside the destination pixel (the nearest source
 * pixel when none does); any other value nearest neighbour. */
#define ZAV_RESIZE_BILINEAR 0x80008LL
/* Warp: each destination pixel (x, y) takes the source pixel nearest to
 * (c0·x + c1·y + c2, c3·x + c4·y + c5), with the six coefficients read as floats from the
 * 3 x 2 float buffer, row by row; a destination pixel whose source position falls outside
 * the source keeps its value; a one-band source fills every band of the destination. The
 * further words (0, 0x200000, 192) are recorded only. */
ZAV_EXPORT void ZavImWarp(ZavId source, ZavId destination, ZavId coefficients, int64_t reserved, int64_t mode,
                          int64_t interpolation);
#define ZAV_RESIZE_AVERAGE 32LL
ZAV_EXPORT void ZavImResize(ZavId source, ZavId destination, double factorX, double factorY, int64_t interpolation);

/* Mask drawing: mode 3 writes 255 into the destination where any band of the source differs
 * from value, else 0 (so an 8-bit mask keeps exactly its non-zero pixels for value 0.0). */
#define ZAV_MASK_NON_ZERO 3LL
ZAV_EXPORT void ZavImDrawMask(ZavId source, ZavId destination, int64_t mode, double value);

/* Conditions of clip and binarisation, as the select conditions number them:
 *   1 within [low, high], 2 outside it, 3 equal to low, 4 not equal to low, 5 greater than
 *   low, 6 less than low, 7 greater than or equal to low, 8 less than or equal to low. */
#define ZAV_COND_IN_RANGE 1LL
#define ZAV_COND_OUT_RANGE 2LL
#define ZAV_COND_EQUAL 3LL
#define ZAV_COND_NOT_EQUAL 4LL
#define ZAV_COND_GREATER 5LL
#define ZAV_COND_LESS 6LL
#define ZAV_COND_GREATER_OR_EQUAL 7LL
#define ZAV_COND_LESS_OR_EQUAL 8LL

/* Clip. Condition 2 (outside range): below low -> replaceLow, above high -> replaceHigh;
 * 3 (equal): a pixel equal to low -> replaceLow; 5 (greater): above low -> replaceLow;
 * 6 (less): below low -> replaceLow. Other pixels keep their value. */
#define ZAV_CLIP_OUT_RANGE ZAV_COND_OUT_RANGE
#define ZAV_CLIP_EQUAL ZAV_COND_EQUAL
#define ZAV_CLIP_GREATER ZAV_COND_GREATER
#define ZAV_CLIP_LESS ZAV_COND_LESS
ZAV_EXPORT void ZavImClip(ZavId source, ZavId destination, int64_t condition, double low, double high,
                          double replaceLow, double replaceHigh);

/* Binarisation: the destination's largest value (255 for 8 bits, 1 for one bit, 1.0 for
 * floats) where the source pixel meets the condition (codes above), else 0. */
ZAV_EXPORT void ZavImBinarize(ZavId source, ZavId destination, int64_t condition, double low, double high);

/* Morphology with a structuring element (a one-band buffer whose non-zero values mark the
 * neighbours taken, centred on items 55 / 56 of it, by default size / 2): erosion takes the
 * smallest, dilation the largest value under the element, band by band, repeated iterations
 * times. Outside the source the element's border mode (item 53) decides: replicate (default)
 * or the constant of item 54. Mode: 0x1000 (values as they are) is the one held. */
#define ZAV_MORPH_ERODE 1LL
#define ZAV_MORPH_DILATE 2LL
#define ZAV_MORPH_GREYSCALE 0x1000LL
ZAV_EXPORT void ZavImMorphology(ZavId source, ZavId destination, ZavId element, int64_t operation, int64_t iterations,
                                int64_t mode);

/* Convolution with a kernel buffer (one band, any type):
 *   d(x, y) = (sum over i, j of k(i, j) * s(x + i - cx, y + j - cy)) / n
 * with the kernel read as it is laid out (no flip), (cx, cy) its centre items 55 / 56, n its
 * normalisation item 52 (default 1). Outside the source the border mode decides: replicate
 * (default) or the constant of item 54. */
ZAV_EXPORT void ZavImConvolve(ZavId source, ZavId destination, ZavId kernel);

/* Magnitude and angle of one-band derivatives (x, y), each output only when given (0: none);
 * mode 5; code 0x38001 norm, 0x39001 square norm. With g² = x² + y²:
 *   norm        16 * sqrt(g²)  (the colour path's 16 * sqrt(lambda) for one band),
 *   square norm g² / 64        (the square norm the module's own derivative kernels compute:
 *                               integer outputs (x² + y²) >> 6; float (y·y + x·x) * 0.015625).
 * The angle is in 8-bit units over the full turn, 0 along +x and 64 toward the row above:
 * a = atan2(y, x) * 128 / pi, taken as 256 - a for a >= 0 and -a otherwise; integer
 * outputs get it rounded to nearest modulo 256, float outputs in (0, 256] (so x = y = 0 gives
 * angle 0, 256.0 in float). Three-band derivatives are handled band by band into three-band
 * outputs. */
#define ZAV_GRADIENT_NORM 0x38001LL
#define ZAV_GRADIENT_SQUARE_NORM 0x39001LL
ZAV_EXPORT void ZavImMagnitudeAngle(ZavId derivativeX, ZavId derivativeY, ZavId magnitude, ZavId angle, int64_t mode,
                                    int64_t code);

#ifdef __cplusplus
}
#endif

#endif
