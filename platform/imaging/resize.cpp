// Image-processing stand-in: resizing by bilinear interpolation, averaging or nearest pixel.
#include <cmath>

#include "platform/imaging/imaging_common.h"

namespace {

using zav_imaging::BufferView;
using zav_imaging::Read;

// Scales an image by walking over the destination pixels and computing each one from the source. A
// destination position is mapped back to source coordinates, and the value is then mixed
// bilinearly, taken from the nearest pixel or averaged over the pixels covered. The scale factors
// come from the caller or, when fitting, from the two image sizes. Bilinear and nearest look-ups
// pull positions outside the source back to its edge.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Source coordinate of destination coordinate d (pixel centres aligned).
double SourceCoordinate(int64_t d, double scale) { return (static_cast<double>(d) + 0.5) / scale - 0.5; }

double Bilinear(const BufferView& s, int64_t b, double sx, double sy) {
  const double fx = std::floor(sx);
  const double fy = std::floor(sy);
  // The weights come from the unclamped position. At scale 2, destination 1 maps to 0.25 and mixes
  // 0.75 of pixel 0 with 0.25 of pixel 1. Destination 0 maps to -0.25, where both neighbours clamp
  // to pixel 0 and the weights still add up to 1.
  const double ax = sx - fx;
  const double ay = sy - fy;
  const auto x0 = static_cast<int64_t>(fx);
  const auto y0 = static_cast<int64_t>(fy);
  const int64_t xa = Clamp(x0, 0, s.sizeX - 1);
  const int64_t xb = Clamp(x0 + 1, 0, s.sizeX - 1);
  const int64_t ya = Clamp(y0, 0, s.sizeY - 1);
  const int64_t yb = Clamp(y0 + 1, 0, s.sizeY - 1);
  const double top = Read(s, b, xa, ya) * (1.0 - ax) + Read(s, b, xb, ya) * ax;
  const double bottom = Read(s, b, xa, yb) * (1.0 - ax) + Read(s, b, xb, yb) * ax;
  return top * (1.0 - ay) + bottom * ay;
}

double Nearest(const BufferView& s, int64_t b, double sx, double sy) {
  // Adding 0.5 before the floor rounds halves upwards, also below zero: 0.5 gives pixel 1 and -0.5
  // gives pixel 0.
  return Read(s, b, Clamp(static_cast<int64_t>(std::floor(sx + 0.5)), 0, s.sizeX - 1),
              Clamp(static_cast<int64_t>(std::floor(sy + 0.5)), 0, s.sizeY - 1));
}

// Mean of the source pixels whose centres lie inside destination pixel (dx, dy).
double Average(const BufferView& s, int64_t b, int64_t dx, int64_t dy, double scaleX, double scaleY) {
  // The ranges are half-open, so neighbouring destination pixels share no source pixel. At scale
  // 0.5, destination 0 covers source 0 and 1, and destination 1 covers 2 and 3.
  const auto x0 = static_cast<int64_t>(std::ceil(static_cast<double>(dx) / scaleX - 0.5));
  const auto x1 = static_cast<int64_t>(std::ceil(static_cast<double>(dx + 1) / scaleX - 0.5));
  const auto y0 = static_cast<int64_t>(std::ceil(static_cast<double>(dy) / scaleY - 0.5));
  const auto y1 = static_cast<int64_t>(std::ceil(static_cast<double>(dy + 1) / scaleY - 0.5));
  double sum = 0.0;
  int64_t n = 0;
  for (int64_t y = std::max<int64_t>(y0, 0); y < std::min(y1, s.sizeY); ++y) {
    for (int64_t x = std::max<int64_t>(x0, 0); x < std::min(x1, s.sizeX); ++x) {
      sum += Read(s, b, x, y);
      ++n;
    }
  }
  // When enlarging, a destination pixel may contain no source centre: at scale 2, destination 0
  // gets the empty range 0 to 0. The nearest pixel then stands in and avoids a division by zero.
  if (n == 0) return Nearest(s, b, SourceCoordinate(dx, scaleX), SourceCoordinate(dy, scaleY));
  return sum / static_cast<double>(n);
}

}  // namespace

using namespace zav_imaging;

extern "C" {

ZAV_EXPORT void ZavImResize(ZavId source, ZavId destination, double factorX, double factorY, int64_t interpolation) {
  BufferView src;
  BufferView dst;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImResize") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImResize")) {
    return;
  }
  // Fitting needs -1 for both factors; a single -1 fails the range check below. The axes are then
  // scaled independently, so proportions can change.
  const bool fit = factorX == -1.0 && factorY == -1.0;
  // Factors within 1/65536 .. 65536 keep every coordinate well inside the 64-bit range.
  auto validFactor = [](double f) { return f >= 1.0 / 65536.0 && f <= 65536.0; };
  if (!fit && !(validFactor(factorX) && validFactor(factorY))) {
    zav_core::ReportInvalid(L"ZavImResize", L"Invalid scale factors.");
    return;
  }
  const double scaleX = fit ? static_cast<double>(dst.sizeX) / static_cast<double>(src.sizeX) : factorX;
  const double scaleY = fit ? static_cast<double>(dst.sizeY) / static_cast<double>(src.sizeY) : factorY;
  // Without fitting, only the destination pixels inside the scaled source are written.
  auto scaledSize = [](int64_t source, double scale, int64_t destination) {
    // Partial pixels are dropped: a width of 5 at factor 0.5 gives 2 columns, and the rest of the
    // destination stays untouched.
    const double size = std::floor(static_cast<double>(source) * scale);
    return size >= static_cast<double>(destination) ? destination : static_cast<int64_t>(size);
  };
  const int64_t w = fit ? dst.sizeX : scaledSize(src.sizeX, scaleX, dst.sizeX);
  const int64_t h = fit ? dst.sizeY : scaledSize(src.sizeY, scaleY, dst.sizeY);
  const int64_t bands = std::min(src.bands, dst.bands);
  for (int64_t b = 0; b < bands; ++b) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        const double sx = SourceCoordinate(x, scaleX);
        const double sy = SourceCoordinate(y, scaleY);
        double v = 0.0;
        if (interpolation == ZAV_RESIZE_BILINEAR) {
          v = Bilinear(src, b, sx, sy);
        } else if (interpolation == ZAV_RESIZE_AVERAGE) {
          v = Average(src, b, x, y, scaleX, scaleY);
        } else {
          // Any interpolation code other than the two above ends up here and is not reported as an
          // error.
          v = Nearest(src, b, sx, sy);
        }
        Write(dst, b, x, y, v);
      }
    }
  }
}

}  // extern "C"
