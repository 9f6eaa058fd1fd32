// Image-processing stand-in: convolution with a kernel buffer.
#include <cmath>
#include <vector>

#include "platform/imaging/imaging_common.h"

using namespace zav_imaging;

extern "C" {

// Filters each band shared by source and destination with band 0 of the kernel buffer, and writes
// the weighted sums divided by a normalisation value. Centre, divisor and border handling come
// from control values stored on the kernel buffer and are settled before the pixel loops. Each
// band then passes through two temporary planes, one for the source pixels and one that holds the
// results until the band is finished.
ZAV_EXPORT void ZavImConvolve(ZavId source, ZavId destination, ZavId kernel) {
  BufferView src;
  BufferView dst;
  BufferView ker;
  if (!zav_core::RequireBuffer(source, &src, L"ZavImConvolve") ||
      !zav_core::RequireBuffer(destination, &dst, L"ZavImConvolve") ||
      !zav_core::RequireBuffer(kernel, &ker, L"ZavImConvolve")) {
    return;
  }
  // A centre of Z_DEFAULT, like an unset one, is the kernel's middle.
  const auto centre = [&](int64_t item, int64_t size) {
    const double v = zav_core::BufferControlValue(kernel, item, static_cast<double>(size / 2));
    return v == static_cast<double>(Z_DEFAULT) ? static_cast<double>(size / 2) : v;
  };
  const double cxValue = centre(ZAV_KERNEL_CENTER_X, ker.sizeX);
  const double cyValue = centre(ZAV_KERNEL_CENTER_Y, ker.sizeY);
  double norm = zav_core::BufferControlValue(kernel, ZAV_KERNEL_NORMALIZATION, 1.0);
  const double mode =
      zav_core::BufferControlValue(kernel, ZAV_KERNEL_BORDER_MODE, static_cast<double>(ZAV_BORDER_REPLICATE));
  const double borderValue = zav_core::BufferControlValue(kernel, ZAV_KERNEL_BORDER_VALUE, 0.0);
  // The negated comparisons also reject NaN. The bound keeps the casts below and the neighbour
  // coordinates far from integer overflow, while a centre outside the kernel itself is still
  // accepted.
  if (!(std::fabs(cxValue) < 65536.0) || !(std::fabs(cyValue) < 65536.0)) {
    zav_core::ReportInvalid(L"ZavImConvolve", L"Invalid kernel centre.");
    return;
  }
  // A divisor of zero, infinity or NaN falls back to 1, which leaves the plain weighted sum.
  if (!(norm != 0.0) || !std::isfinite(norm)) norm = 1.0;
  const auto cx = static_cast<int64_t>(cxValue);
  const auto cy = static_cast<int64_t>(cyValue);
  const bool constantBorder = mode == static_cast<double>(ZAV_BORDER_CONSTANT);

  std::vector<double> k(static_cast<size_t>(ker.sizeX * ker.sizeY));
  for (int64_t j = 0; j < ker.sizeY; ++j) {
    for (int64_t i = 0; i < ker.sizeX; ++i) k[static_cast<size_t>(j * ker.sizeX + i)] = Read(ker, 0, i, j);
  }
  const int64_t w = std::min(src.sizeX, dst.sizeX);
  const int64_t h = std::min(src.sizeY, dst.sizeY);
  const int64_t bands = std::min(src.bands, dst.bands);
  // Holds the whole source, not just the w by h output area, because neighbours beyond a smaller
  // destination are still real pixels.
  std::vector<double> in(static_cast<size_t>(src.sizeX * src.sizeY));
  std::vector<double> out(static_cast<size_t>(w * h));
  for (int64_t b = 0; b < bands; ++b) {
    // The source is read in full first, so source and destination may be the same pixels.
    for (int64_t y = 0; y < src.sizeY; ++y) {
      for (int64_t x = 0; x < src.sizeX; ++x) in[static_cast<size_t>(y * src.sizeX + x)] = Read(src, b, x, y);
    }
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        double sum = 0.0;
        for (int64_t j = 0; j < ker.sizeY; ++j) {
          for (int64_t i = 0; i < ker.sizeX; ++i) {
            // The kernel is applied without mirroring. With width 3 and centre 1, output x = 0
            // reads columns -1, 0 and 1; column -1 then takes the border value or, when
            // replicating, column 0.
            int64_t sx = x + i - cx;
            int64_t sy = y + j - cy;
            double p;
            if (sx >= 0 && sy >= 0 && sx < src.sizeX && sy < src.sizeY) {
              p = in[static_cast<size_t>(sy * src.sizeX + sx)];
            } else if (constantBorder) {
              p = borderValue;
            } else {
              sx = std::clamp<int64_t>(sx, 0, src.sizeX - 1);
              sy = std::clamp<int64_t>(sy, 0, src.sizeY - 1);
              p = in[static_cast<size_t>(sy * src.sizeX + sx)];
            }
            sum += k[static_cast<size_t>(j * ker.sizeX + i)] * p;
          }
        }
        out[static_cast<size_t>(y * w + x)] = sum / norm;
      }
    }
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) Write(dst, b, x, y, out[static_cast<size_t>(y * w + x)]);
    }
  }
}

}  // extern "C"
