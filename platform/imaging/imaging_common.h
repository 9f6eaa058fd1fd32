// Shared helpers of the image-processing stand-in: buffer look-up and per-pixel loops over
// the common area of an operation's images.
#ifndef ZAV_IMAGING_COMMON_H
#define ZAV_IMAGING_COMMON_H

#include <algorithm>
#include <cstdint>

#include "platform/core/core_internal.h"
#include "platform/core/pixel_access.h"
#include "platform/imaging/zav_imaging.h"

namespace zav_imaging {

using zav_core::BufferView;

inline double Read(const BufferView& v, int64_t band, int64_t x, int64_t y) {
  return zav_pixels::ReadPixel(v.Pixel(band, x, y), v.type);
}

inline void Write(const BufferView& v, int64_t band, int64_t x, int64_t y, double value) {
  zav_pixels::WritePixel(v.Pixel(band, x, y), v.type, value);
}

// Calls f(band, x, y) for every pixel of the common area of a and b (and their common bands).
template <typename F>
void ForCommonArea(const BufferView& a, const BufferView& b, F f) {
  const int64_t bands = std::min(a.bands, b.bands);
  const int64_t w = std::min(a.sizeX, b.sizeX);
  const int64_t h = std::min(a.sizeY, b.sizeY);
  for (int64_t band = 0; band < bands; ++band) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) f(band, x, y);
    }
  }
}

// An image operand passed as a double: its identifier, when it is integral and names a buffer.
inline bool OperandBuffer(double operand, BufferView* view) {
  if (!(operand >= 1.0 && operand < 9.0e18) || operand != static_cast<double>(static_cast<int64_t>(operand))) {
    return false;
  }
  return zav_core::FindBuffer(static_cast<int64_t>(operand), view);
}

}  // namespace zav_imaging

#endif
