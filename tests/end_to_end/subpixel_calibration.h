// Measuring the sub-pixel bias of the plain parabola vertex through the exports: exact
// area-sampled straight edges at random angles and positions are calculated at the High
// accuracy, and for every edgel the offset code is recovered from its point and compared
// with the code that would put the point on the true edge along the same direction. The
// mean difference per angular distance from the axes and offset column is the correction
// a table must hold. The bias-correction tables of the module were made with this
// procedure (generate_subpixel_tables); subpixel_bias_correction_test measures what is
// left of the bias with them.
#ifndef ZEDGE_TESTS_END_TO_END_SUBPIXEL_CALIBRATION_H
#define ZEDGE_TESTS_END_TO_END_SUBPIXEL_CALIBRATION_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "examples/synthetic_scenes.h"
#include "zav_platform.h"
#include "zavedge.h"

namespace calibration {

inline constexpr int kSize = 33;
inline constexpr double kCodeScale = 1.907348632812e-6;

// trunc(4096 cos) and trunc(4096 sin) of an 8-bit angle.
inline int Cos8(int k) { return static_cast<int>(std::trunc(4096.0 * std::cos(2.0 * std::numbers::pi * k / 256.0))); }
inline int Sin8(int k) { return static_cast<int>(std::trunc(4096.0 * std::sin(2.0 * std::numbers::pi * k / 256.0))); }

// Sums and counts of the needed correction per table entry (33 r + c).
struct Samples {
  std::array<double, kSize * kSize> sum{};
  std::array<double, kSize * kSize> count{};
  double Mean(int r, int c) const { return sum[r * kSize + c] / count[r * kSize + c]; }
  double Count(int r, int c) const { return count[r * kSize + c]; }
};

// The settings of one filter: its type and the range of smoothness its table serves
// (each image takes a smoothness drawn evenly from it).
struct Filter {
  double type;
  double smoothness_low;
  double smoothness_high;
};

// The offset code b - 65 and the 8-bit angle a' (0 to 127) of a plain sub-pixel point:
// its pixel is the nearest one (a plain point lies less than half a pixel from it).
// False when no code matches (a point that is not a plain sub-pixel point).
inline bool RecoverCode(double x, double y, double normal_degrees, int& angle, int& offset) {
  const double dx = x - std::round(x);
  const double dy = y - std::round(y);
  if (dx == 0.0 && dy == 0.0) {  // the centre code: the direction is the edge normal's
    const double a = std::fmod(std::fmod(-normal_degrees * 256.0 / 360.0, 128.0) + 256.0, 128.0);
    angle = static_cast<int>(std::lround(a)) % 128;
    offset = 0;
    return true;
  }
  for (int a = 0; a < 128; ++a) {
    const int c = Cos8(a), s = Sin8(a);
    const double code = std::abs(c) > std::abs(s) ? dx / (c * kCodeScale) : dy / (-s * kCodeScale);
    const long d = std::lround(code);
    if (d < -64 || d > 64) continue;
    if (std::fabs(double(c * d) * kCodeScale - dx) < 1e-9 && std::fabs(double(s * -d) * kCodeScale - dy) < 1e-9) {
      angle = a;
      offset = static_cast<int>(d);
      return true;
    }
  }
  return false;
}

// Runs `images` calculations of 64 x 64 half planes and adds every judged edgel's needed
// correction. The edgels within 6 pixels of the border, which the replicated border pixels
// bend, are left out.
inline void Measure(const Filter& filter, int images, uint32_t seed, Samples& samples) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(-0.5, 0.5), turn(0.0, 360.0);
  std::uniform_real_distribution<double> smoothness(filter.smoothness_low, filter.smoothness_high);
  int64_t context = ZedgeAlloc(ZAV_DEFAULT_SYSTEM, Z_CONTOUR, Z_DEFAULT, nullptr);
  int64_t result = ZedgeAllocResult(ZAV_DEFAULT_SYSTEM, Z_DEFAULT, nullptr);
  ZedgeControlDouble(context, Z_FILTER_TYPE, filter.type);
  const ZavId image = ZavBufferAlloc2d(ZAV_DEFAULT_SYSTEM, 64, 64, ZAV_8U, ZAV_ATTR_PROC, nullptr);
  for (int i = 0; i < images; ++i) {
    ZedgeControlDouble(context, Z_FILTER_SMOOTHNESS, smoothness(rng));
    const scenes::HalfPlane plane{31.5 + phase(rng), 31.5 + phase(rng), turn(rng)};
    const scenes::GreyImage grey = scenes::HalfPlaneImage(64, 64, plane, 50.0, 200.0);
    ZavBufferPut2d(image, 0, 0, 64, 64, grey.pixels.data());
    ZedgeCalculate(context, image, 0, 0, 0, result, Z_DEFAULT);
    int64_t edges = 0;
    ZedgeGetResult(result, Z_DEFAULT, Z_RESULT_NUMBER_OF_EDGES + Z_TYPE_INT64, &edges, nullptr);
    for (int64_t e = 0; e < edges; ++e) {
      int64_t n = 0;
      ZedgeGetResult(result, e, Z_RESULT_NUMBER_OF_EDGELS + Z_TYPE_INT64, &n, nullptr);
      if (n <= 0) continue;
      std::vector<double> xs(static_cast<size_t>(n)), ys(static_cast<size_t>(n));
      ZedgeGetResult(result, e, Z_EDGEL_XY + Z_TYPE_DOUBLE, xs.data(), ys.data());
      for (size_t k = 0; k < xs.size(); ++k) {
        const double x = xs[k], y = ys[k];
        if (x < 6 || y < 6 || x > 57 || y > 57) continue;
        int a = 0, d = 0;
        if (!RecoverCode(x, y, plane.normal_degrees, a, d)) continue;
        const int octant = a >> 5;
        const int base = (octant + 1) / 2 * 64;
        const int r = (octant & 1) == 0 ? a - base : base - a;
        // The code that puts the point on the true edge along the same direction.
        const double col = std::round(x), row = std::round(y);
        const double ux = Cos8(a) * kCodeScale, uy = -Sin8(a) * kCodeScale;
        const double wanted =
            (plane.nx() * (plane.px - col) + plane.ny() * (plane.py - row)) / (plane.nx() * ux + plane.ny() * uy);
        const double need = d > 0 ? wanted - d : d - wanted;
        const int c = std::min(32, std::abs(d) / 2);
        samples.sum[static_cast<size_t>(r * kSize + c)] += need;
        samples.count[static_cast<size_t>(r * kSize + c)] += 1.0;
      }
    }
  }
  ZavBufferFree(image);
  ZedgeFree(result);
  ZedgeFree(context);
}

// The table a measurement gives: the mean needed correction per entry, smoothed over
// the neighbouring entries (Gaussian weights of 1 entry, by sample count) so sparse
// entries, near the diagonals and at large offsets, borrow from their neighbours; no
// correction along the axes (row 0) and none negative.
inline std::array<double, kSize * kSize> SmoothedTable(const Samples& samples) {
  std::array<double, kSize * kSize> table{};
  for (int r = 1; r < kSize; ++r) {
    for (int c = 0; c < kSize; ++c) {
      double sum = 0.0, weight = 0.0;
      for (int r2 = 0; r2 < kSize; ++r2) {
        for (int c2 = 0; c2 < kSize; ++c2) {
          const double n = samples.Count(r2, c2);
          if (n == 0.0) continue;
          const double w = n * std::exp(-0.5 * ((r - r2) * (r - r2) + (c - c2) * (c - c2)));
          sum += w * samples.Mean(r2, c2);
          weight += w;
        }
      }
      table[static_cast<size_t>(r * kSize + c)] = weight > 0.0 ? std::max(0.0, sum / weight) : 0.0;
    }
  }
  return table;
}

}  // namespace calibration

#endif
