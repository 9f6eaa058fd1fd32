// Image-processing stand-in: binarisation and morphology.
#include <cmath>
#include <vector>

#include "platform/imaging/imaging_common.h"

namespace {

using zav_imaging::BufferView;

// Turns images into two-level ones with a threshold condition, and erodes or dilates grey-level
// images with a structuring element. Both entry points check their arguments before the first
// pixel is written. The condition test also reports whether its code is known, so one function
// serves for validation and for the pixel loop. Morphology works band by band on two planes of
// doubles that trade places after each pass, and only the result of the last pass is stored.
bool Meets(int64_t condition, double v, double low, double high, bool* known) {
  *known = true;
  switch (condition) {
    case ZAV_COND_IN_RANGE: return v >= low && v <= high;
    case ZAV_COND_OUT_RANGE: return v < low || v > high;
    case ZAV_COND_EQUAL: return v == low;
    case ZAV_COND_NOT_EQUAL: return v != low;
    case ZAV_COND_GREATER: return v > low;
    case ZAV_COND_LESS: return v < low;
    case ZAV_COND_GREATER_OR_EQUAL: return v >= low;
    case ZAV_COND_LESS_OR_EQUAL: return v <= low;
    default: *known = false; return false;
  }
}

// The largest value a binarisation writes: every bit of an integer type, 1.0 for floats.
double BinaryValue(int64_t type) {
  if (zav_pixels::IsFloatType(type)) return 1.0;
  return zav_pixels::TypeMaximum(type);
}

}  // namespace

using namespace zav_imaging;

extern "C" {

ZAV_EXPORT void ZavImBinarize(ZavId source, ZavId destination, int64_t condition, double low, double high) {
  BufferView src;
  BufferView dst;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImBinarize") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImBinarize")) {
    return;
  }
  bool known = false;
  // A trial call with a dummy pixel value, made only to learn whether the condition code is known;
  // its result is ignored.
  Meets(condition, 0.0, low, high, &known);
  if (!known) {
    zav_core::ReportInvalid(L"ZavImBinarize", L"Invalid condition.");
    return;
  }
  const double on = BinaryValue(dst.type);
  ForCommonArea(src, dst, [&](int64_t b, int64_t x, int64_t y) {
    bool unused = false;
    Write(dst, b, x, y, Meets(condition, Read(src, b, x, y), low, high, &unused) ? on : 0.0);
  });
}

ZAV_EXPORT void ZavImMorphology(ZavId source, ZavId destination, ZavId element, int64_t operation, int64_t iterations,
                                int64_t mode) {
  BufferView src;
  BufferView dst;
  BufferView se;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImMorphology") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImMorphology") ||
      !zav_core::RequireBuffer(element, &se, L"ZavImMorphology")) {
    return;
  }
  if ((operation != ZAV_MORPH_ERODE && operation != ZAV_MORPH_DILATE) || mode != ZAV_MORPH_GREYSCALE ||
      iterations < 1 || iterations > 65536) {
    zav_core::ReportInvalid(L"ZavImMorphology", L"Invalid operation, mode or iteration count.");
    return;
  }
  const auto centre = [&](int64_t item, int64_t size) {
    const double c = zav_core::BufferControlValue(element, item, -9997.0);
    // An unset centre, or one outside the element, becomes the middle: 1 for size 3, 2 for size 4.
    // The range test also turns away NaN before the cast, which drops any fraction.
    return c == -9997.0 || !(c >= 0.0 && c < static_cast<double>(size)) ? size / 2 : static_cast<int64_t>(c);
  };
  const int64_t cx = centre(ZAV_KERNEL_CENTER_X, se.sizeX), cy = centre(ZAV_KERNEL_CENTER_Y, se.sizeY);
  const bool constant =
      zav_core::BufferControlValue(element, ZAV_KERNEL_BORDER_MODE, ZAV_BORDER_REPLICATE) == ZAV_BORDER_CONSTANT;
  const double border = zav_core::BufferControlValue(element, ZAV_KERNEL_BORDER_VALUE, 0.0);
  // Only the positions of non-zero element pixels matter, not their values. They are kept relative
  // to the centre, so a full 3 by 3 element with centre (1, 1) gives offsets from -1 to 1 on both
  // axes.
  std::vector<std::pair<int64_t, int64_t>> offsets;
  for (int64_t j = 0; j < se.sizeY; ++j)
    for (int64_t i = 0; i < se.sizeX; ++i)
      if (Read(se, 0, i, j) != 0.0) offsets.emplace_back(i - cx, j - cy);
  const int64_t w = std::min(src.sizeX, dst.sizeX), h = std::min(src.sizeY, dst.sizeY);
  const int64_t bands = std::min(src.bands, dst.bands);
  const bool erode = operation == ZAV_MORPH_ERODE;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Each pass reads one plane and fills the other; updating in place would let pixels already
  // changed in this pass affect their neighbours.
  std::vector<double> current(count), next(count);
  for (int64_t b = 0; b < bands; ++b) {
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) current[static_cast<size_t>(y * w + x)] = Read(src, b, x, y);
    for (int64_t pass = 0; pass < iterations; ++pass) {
      for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
          // Starting from the neutral value of min or max lets the first neighbour replace it,
          // whatever its size.
          double value = erode ? INFINITY : -INFINITY;
          for (const auto& [dx, dy] : offsets) {
            int64_t sx = x + dx, sy = y + dy;
            double v = 0.0;
            // The border begins at the edge of the common area, as the planes hold nothing beyond
            // it. A constant border keeps the same value in each pass, while a replicated one
            // follows the current plane.
            if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
              if (constant) {
                v = border;
              } else {
                sx = std::clamp<int64_t>(sx, 0, w - 1);
                sy = std::clamp<int64_t>(sy, 0, h - 1);
                v = current[static_cast<size_t>(sy * w + sx)];
              }
            } else {
              v = current[static_cast<size_t>(sy * w + sx)];
            }
            value = erode ? std::min(value, v) : std::max(value, v);
          }
          // An element with no neighbour leaves the pixel as it is.
          next[static_cast<size_t>(y * w + x)] = offsets.empty() ? current[static_cast<size_t>(y * w + x)] : value;
        }
      }
      // After the swap the newest result is in current, both for the next pass and for the final
      // store. Two passes with a full 3 by 3 element therefore reach pixels two steps away.
      current.swap(next);
    }
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x) Write(dst, b, x, y, current[static_cast<size_t>(y * w + x)]);
  }
}

}  // extern "C"
