// Finite kernels equivalent to the contour Shen filter's outputs, and their sizes.
#include <algorithm>
#include <cmath>

#include "filters/contour_shen_filter.h"
#include "filters/kernel_buffer_access.h"
#include "filters/shen_line_passes.h"
#include "framework/conversions.h"

namespace {

// Every tap below 2^22, and the largest tap below 2^(b-1).
constexpr double kFixedBound = 4194304.0;

int BoundExponent(double numerator, double denominator) {
  return FloorLog2(SaturatingTruncate<std::uint64_t>(numerator / denominator));
}

// Scale exponent of the integer kernel with derivative pole p, smoothing normalisation
// kq and output scale c.
int ShenScaleExponent(double p, double kq, double c, std::int64_t bitDepth) {
  const int s0 = p * c == 0.0 ? 0 : BoundExponent(kFixedBound, p * c);
  const int s1 = BoundExponent(std::ldexp(1.0, static_cast<int>(bitDepth) - 1), p * c * kq * (1.0 - p));
  return std::min(s0, s1);
}

// 2 trunc(n) + 1 as an unsigned 32-bit size, at least 3.
std::int64_t CandidateSize(double n) {
  const auto half = static_cast<std::int64_t>(SaturatingTruncate<std::uint32_t>(n));
  return std::max<std::int64_t>((2 * half + 1) & 0xFFFFFFFF, 3);
}

}  // namespace

std::int64_t ContourShenFilter::WriteKernelImage(ZavId kernel, std::int64_t output) {
  UpdateShenPoles();
  KernelBufferView view;
  if (!OpenKernelImage(kernel, 0.0, view)) return 0;
  if (output != 0 && output != 1) return 0;
  const bool floatKernel = view.type == ZAV_32F;
  // p along the derivative axis, q along the other.
  const double p = output == 0 ? poles.bX : poles.bY;
  const double q = output == 0 ? poles.bY : poles.bX;
  const double c = 4.0 / static_cast<double>(poles.bmax);
  const double kq = (1.0 - q) / (1.0 + q);
  const int s = floatKernel ? 0 : ShenScaleExponent(p, kq, c, view.bitDepth);
  const double scaled = c * std::ldexp(1.0, s);
  const std::int64_t hw = view.width >> 1;
  const std::int64_t hh = view.height >> 1;
  for (std::int64_t r = 0; r < view.height; ++r)
    for (std::int64_t col = 0; col < view.width; ++col) {
      const std::int64_t u = output == 0 ? col - hw : r - hh;
      const std::int64_t v = output == 0 ? r - hh : col - hw;
      double tap = 0.0;
      if (u != 0) {
        const double au = std::fabs(static_cast<double>(u));
        const double av = std::fabs(static_cast<double>(v));
        if (floatKernel) {
          tap = (u < 0 ? -1.0 : 1.0) * c * (1.0 - p) * kq * std::pow(p, au) * std::pow(q, av);
        } else {
          // trunc(m - 0.5) with the sign of u: every magnitude below 1.5 becomes 0.
          const double m = scaled * (1.0 - p) * kq * std::pow(p, au) * std::pow(q, av);
          tap = u < 0 ? std::trunc(0.5 - m) : std::trunc(m - 0.5);
        }
      }
      StoreKernelTap(view, r, col, tap);
    }
  return s;
}

std::int64_t ContourShenFilter::KernelSize(std::int64_t output, std::int64_t bitDepth, std::int64_t* sizeX,
                                           std::int64_t* sizeY, std::int64_t minimumX, std::int64_t minimumY) {
  UpdateShenPoles();
  // Always measured on the X-derivative kernel: derivative pole bX, smoothing pole bY.
  const double bX = poles.bX;
  const double bY = poles.bY;
  const double c = 4.0 / static_cast<double>(poles.bmax);
  const double ky = (1.0 - bY) / (1.0 + bY);
  const int s = ShenScaleExponent(bX, ky, c, bitDepth);
  const double a = std::ldexp(1.0, s) * c * (1.0 - bX) * ky;
  // The logarithms of the poles in single precision, as the float poles give them.
  const double logX = static_cast<double>(std::log(poles.bX));
  const double logY = static_cast<double>(std::log(poles.bY));
  const std::int64_t cx = CandidateSize(-std::log(a) / logX);
  const std::int64_t cy = CandidateSize(-std::log(bX * a) / logY);
  return AssignKernelExtents(output, cx, cy, minimumX, minimumY, sizeX, sizeY);
}
