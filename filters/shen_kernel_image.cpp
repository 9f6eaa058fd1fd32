// Finite kernels equivalent to the contour Shen filter's outputs, and their sizes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/contour_shen_filter.h"
#include "filters/crest_shen_kernels.h"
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

// --- Crest kernels -------------------------------------------------------------------------

namespace {

// s0 from the largest tap bound (0 when it is zero), s1 from the bit depth.
int CrestScaleExponent(double fixedDenominator, double depthDenominator, std::int64_t bitDepth) {
  const int s0 = fixedDenominator == 0.0 ? 0 : BoundExponent(kFixedBound, fixedDenominator);
  return std::min(s0, BoundExponent(std::ldexp(1.0, static_cast<int>(bitDepth) - 1), depthDenominator));
}

// Multiplies the positive taps by 1 + d and the others by 1 - d so that both parts sum to
// 2PN / (P + N); the integer form truncates again.
void BalanceTaps(std::vector<double>& taps, bool floatKernel) {
  double positive = 0.0, negative = 0.0;
  for (const double t : taps) (t > 0.0 ? positive : negative) += t;
  const double r = positive / -negative;
  const double d = (1.0 - r) / (1.0 + r);
  for (double& t : taps) {
    const double scaled = t * (t > 0.0 ? 1.0 + d : 1.0 - d);
    t = floatKernel ? static_cast<double>(static_cast<float>(scaled)) : std::trunc(scaled);
  }
}

// The taps 2^s x single, each rounded down or up, the centre (row h / 2, column w / 2)
// taking minus the sum of the others. Rounding every tap to the nearest integer would
// move the sum of the rounding errors, over hundreds of taps of about one unit at 8 bits,
// into the centre; instead the taps start rounded down and as many as the lost fractions
// add up to are rounded up, those with the largest fractions first. Taps at the same
// distances from the centre share one value and are rounded up together, so the kernel
// keeps its mirror symmetry.
void RoundKernelKeepingItsSum(const std::vector<double>& single, int s, std::int64_t w, std::int64_t h,
                              std::vector<double>& taps) {
  const std::int64_t hw = w >> 1, hh = h >> 1;
  const auto centre = static_cast<std::size_t>(hh * w + hw);
  // Orbit of a tap: its distances from the centre row and column.
  const auto orbit = [hw, hh, w](std::size_t i) {
    const auto r = static_cast<std::int64_t>(i) / w, c = static_cast<std::int64_t>(i) % w;
    return static_cast<std::size_t>(std::abs(r - hh) * (hw + 1) + std::abs(c - hw));
  };
  const auto orbits = static_cast<std::size_t>((hw + 1) * (hh + 1));
  std::vector<double> fraction(orbits, 0.0);
  std::vector<std::size_t> members(orbits, 0);
  double lost = 0.0;
  for (std::size_t i = 0; i < taps.size(); ++i) {
    if (i == centre) continue;
    const double x = std::ldexp(single[i], s);
    taps[i] = std::floor(x);
    lost += x - taps[i];
    fraction[orbit(i)] = x - taps[i];
    ++members[orbit(i)];
  }
  std::vector<std::size_t> order(orbits);
  for (std::size_t k = 0; k < orbits; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&fraction](std::size_t a, std::size_t b) { return fraction[a] > fraction[b]; });
  std::vector<char> raised(orbits, 0);
  auto up = static_cast<std::size_t>(std::max(0.0, std::round(lost)));
  for (const std::size_t k : order) {
    if (members[k] == 0 || members[k] > up) continue;
    raised[k] = 1;
    up -= members[k];
  }
  double rest = 0.0;
  for (std::size_t i = 0; i < taps.size(); ++i) {
    if (i == centre) continue;
    if (raised[orbit(i)] != 0) taps[i] += 1.0;
    rest += taps[i];
  }
  taps[centre] = -rest;
}

}  // namespace

std::int64_t BuildCrestShenKernelImage(const CrestShenPoles& poles, ZavId kernel, std::int64_t output) {
  KernelBufferView view;
  if (!OpenKernelImage(kernel, -1.0, view)) return 0;
  if (output < 0 || output > 2) return 0;
  const bool floatKernel = view.type == ZAV_32F;
  const double bX = poles.bX, bY = poles.bY, bmax = poles.bmax;
  const double g = 2.0 + 2.0 / bmax;
  const double kx = (1.0 - bX) / (1.0 + bX);
  const double ky = (1.0 - bY) / (1.0 + bY);
  const std::int64_t hw = view.width >> 1;
  const std::int64_t hh = view.height >> 1;
  std::vector<double> taps(static_cast<std::size_t>(view.width * view.height));
  // The taps of one output with the gain given, each made single or integer.
  const auto fill = [&](double gain, bool single) {
    for (std::int64_t r = 0; r < view.height; ++r)
      for (std::int64_t c = 0; c < view.width; ++c) {
        const std::int64_t dx = c - hw, dy = r - hh;
        const double px = std::pow(bX, std::fabs(static_cast<double>(dx)));
        const double py = std::pow(bY, std::fabs(static_cast<double>(dy)));
        double k = 0.0;
        if (output == 0)
          k = dx != 0 ? gain * kx * ky * px * py : gain * (kx - 1.0) * ky * py;
        else if (output == 1)
          k = dy != 0 ? gain * kx * ky * px * py : gain * kx * (ky - 1.0) * px;
        else if (dx != 0 && dy != 0)
          k = ((dx < 0) == (dy < 0) ? 1.0 : -1.0) * gain * (1.0 - bX) * (1.0 - bY) * px * py;
        taps[static_cast<std::size_t>(r * view.width + c)] =
            single ? static_cast<double>(static_cast<float>(k)) : static_cast<double>(TruncateToInt32(k));
      }
    BalanceTaps(taps, single);
  };
  int s = 0;
  if (output == 2) {
    // The integer form rounds the factor 0.25 / bmax to single precision first.
    const double gxy = floatKernel ? g * 0.25 / bmax : static_cast<double>(static_cast<float>(0.25 / bmax)) * g;
    if (!floatKernel)
      s = CrestScaleExponent(2.0 * gxy * bX * bY, bX * gxy * (1.0 - bX) * (1.0 - bY) * bY, view.bitDepth);
    fill(gxy * std::ldexp(1.0, s), floatKernel);
  } else {
    fill(g, true);
    if (!floatKernel) {
      // The integer second derivative is the float kernel at the scale 2^s, each tap
      // rounded down or up and the centre taking what the others leave, so that it sums
      // to exactly zero. The scale is the largest whose corrected centre still fits the
      // taps' bit depth: bounding the uncorrected centre alone let the corrected one wrap
      // at the highest smoothness.
      const std::vector<double> single = taps;
      const double limit = std::ldexp(1.0, static_cast<int>(std::min<std::int64_t>(view.bitDepth, 32)) - 1);
      const double p = output == 0 ? bX : bY;
      const double kp = output == 0 ? kx : ky;
      const double kq = output == 0 ? ky : kx;
      for (s = CrestScaleExponent(2.0 * g * p / (1.0 + p), g * (1.0 - kp) * kq, view.bitDepth);; --s) {
        RoundKernelKeepingItsSum(single, s, view.width, view.height, taps);
        const bool fits = std::all_of(taps.begin(), taps.end(), [limit](double t) { return t >= -limit && t < limit; });
        if (fits || s <= 0) break;
      }
    }
  }
  for (std::int64_t r = 0; r < view.height; ++r)
    for (std::int64_t c = 0; c < view.width; ++c)
      StoreKernelTap(view, r, c, taps[static_cast<std::size_t>(r * view.width + c)]);
  return s;
}

std::int64_t ComputeCrestShenKernelSize(const CrestShenPoles& poles, std::int64_t output, std::int64_t bitDepth,
                                        std::int64_t* width, std::int64_t* height, std::int64_t minimumWidth,
                                        std::int64_t minimumHeight) {
  const double bX = poles.bX, bY = poles.bY;
  const double g = 2.0 + 2.0 / static_cast<double>(poles.bmax);
  const double kx = (1.0 - bX) / (1.0 + bX);
  const double ky = (1.0 - bY) / (1.0 + bY);
  const double logX = static_cast<double>(std::log(poles.bX));
  const double logY = static_cast<double>(std::log(poles.bY));
  if (output == 2) {
    // Measured with g itself, not the factor 0.25 / bmax of the kernel image.
    const int s = CrestScaleExponent(2.0 * g * bX * bY, bX * g * (1.0 - bX) * (1.0 - bY) * bY, bitDepth);
    const double a = std::ldexp(1.0, s) * g * (1.0 - bX) * (1.0 - bY);
    const std::int64_t w = std::max(minimumWidth, CandidateSize(-std::log(bY * a) / logX));
    const std::int64_t h = std::max(minimumHeight, CandidateSize(-std::log(bX * a) / logY));
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return std::max(w, h);
  }
  if (output != 0 && output != 1) return AssignKernelExtents(-1, 0, 0, minimumWidth, minimumHeight, width, height);
  // XX whatever the index; YY takes the same extents exchanged.
  const int s = CrestScaleExponent(2.0 * g * bX / (1.0 + bX), g * (1.0 - kx) * ky, bitDepth);
  const double a = std::ldexp(1.0, s) * g * kx * ky;
  return AssignKernelExtents(output, CandidateSize(-std::log(a) / logX), CandidateSize(-std::log(bX * a) / logY),
                             minimumWidth, minimumHeight, width, height);
}
