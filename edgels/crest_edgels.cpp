// Crest edgels from a crest strength and a crest angle image, scalar 16-bit form
// (the reference) and float form: a positive pass keeps the maxima of positive
// strength across the crest, a negative pass the minima of negative strength; the
// polarity code says which passes run (0 positive, 1 negative, 2 both, positive
// first, so that all positive seeds come before all negative ones).
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"

namespace {

using namespace edgel_rules;

bool RunsPositive(std::int32_t polarity) {
  return polarity == kCrestPolarityPositive || polarity == kCrestPolarityBoth;
}
bool RunsNegative(std::int32_t polarity) {
  return polarity == kCrestPolarityNegative || polarity == kCrestPolarityBoth;
}

// Common setup: the interior less the border, the map cleared, the seed storage
// reserved (half the interior for one pass, all of it for both). An interior of 2
// pixels or fewer leaves the map untouched.
template <class S, class A, class E>
bool PrepareCrestRun(const ImagePlane<S>& strength, const ImagePlane<A>& angle, const ImagePlane<E>& map,
                     SeedList& seeds, std::uint64_t border, std::int32_t polarity, std::int64_t& innerWidth,
                     std::int64_t& innerHeight) {
  if (!ClearedInterior(map, seeds, border, innerWidth, innerHeight, strength, angle)) return false;
  const double iw = static_cast<double>(innerWidth);
  const double ih = static_cast<double>(innerHeight);
  const double reserve = polarity == kCrestPolarityBoth ? ih * iw : 0.5 * (ih - 1.0) * (iw - 1.0);
  ReserveSeeds(seeds, SaturatingTruncate<std::int64_t>(reserve), ih * iw);
  return true;
}

// The examined pixels of one pass, row by row: the interior starting at (b, b) less a
// frame of `frame` pixels.
template <class Visit>
void ForEachCrestPixel(std::uint64_t border, std::int64_t innerWidth, std::int64_t innerHeight, std::int64_t frame,
                       Visit&& visit) {
  const auto b = static_cast<std::int64_t>(border);
  for (std::int64_t y = b + frame; y <= b + innerHeight - 1 - frame; ++y)
    for (std::int64_t x = b + frame; x <= b + innerWidth - 1 - frame; ++x) visit(x, y);
}

// The profile image across the crest: the centre strictly above or strictly below
// both side means, along the axis nearer to the crest normal. Samples outside the
// image fail the test.
template <class P>
bool ProfilePasses(const ImagePlane<const P>& profile, std::int64_t x, std::int64_t y, float angle) {
  const auto octant = static_cast<std::int64_t>(std::floor(static_cast<double>(angle) / 32.0));
  const bool vertical = octant == 1 || octant == 2 || octant == 5 || octant == 6;
  const std::int64_t dx = vertical ? 0 : 1;
  const std::int64_t dy = vertical ? 1 : 0;
  if (x - 2 * dx < 0 || y - 2 * dy < 0 || x + 2 * dx >= profile.width || y + 2 * dy >= profile.height) return false;
  const auto at = [&](std::int64_t k) { return profile.At(x + k * dx, y + k * dy); };
  if constexpr (std::is_floating_point_v<P>) {
    const float c = at(0) + at(0);
    const float p = at(-1) + at(-2);
    const float q = at(1) + at(2);
    return (c - p) * (c - q) > 0.0f;
  } else {
    const double c = static_cast<double>(at(0)) + static_cast<double>(at(0));
    const auto p = static_cast<double>(std::int64_t{at(-1)} + std::int64_t{at(-2)});
    const auto q = static_cast<double>(std::int64_t{at(1)} + std::int64_t{at(2)});
    return (c - p) * (c - q) > 0.0;
  }
}

// The optional profile image of the float form, as float or 8-bit pixels.
struct ProfilePlanes {
  ImagePlane<const float> asFloat;
  ImagePlane<const std::uint8_t> asBytes;
  bool given = false;

  bool Passes(std::int64_t x, std::int64_t y, float angle) const {
    return asFloat.data != nullptr ? ProfilePasses(asFloat, x, y, angle) : ProfilePasses(asBytes, x, y, angle);
  }
};

}  // namespace

std::int64_t DetectCrestEdgelsScalar(const FilterKernelSet*, const ImagePlane<std::int16_t>& strength,
                                     const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                     SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                     std::uint64_t borderWidth) {
  std::int64_t iw = 0, ih = 0;
  if (!PrepareCrestRun(strength, angle, edgelMap, seedList, borderWidth, polarity, iw, ih)) return 0;
  const IntegerThresholds t = TruncatedThresholds(low, high);
  KeptEdgels kept(seedList);
  // sign +1: maxima of positive strength; -1: minima of negative strength. Both
  // comparisons are strict, so a tie on either side rejects the pixel.
  const auto pass = [&](std::int64_t sign) {
    ForEachCrestPixel(borderWidth, iw, ih, 1, [&](std::int64_t x, std::int64_t y) {
      const std::int64_t s = strength.At(x, y);
      if (!(sign * s > t.low)) return;
      const NeighbourSums sums = WeightedNeighbourSums(strength, x, y, angle.At(x, y));
      // The rounding term is an eighth of the weight scale.
      const std::int64_t u = ShiftRightArithmetic(std::int64_t{sums.upper} + 2048, 14);
      const std::int64_t l = ShiftRightArithmetic(std::int64_t{sums.lower} + 2048, 14);
      if (!(sign * s > sign * u && sign * s > sign * l)) return;
      kept.Keep(edgelMap.At(x, y), subpixel ? OffsetByte(s, l, u) : std::uint8_t{65}, sign * s > t.high);
    });
  };
  if (RunsPositive(polarity)) pass(1);
  if (RunsNegative(polarity)) pass(-1);
  return kept.Finish();
}

std::int64_t DetectCrestEdgelsFloat(const FilterKernelSet*, const ImagePlane<float>& strength,
                                    const ImagePlane<float>& angle, const ImagePlane<float>& edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                    std::uint64_t borderWidth, const ImagePlane<const float>& profileFloat,
                                    const ImagePlane<const std::uint8_t>& profileBytes) {
  std::int64_t iw = 0, ih = 0;
  if (!PrepareCrestRun(strength, angle, edgelMap, seedList, borderWidth, polarity, iw, ih)) return 0;
  const FloatThresholds t = SingleThresholds(low, high);
  const ProfilePlanes profile{profileFloat, profileBytes, profileFloat.data != nullptr || profileBytes.data != nullptr};
  KeptEdgels kept(seedList);
  const auto examine = [&](std::int64_t x, std::int64_t y, bool positive) {
    const float s = strength.At(x, y);
    if (positive ? !(s > t.low) : !(s < -t.low)) return;  // a NaN strength is never a candidate
    const float a = angle.At(x, y);
    const AheadBehind v = InterpolateAheadBehind(strength, x, y, a);
    bool keep;
    if (positive) {
      keep = profile.given ? (s > v.ahead && s > v.behind) : (s >= v.ahead && s >= v.behind);
    } else if (profile.given && !subpixel) {
      keep = s <= v.ahead && s <= v.behind;
    } else {
      keep = s < v.ahead && s < v.behind;
    }
    if (!keep || (profile.given && !profile.Passes(x, y, a))) return;
    float value = 65.0f;
    if (subpixel) {
      const auto d = static_cast<double>(s - v.behind);
      value = ToSingle(1.0 + 128.0 * d /
                                 (d + static_cast<double>(s) - static_cast<double>(v.ahead) + 1.1920928955078125e-07));
    }
    kept.Keep(edgelMap.At(x, y), value, positive ? s > t.high : s < -t.high);
  };
  if (RunsPositive(polarity))
    ForEachCrestPixel(borderWidth, iw, ih, 1, [&](std::int64_t x, std::int64_t y) { examine(x, y, true); });
  // Without sub-pixel positions the negative pass leaves out a frame of two pixels.
  if (RunsNegative(polarity))
    ForEachCrestPixel(borderWidth, iw, ih, subpixel ? 1 : 2,
                      [&](std::int64_t x, std::int64_t y) { examine(x, y, false); });
  return kept.Finish();
}

std::int64_t DetectCrestEdgelsScalar(const FilterKernelSet* context, ZavId strength, ZavId angle, ZavId edgelMap,
                                     SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                     std::uint64_t borderWidth) {
  return DetectCrestEdgelsScalar(context, PlaneOfBuffer<std::int16_t>(strength), PlaneOfBuffer<std::uint8_t>(angle),
                                 PlaneOfBuffer<std::uint8_t>(edgelMap), seedList, low, high, polarity, subpixel,
                                 borderWidth);
}

std::int64_t DetectCrestEdgelsFloat(const FilterKernelSet* context, ZavId strength, ZavId angle, ZavId edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                    std::uint64_t borderWidth, ZavId profileImage) {
  ImagePlane<const float> asFloat;
  ImagePlane<const std::uint8_t> asBytes;
  if (profileImage != 0) {
    if (ZavBufferInquire(profileImage, ZAV_BUFFER_TYPE, nullptr) == ZAV_32F) {
      const auto p = PlaneOfBuffer<float>(profileImage);
      asFloat = {p.data, p.pitch, p.width, p.height};
    } else {
      const auto p = PlaneOfBuffer<std::uint8_t>(profileImage);
      asBytes = {p.data, p.pitch, p.width, p.height};
    }
  }
  return DetectCrestEdgelsFloat(context, PlaneOfBuffer<float>(strength), PlaneOfBuffer<float>(angle),
                                PlaneOfBuffer<float>(edgelMap), seedList, low, high, polarity, subpixel, borderWidth,
                                asFloat, asBytes);
}
