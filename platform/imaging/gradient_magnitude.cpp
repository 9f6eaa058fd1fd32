// Image-processing stand-in: magnitude and angle of one-band derivative images.
//
// The scales follow the module's own kernels so that one set of thresholds fits every path:
// the square norm is (x² + y²) / 64 like the derivative edgel kernels, the norm is 16 times
// the Euclidean norm like the colour gradient with one band, and integer magnitudes stop at
// 32767 because the edgel kernels read 16-bit magnitudes as signed values.
#include <cmath>

#include "platform/imaging/imaging_common.h"

namespace {

constexpr double kUnitsPerRadian = 40.74366543152521;  // 128 / pi
constexpr double kMaxIntegerMagnitude = 32767.0;

double Magnitude(double x, double y, bool squareNorm, bool integerInputs, bool floatOutput) {
  double m;
  if (squareNorm) {
    if (integerInputs) {
      // Exact for derivatives below 2^26 in size (16-bit ones in particular): the squares and
      // their sum stay below 2^53, and the shift by 6 is a floor division by 64.
      m = std::floor((x * x + y * y) / 64.0);
    } else {
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      const float sum = fy * fy + fx * fx;
      m = static_cast<double>(sum * 0.015625f);
    }
  } else {
    m = std::sqrt(x * x + y * y) * 16.0;
  }
  return floatOutput ? m : std::min(m, kMaxIntegerMagnitude);
}

double Angle(double x, double y, bool floatOutput) {
  const double theta = std::atan2(y, x);
  const double a = theta >= 0.0 ? 256.0 - theta * kUnitsPerRadian : theta * -kUnitsPerRadian;
  if (floatOutput) return static_cast<double>(static_cast<float>(a));
  return std::fmod(std::round(a), 256.0);
}

}  // namespace

using namespace zav_imaging;

extern "C" {

ZAV_EXPORT void ZavImMagnitudeAngle(ZavId derivativeX, ZavId derivativeY, ZavId magnitude, ZavId angle,
                                    int64_t /*mode*/, int64_t code) {
  BufferView dx;
  BufferView dy;
  BufferView mag;
  BufferView ang;
  if (!zav_core::RequireBuffer(derivativeX, &dx, L"ZavImMagnitudeAngle") ||
      !zav_core::RequireBuffer(derivativeY, &dy, L"ZavImMagnitudeAngle")) {
    return;
  }
  const bool hasMagnitude = magnitude != 0;
  const bool hasAngle = angle != 0;
  if ((hasMagnitude && !zav_core::RequireBuffer(magnitude, &mag, L"ZavImMagnitudeAngle")) ||
      (hasAngle && !zav_core::RequireBuffer(angle, &ang, L"ZavImMagnitudeAngle"))) {
    return;
  }
  if (code != ZAV_GRADIENT_NORM && code != ZAV_GRADIENT_SQUARE_NORM) {
    zav_core::ReportInvalid(L"ZavImMagnitudeAngle", L"Invalid operation code.");
    return;
  }
  const bool squareNorm = code == ZAV_GRADIENT_SQUARE_NORM;
  const bool integerInputs = !zav_pixels::IsFloatType(dx.type) && !zav_pixels::IsFloatType(dy.type);
  int64_t w = std::min(dx.sizeX, dy.sizeX);
  int64_t h = std::min(dx.sizeY, dy.sizeY);
  int64_t bands = std::min(dx.bands, dy.bands);
  if (hasMagnitude) {
    w = std::min(w, mag.sizeX);
    h = std::min(h, mag.sizeY);
    bands = std::min(bands, mag.bands);
  }
  if (hasAngle) {
    w = std::min(w, ang.sizeX);
    h = std::min(h, ang.sizeY);
    bands = std::min(bands, ang.bands);
  }
  for (int64_t b = 0; b < bands; ++b) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        const double gx = Read(dx, b, x, y);
        const double gy = Read(dy, b, x, y);
        if (hasMagnitude) {
          Write(mag, b, x, y, Magnitude(gx, gy, squareNorm, integerInputs, zav_pixels::IsFloatType(mag.type)));
        }
        if (hasAngle) Write(ang, b, x, y, Angle(gx, gy, zav_pixels::IsFloatType(ang.type)));
      }
    }
  }
}

}  // extern "C"
