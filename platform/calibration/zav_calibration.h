/* Calibration stand-in: pixel-to-world conversions of a calibrated object.
 *
 * Every operation takes the identifier of a calibrated object (an image buffer, a result, or
 * a calibration itself) and uses the affine calibration the core associates with it
 * (ZavCalibrationAssociate, ZavCalibrationService operation 3). Pixel to world is
 * w = A·p + t with A = (m0 m1; m3 m4), t = (m2, m5); world to pixel is its exact inverse, so
 * both directions agree for one identifier. An object without a calibration converts as the
 * identity and reports nothing.
 *
 * Compiles as C and C++. */
#ifndef ZAV_CALIBRATION_H
#define ZAV_CALIBRATION_H

#include "platform/core/zav_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel sizes: the world length of one pixel step along x (item 139) and y (item 140),
 * |A·(1, 0)| and |A·(0, 1)|. Also stored when answer is not null. */
#define ZAV_CAL_PIXEL_SIZE_X 139LL
#define ZAV_CAL_PIXEL_SIZE_Y 140LL
ZAV_EXPORT double ZavCalInquire(ZavId object, int64_t item, double* answer);

/* Point-list conversion of count points. Mode 0x20001 pixel to world, 0x20002 world to pixel.
 * With srcY (dstY) null, src (dst) holds packed (x, y) pairs; otherwise separate x and y
 * arrays. Source and destination may be the same memory. */
#define ZAV_CAL_PIXEL_TO_WORLD 0x20001LL
#define ZAV_CAL_WORLD_TO_PIXEL 0x20002LL
ZAV_EXPORT void ZavCalConvertPoints(ZavId object, int64_t mode, int64_t count, const double* srcX, const double* srcY,
                                    double* dstX, double* dstY);

/* One point: direction 1 pixel to world, 2 world to pixel. */
#define ZAV_CAL_POINT_PIXEL_TO_WORLD 1LL
#define ZAV_CAL_POINT_WORLD_TO_PIXEL 2LL
ZAV_EXPORT void ZavCalTransformPoint(ZavId object, int64_t direction, double x, double y, double* outX, double* outY);

/* Scalar world to pixel: a length (kind 0x2000) is divided by the mean pixel size
 * (item 139 + item 140) / 2; an angle (kind 0x800, degrees) is mapped through the inverse
 * linear part (the direction of A^-1·(cos, sin)), which is the identity for a pure scale. */
#define ZAV_CAL_LENGTH 0x2000LL
#define ZAV_CAL_ANGLE 0x800LL
ZAV_EXPORT double ZavCalWorldToPixelScalar(ZavId object, int64_t kind, double value);

#ifdef __cplusplus
}
#endif

#endif
