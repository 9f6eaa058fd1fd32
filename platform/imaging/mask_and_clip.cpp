// Image-processing stand-in: mask drawing and clipping.
#include <cmath>

#include "platform/imaging/imaging_common.h"

using namespace zav_imaging;

extern "C" {

// Builds masks from images and replaces pixel values that meet a condition. Both functions look up
// their buffers and check the selector before writing, then work on the area common to source and
// destination. The mask joins all source bands into one decision per pixel, whereas clipping
// treats each common band separately.
ZAV_EXPORT void ZavImDrawMask(ZavId source, ZavId destination, int64_t mode, double value) {
  BufferView src;
  BufferView dst;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImDrawMask") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImDrawMask")) {
    return;
  }
  if (mode != ZAV_MASK_NON_ZERO) {
    zav_core::ReportInvalid(L"ZavImDrawMask", L"Invalid mode.");
    return;
  }
  const int64_t w = std::min(src.sizeX, dst.sizeX);
  const int64_t h = std::min(src.sizeY, dst.sizeY);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      bool keep = false;
      // One band that differs from the value is enough to set the pixel, so the scan stops there;
      // every destination band then gets the same 255 or 0.
      for (int64_t b = 0; b < src.bands && !keep; ++b) keep = Read(src, b, x, y) != value;
      for (int64_t b = 0; b < dst.bands; ++b) Write(dst, b, x, y, keep ? 255.0 : 0.0);
    }
  }
}

ZAV_EXPORT void ZavImClip(ZavId source, ZavId destination, int64_t condition, double low, double high,
                          double replaceLow, double replaceHigh) {
  BufferView src;
  BufferView dst;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImClip") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImClip")) {
    return;
  }
  // Unknown codes must be stopped here, since the switch below handles its last condition as the
  // default case.
  if (condition != ZAV_CLIP_OUT_RANGE && condition != ZAV_CLIP_EQUAL && condition != ZAV_CLIP_GREATER &&
      condition != ZAV_CLIP_LESS) {
    zav_core::ReportInvalid(L"ZavImClip", L"Invalid condition.");
    return;
  }
  ForCommonArea(src, dst, [&](int64_t b, int64_t x, int64_t y) {
    double v = Read(src, b, x, y);
    switch (condition) {
      case ZAV_CLIP_OUT_RANGE:
        // Both limits count as inside: with low 10 and high 200, 10 and 200 stay while 9 and 201
        // are replaced. Only this condition uses high and replaceHigh; the others work with low
        // and replaceLow.
        if (v < low)
          v = replaceLow;
        else if (v > high)
          v = replaceHigh;
        break;
      case ZAV_CLIP_EQUAL:
        if (v == low) v = replaceLow;
        break;
      case ZAV_CLIP_GREATER:
        if (v > low) v = replaceLow;
        break;
      default:
        if (v < low) v = replaceLow;
        break;
    }
    Write(dst, b, x, y, v);
  });
}

}  // extern "C"
