// The detection rule shared by the edgel kernels: the sub-pixel offset byte,
// the threshold formats, the seed storage, and the interpolation of the
// magnitude one pixel away along a direction.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "edgels/edgel_image.h"
#include "edgels/edgel_tables.h"
#include "edgels/seed_list.h"
#include "edgels/single_precision.h"
#include "framework/conversions.h"

namespace edgel_rules {

// Offset byte of a kept pixel from its centre value a and the values l and u
// on either side: 65 plus 128 times the vertex of the parabola through
// (-1, l), (0, a), (+1, u), rounded to the nearest 1/128 with halves up, so
// 1..129 when a is at least l and u. 65 when the parabola is flat.
inline std::uint8_t OffsetByte(std::int64_t a, std::int64_t l, std::int64_t u) {
  const std::int64_t d = 2 * a - l - u;
  if (d == 0) return 65;
  return static_cast<std::uint8_t>((128 * (a - l) + (d >> 1)) / d + 1);
}

// The numerator and divisor of the offset division of a kept pixel of the
// square-root fit, where 0 <= l, u <= a <= 65535: the offset byte is 65 when
// the divisor is 0, else numerator / divisor + 1 (integer division). The
// numerator lies in 0 .. 2^24 - 1, the divisor in 0 .. 131070, and the quotient
// in 0 .. 128.5.
struct OffsetTerms {
  std::int32_t numerator;
  std::int32_t divisor;
};
inline OffsetTerms KeptOffsetTerms(std::int32_t a, std::int32_t l, std::int32_t u) {
  const std::int32_t d = 2 * a - l - u;
  return {128 * (a - l) + (d >> 1), d};
}

// OffsetByte for the values of a kept pixel of the square-root fit, with one
// double division instead of an integer one. Numerator (below 2^24) and
// divisor are exact doubles and the quotient (0 .. 128.5) is rounded once, by
// less than 2^-45; a quotient that is not an integer lies at least
// 1/d >= 2^-17 below the next one, so truncating the double gives the integer
// quotient.
inline std::uint8_t KeptOffsetByte(std::int32_t a, std::int32_t l, std::int32_t u) {
  const OffsetTerms t = KeptOffsetTerms(a, l, u);
  if (t.divisor == 0) return 65;
  const double q = static_cast<double>(t.numerator) / static_cast<double>(t.divisor);
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(q) + 1);
}

// The low threshold is never below 1 (a NaN low counts as 1).
inline double RaisedLow(double low) { return low > 1.0 ? low : 1.0; }

// Thresholds truncated toward zero to 64-bit integers; a NaN high gives the
// smallest value, so that every kept pixel becomes a seed.
struct IntegerThresholds {
  std::int64_t low;
  std::int64_t high;
};
inline IntegerThresholds TruncatedThresholds(double low, double high) {
  return {SaturatingTruncate<std::int64_t>(RaisedLow(low)), SaturatingTruncate<std::int64_t>(high)};
}

// Thresholds rounded to single precision.
struct FloatThresholds {
  float low;
  float high;
};
inline FloatThresholds SingleThresholds(double low, double high) { return {ToSingle(RaisedLow(low)), ToSingle(high)}; }

// The interior of width w and height h less a border b on every side
// (negative when the border is wider than half the image).
inline std::int64_t LessBorder(std::int64_t size, std::uint64_t border) {
  const std::int64_t b = border > static_cast<std::uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<std::int64_t>(border);
  return size - 2 * b;
}

// Seed storage reserved up front: room for `reserve` seeds, count 0, growth
// step (and initial step) trunc(area / 6) in double precision.
inline void ReserveSeeds(SeedList& seeds, std::int64_t reserve, double area) {
  seeds.Resize(reserve, true);
  seeds.SetArraySize(0, true, false);
  seeds.SetGrowth(SaturatingTruncate<std::int64_t>(area * 0.16666666666666666), seeds.Factor());
}

// The interior the planes and the map share, less the border on every side. False,
// with the seed list emptied and the map untouched, when it is 2 pixels or fewer
// in either direction; else the whole map is cleared.
template <class E, class... Planes>
bool ClearedInterior(const ImagePlane<E>& map, SeedList& seeds, std::uint64_t border, std::int64_t& innerWidth,
                     std::int64_t& innerHeight, const Planes&... planes) {
  innerWidth = LessBorder(std::min({map.width, planes.width...}), border);
  innerHeight = LessBorder(std::min({map.height, planes.height...}), border);
  if (innerWidth <= 2 || innerHeight <= 2) {
    seeds.SetArraySize(0, true, false);
    return false;
  }
  FillPlane<E>(map, E{0});
  return true;
}

// An empty seed list whose storage is released.
inline void ReleaseSeeds(SeedList& seeds) { seeds.Resize(0, false); }

inline void AppendSeed(SeedList& seeds, void* element) {
  seeds.GrowArrayBy(1);
  seeds[seeds.Count() - 1] = element;
}

// n seeds appended in their order.
inline void AppendSeeds(SeedList& seeds, void* const* elements, std::int64_t n) {
  const std::int64_t at = seeds.Count();
  seeds.GrowArrayBy(n);
  std::copy_n(elements, n, seeds.Data() + at);
}

// Capacity down to the count at the end of a run.
inline void FitSeeds(SeedList& seeds) { seeds.Resize(seeds.Count(), true); }

// Square-norm magnitude of a 16-bit gradient: the sum of the squares formed
// exactly (it may reach 2^31), shifted right by 6 bits, saturated at 32767.
inline std::uint16_t SquaredMagnitude(std::int16_t dx, std::int16_t dy) {
  const std::int64_t gx = dx;
  const std::int64_t gy = dy;
  return static_cast<std::uint16_t>(std::min<std::int64_t>((gx * gx + gy * gy) >> 6, 32767));
}

// Counts the kept pixels of one run and appends its seeds (to a seed list, or to any
// store of seeds with AppendSeed and AppendSeeds of its own).
template <class Seeds>
class BasicKeptEdgels {
 public:
  explicit BasicKeptEdgels(Seeds& seeds) : seeds_(seeds) {}
  template <class T>
  void Keep(T& element, T value, bool seed) {
    element = value;
    ++count_;
    if (seed) AppendSeed(seeds_, &element);
  }
  // n pixels kept by the caller, their elements written, and the addresses
  // of those of them that are seeds, in their order.
  void KeepWritten(std::int64_t n, void* const* seeds, std::int64_t seedCount) {
    count_ += n;
    if (seedCount == 0) return;
    AppendSeeds(seeds_, seeds, seedCount);
  }
  // The number of kept pixels so far.
  std::int64_t Count() const { return count_; }
  // Fits the seed storage to its count; answers the number of kept pixels.
  std::int64_t Finish() {
    FitSeeds(seeds_);
    return count_;
  }

 private:
  Seeds& seeds_;
  std::int64_t count_ = 0;
};
using KeptEdgels = BasicKeptEdgels<SeedList>;

// Sums T3*P1 + T1*PD + T0*P2 + T2*M of the magnitude one pixel away from
// (x, y) on the upper side (direction f, the angle folded into 0..127) and on
// the lower side (f + 128), in units of 1/16384 (an unsigned magnitude or a signed
// crest strength). P1 is the neighbour along the
// first axis of the quarter-turn, PD the diagonal, P2 the second axis.
struct NeighbourSums {
  std::int32_t upper;
  std::int32_t lower;
};
template <class T>
NeighbourSums WeightedNeighbourSums(const ImagePlane<T>& m, std::int64_t x, std::int64_t y, std::uint8_t angle) {
  const std::int32_t t0 = BilinearStepWeights[0][angle];
  const std::int32_t t1 = BilinearStepWeights[1][angle];
  const std::int32_t t2 = BilinearStepWeights[2][angle];
  const std::int32_t t3 = BilinearStepWeights[3][angle];
  const T* above = m.Row(y - 1);
  const T* row = m.Row(y);
  const T* below = m.Row(y + 1);
  const std::int32_t centre = t2 * row[x];
  const int folded = angle >= 128 ? angle - 128 : angle;
  if (folded < 64) {  // upper side E, NE, N; lower side W, SW, S
    return {t3 * row[x + 1] + t1 * above[x + 1] + t0 * above[x] + centre,
            t3 * row[x - 1] + t1 * below[x - 1] + t0 * below[x] + centre};
  }
  // upper side N, NW, W; lower side S, SE, E
  return {t3 * above[x] + t1 * above[x - 1] + t0 * row[x - 1] + centre,
          t3 * below[x] + t1 * below[x + 1] + t0 * row[x + 1] + centre};
}

// Float magnitude one pixel ahead (direction a, in 8-bit angle units 0..256)
// and one pixel behind (a + 128), bilinear in the cell of a horizontal
// neighbour Hn, a vertical neighbour Vn and the diagonal Dn next to both:
// h0 + s*(h1 - h0) with h0 = M + c*(Hn - M), h1 = Vn + c*(Dn - Vn); the two
// differences in single precision, the rest in double, rounded to single.
struct AheadBehind {
  float ahead;
  float behind;
};
inline AheadBehind InterpolateAheadBehind(const ImagePlane<float>& m, std::int64_t x, std::int64_t y, float angle) {
  const double theta = static_cast<double>(angle) * 0.02454369260617026;
  const double c = std::abs(std::cos(theta));
  const double s = std::abs(std::sin(theta));
  // An angle of 256 or more behaves like one just below 256.
  std::int32_t quarter = SaturatingTruncate<std::int32_t>(angle * 0.015625f);
  quarter = quarter < 0 ? 0 : (quarter > 3 ? 3 : quarter);
  const float* above = m.Row(y - 1);
  const float* row = m.Row(y);
  const float* below = m.Row(y + 1);
  const float centre = row[x];
  auto value = [&](float hn, float vn, float dn) {
    const float dh = hn - centre;
    const float dd = dn - vn;
    const double h0 = static_cast<double>(centre) + c * static_cast<double>(dh);
    const double h1 = static_cast<double>(vn) + c * static_cast<double>(dd);
    return static_cast<float>(h0 + s * (h1 - h0));
  };
  const float e = row[x + 1], w = row[x - 1], n = above[x], so = below[x];
  switch (quarter) {
    case 0: return {value(e, n, above[x + 1]), value(w, so, below[x - 1])};
    case 1: return {value(w, n, above[x - 1]), value(e, so, below[x + 1])};
    case 2: return {value(w, so, below[x - 1]), value(e, n, above[x + 1])};
    default: return {value(e, so, below[x + 1]), value(w, n, above[x - 1])};
  }
}

// Octant of the direction of (dX, -dY): the vector turned by 22.5 degrees in
// fixed point (30274 and 12540 are cos and sin 22.5 degrees times 32768),
// then the nearest multiple of 45 degrees; ties fall toward the vertical.
inline int OctantOfGradient(std::int16_t dx, std::int16_t dy) {
  const auto g = static_cast<std::int16_t>(-dy);  // -32768 stays -32768
  const auto u = static_cast<std::int16_t>((30274 * std::int64_t{dx} - 12540 * std::int64_t{g}) >> 15);
  const auto v = static_cast<std::int16_t>((12540 * std::int64_t{dx} + 30274 * std::int64_t{g}) >> 15);
  // Magnitudes compared as signed 16-bit values, as the lanes hold them.
  const auto au = static_cast<std::int16_t>(u < 0 ? -u : u);
  const auto av = static_cast<std::int16_t>(v < 0 ? -v : v);
  const bool horizontal = au > av;
  if (u >= 0) return v >= 0 ? (horizontal ? 0 : 1) : (horizontal ? 7 : 6);
  return v >= 0 ? (horizontal ? 3 : 2) : (horizontal ? 4 : 5);
}

// Angle of the gradient (dX, -dY) in 8-bit units without division or
// trigonometry: the smaller component over the larger through one normalising
// shift and the reciprocal table, then the arctangent table.
inline std::uint8_t TableGradientAngle(std::int16_t dx, std::int16_t dy) {
  const std::int64_t ax = std::min<std::int64_t>(std::abs(std::int64_t{dx}), 32767);
  const std::int64_t ay = std::min<std::int64_t>(std::abs(std::int64_t{dy}), 32767);
  const bool flat = ax >= ay;
  const std::uint64_t big = static_cast<std::uint64_t>(flat ? ax : ay) << 16;
  const std::uint64_t small = static_cast<std::uint64_t>(flat ? ay : ax) << 16;
  std::int64_t t = 0;
  if (big != 0) {
    // The larger component normalised into 128..255.
    const int shift = std::bit_width(big) - 1 - 7;
    const std::uint64_t nb = big >> shift;
    const std::uint64_t ns = small >> shift;
    t = static_cast<std::int64_t>((ReciprocalTable[nb] * ns + 561) >> 10);
  }
  const int a0 = ArctanTable[static_cast<std::size_t>((flat ? 0 : 65) + t)];
  if (dx >= 0) return static_cast<std::uint8_t>(dy >= 0 ? (256 - a0) & 255 : a0);
  return static_cast<std::uint8_t>(dy >= 0 ? 128 + a0 : 128 - a0);
}

}  // namespace edgel_rules
