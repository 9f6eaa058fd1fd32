// Image-processing stand-in: the warp by six affine coefficients.
#include <algorithm>
#include <cmath>

#include "platform/core/core_internal.h"
#include "platform/core/pixel_access.h"
#include "platform/imaging/zav_imaging.h"

extern "C" {

// Fills the destination by inverse mapping: each destination pixel is carried through the affine
// coefficients to a source position, and the nearest source pixel is copied there. Walking the
// destination rather than the source leaves no holes when the image is enlarged.
ZAV_EXPORT void ZavImWarp(ZavId source, ZavId destination, ZavId coefficients, int64_t /*reserved*/, int64_t /*mode*/,
                          int64_t /*interpolation*/) {
  zav_core::BufferView src, dst, coef;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImWarp") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImWarp") ||
      !zav_core::RequireBuffer(coefficients, &coef, L"ZavImWarp")) {
    return;
  }
  if (coef.type != ZAV_32F || coef.sizeX < 3 || coef.sizeY < 2) {
    zav_core::ReportInvalid(L"ZavImWarp", L"Invalid coefficient buffer.");
    return;
  }
  double c[6];
  // Index i runs along the rows: i = 5 reads column 2 of row 1.
  for (int i = 0; i < 6; ++i) c[i] = zav_pixels::ReadPixel(coef.Pixel(0, i % 3, i / 3), coef.type);
  // A grey source fills every band of a colour destination, as the copy does.
  const int64_t bands = src.bands == 1 ? dst.bands : std::min(src.bands, dst.bands);
  for (int64_t y = 0; y < dst.sizeY; ++y) {
    for (int64_t x = 0; x < dst.sizeX; ++x) {
      // Adding 0.5 before the floor rounds to nearest with halves upward: 2.5 gives 3, -0.5 gives
      // 0.
      const double fx = std::floor(c[0] * x + c[1] * y + c[2] + 0.5);
      const double fy = std::floor(c[3] * x + c[4] * y + c[5] + 0.5);
      // Tested as doubles before the casts, since converting an out-of-range double to an integer
      // is undefined. The negated form also skips NaN positions.
      if (!(fx >= 0.0 && fy >= 0.0 && fx < static_cast<double>(src.sizeX) && fy < static_cast<double>(src.sizeY))) {
        continue;
      }
      const auto sx = static_cast<int64_t>(fx);
      const auto sy = static_cast<int64_t>(fy);
      for (int64_t b = 0; b < bands; ++b) {
        zav_pixels::WritePixel(dst.Pixel(b, x, y), dst.type,
                               zav_pixels::ReadPixel(src.Pixel(src.bands == 1 ? 0 : b, sx, sy), src.type));
      }
    }
  }
}

}  // extern "C"
