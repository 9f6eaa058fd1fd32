// Calibration stand-in: conversions through the affine calibration of an object.
#include <cmath>

#include "platform/calibration/zav_calibration.h"
#include "platform/core/core_internal.h"

namespace {

// Converts points, lengths and angles between pixel and world coordinates for a given object
// identifier. Each exported call fetches the six coefficients afresh through AffineOf, so nothing
// is cached between calls. Points go through Affine::ToWorld or Affine::ToPixel, while pixel sizes
// and lengths use the column lengths of the linear part. An unknown item, mode, direction or kind
// is reported through ReportInvalid.
constexpr double kPi = 3.14159265358979323846;

// Two rows of three coefficients, with the translation in m[2] and m[5]; the initial value is the
// identity.
struct Affine {
  double m[6] = {1, 0, 0, 0, 1, 0};

  void ToWorld(double x, double y, double* wx, double* wy) const {
    *wx = m[0] * x + m[1] * y + m[2];
    *wy = m[3] * x + m[4] * y + m[5];
  }

  // Removes the translation, then solves the 2x2 system by Cramer's rule, so the linear part must
  // be invertible. With m = {2, 0, 10, 0, 4, 20}, world (14, 28) gives u = 4, v = 8, det = 8 and
  // pixel (2, 2).
  void ToPixel(double wx, double wy, double* x, double* y) const {
    const double det = m[0] * m[4] - m[1] * m[3];
    const double u = wx - m[2];
    const double v = wy - m[5];
    *x = (m[4] * u - m[1] * v) / det;
    *y = (m[0] * v - m[3] * u) / det;
  }
};

// The object's calibration; the identity for an object without one.
Affine AffineOf(ZavId object) {
  Affine a;
  zav_core::CalibrationMatrix(object, a.m);
  return a;
}

}  // namespace

extern "C" {

ZAV_EXPORT double ZavCalInquire(ZavId object, int64_t item, double* answer) {
  const Affine a = AffineOf(object);
  double value = 0.0;
  if (item == ZAV_CAL_PIXEL_SIZE_X) {
    value = std::hypot(a.m[0], a.m[3]);
  } else if (item == ZAV_CAL_PIXEL_SIZE_Y) {
    value = std::hypot(a.m[1], a.m[4]);
  } else {
    // The answer is still written and returned here, as 0.0.
    zav_core::ReportInvalid(L"ZavCalInquire", L"Invalid inquire type.");
  }
  if (answer != nullptr) *answer = value;
  return value;
}

ZAV_EXPORT void ZavCalConvertPoints(ZavId object, int64_t mode, int64_t count, const double* srcX, const double* srcY,
                                    double* dstX, double* dstY) {
  // Null arrays pass when count is 0. A null srcY or dstY is no error, as it selects the packed
  // layout.
  if ((mode != ZAV_CAL_PIXEL_TO_WORLD && mode != ZAV_CAL_WORLD_TO_PIXEL) || count < 0 ||
      (count > 0 && (srcX == nullptr || dstX == nullptr))) {
    zav_core::ReportInvalid(L"ZavCalConvertPoints", L"Invalid mode, count or array.");
    return;
  }
  const Affine a = AffineOf(object);
  const bool packedIn = srcY == nullptr;
  const bool packedOut = dstY == nullptr;
  for (int64_t i = 0; i < count; ++i) {
    // Both coordinates are read before either is written, which lets a list be converted in place.
    const double x = packedIn ? srcX[2 * i] : srcX[i];
    const double y = packedIn ? srcX[2 * i + 1] : srcY[i];
    double u = 0.0;
    double v = 0.0;
    if (mode == ZAV_CAL_PIXEL_TO_WORLD) {
      a.ToWorld(x, y, &u, &v);
    } else {
      a.ToPixel(x, y, &u, &v);
    }
    if (packedOut) {
      dstX[2 * i] = u;
      dstX[2 * i + 1] = v;
    } else {
      dstX[i] = u;
      dstY[i] = v;
    }
  }
}

ZAV_EXPORT void ZavCalTransformPoint(ZavId object, int64_t direction, double x, double y, double* outX, double* outY) {
  const Affine a = AffineOf(object);
  // Starting from the input makes an invalid direction hand the point back unchanged.
  double u = x;
  double v = y;
  if (direction == ZAV_CAL_POINT_PIXEL_TO_WORLD) {
    a.ToWorld(x, y, &u, &v);
  } else if (direction == ZAV_CAL_POINT_WORLD_TO_PIXEL) {
    a.ToPixel(x, y, &u, &v);
  } else {
    zav_core::ReportInvalid(L"ZavCalTransformPoint", L"Invalid direction.");
  }
  if (outX != nullptr) *outX = u;
  if (outY != nullptr) *outY = v;
}

ZAV_EXPORT double ZavCalWorldToPixelScalar(ZavId object, int64_t kind, double value) {
  const Affine a = AffineOf(object);
  if (kind == ZAV_CAL_LENGTH) {
    // Pixel sizes of 2 and 4 average to 3, so a length of 12 becomes 4 pixels.
    const double mean = (std::hypot(a.m[0], a.m[3]) + std::hypot(a.m[1], a.m[4])) * 0.5;
    return value / mean;
  }
  if (kind == ZAV_CAL_ANGLE) {
    const double r = value * kPi / 180.0;
    double x = 0.0;
    double y = 0.0;
    // Directions map through the inverse linear part only (translation dropped).
    Affine linear = a;
    linear.m[2] = linear.m[5] = 0.0;
    linear.ToPixel(std::cos(r), std::sin(r), &x, &y);
    // atan2 answers within -180 to 180, so 270 degrees comes back as -90 under a pure scale; the
    // return adds round(360 / 360) = 1 turn and restores 270.
    const double angle = std::atan2(y, x) * 180.0 / kPi;
    // Keep the caller's turn, so a pure scale maps every angle to itself.
    return angle + 360.0 * std::round((value - angle) / 360.0);
  }
  zav_core::ReportInvalid(L"ZavCalWorldToPixelScalar", L"Invalid conversion kind.");
  return value;
}

}  // extern "C"
