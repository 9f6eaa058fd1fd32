// Crest edgels from a crest strength and a crest angle image, scalar 16-bit form
// (the reference) and float form: a positive pass keeps the maxima of positive
// strength across the crest, a negative pass the minima of negative strength; the
// polarity code says which passes run (0 positive, 1 negative, 2 both, positive
// first, so that all positive seeds come before all negative ones).
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <vector>

#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_buffers.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rows.h"
#include "edgels/edgel_rules.h"
#include "framework/calculation_probe.h"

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

namespace {

// The 128-bit form's pixel rule: thresholds clamped to 16 bits, comparisons that allow
// equality, U rounded to nearest and L with 1/32 added and rounded down from halved
// pair sums, the offset fitted on s + 1 (s - 1 in the negative pass), and the negative
// seed test including -high.
struct CrestVectorRule {
  const ImagePlane<std::int16_t>& strength;
  const ImagePlane<std::uint8_t>& angle;
  const ImagePlane<std::uint8_t>& map;
  std::int64_t low;
  std::int64_t high;
  bool subpixel;

  // Pair sums: the pair in the pixel's own row (centre and E or W) and the pair in
  // the row above or below.
  struct Pairs {
    std::int32_t own;
    std::int32_t other;
  };
  static std::int64_t Upper(Pairs p) { return ((p.own >> 1) + (p.other >> 1) + 4096) >> 13; }
  static std::int64_t Lower(Pairs p) { return ((p.own >> 1) + (p.other >> 1) + 256) >> 13; }

  // Answers whether the pixel was kept; appends its seed.
  bool Examine(std::int64_t x, std::int64_t y, bool positive, SeedList& seeds) const {
    const std::int64_t s = strength.At(x, y);
    if (positive ? s < low : s > -low) return false;
    const std::uint8_t a = angle.At(x, y);
    const std::int32_t t0 = BilinearStepWeights[0][a];
    const std::int32_t t1 = BilinearStepWeights[1][a];
    const std::int32_t t2 = BilinearStepWeights[2][a];
    const std::int32_t t3 = BilinearStepWeights[3][a];
    const std::int16_t* above = strength.Row(y - 1);
    const std::int16_t* row = strength.Row(y);
    const std::int16_t* below = strength.Row(y + 1);
    const std::int32_t centre = t2 * row[x];
    const int folded = a >= 128 ? a - 128 : a;
    Pairs up{}, down{};
    if (folded < 64) {  // U from E, NE, N; L from W, SW, S
      up = {t3 * row[x + 1] + centre, t1 * above[x + 1] + t0 * above[x]};
      down = {t3 * row[x - 1] + centre, t1 * below[x - 1] + t0 * below[x]};
    } else {  // U from N, NW, W; L from S, SE, E
      up = {t0 * row[x - 1] + centre, t3 * above[x] + t1 * above[x - 1]};
      down = {t0 * row[x + 1] + centre, t3 * below[x] + t1 * below[x + 1]};
    }
    const std::int64_t u = Upper(up);
    const std::int64_t l = Lower(down);
    if (positive ? (s < u || s < l) : (s > u || s > l)) return false;
    std::uint8_t byte = 65;
    if (subpixel) {
      const std::int64_t sp = positive ? s + 1 : s - 1;
      byte = OffsetByte(sp, l, u);
    }
    map.At(x, y) = byte;
    if (positive ? s > high : s <= -high) AppendSeed(seeds, &map.At(x, y));
    return true;
  }
};

// The bands of the 128-bit form. Every band visits, per pass, its main part (the
// examined columns from r4 on, in blocks of four from the right end leftward, each
// block left to right, row by row) and then its remainder part (the first r4 columns
// of each row); it records where each pass and part of its seeds begins, so that the
// merge can put the seeds of all bands in the order one band over all rows gives.
class CrestBandWork final : public EdgelBandWork {
 public:
  // Seed segments of a band: positive main and remainder, negative main and remainder.
  static constexpr int kSegments = 4;

  CrestBandWork(const CrestVectorRule& rule, std::int32_t polarity, std::int64_t border, std::int64_t width,
                std::int64_t height, std::int64_t bands)
      : rule_(rule),
        polarity_(polarity),
        border_(border),
        width_(width),
        height_(height),
        segments_(static_cast<std::size_t>(std::max<std::int64_t>(bands, 1))) {}

  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    const BandRows rows = EdgelBandRows(height_, bands, band, false);
    ReserveBandSeeds(seeds, (rows.end - rows.first) * width_);
    Segments& entry = segments_[static_cast<std::size_t>(band)];
    entry.bands = bands;
    std::array<std::int64_t, kSegments>& ends = entry.ends;
    std::int64_t kept = 0;
    const std::int64_t columns = width_ - 2;  // examined columns, from x = border + 1
    const std::int64_t r4 = columns % 4;
    const std::int64_t x0 = border_ + 1;
    const auto low = static_cast<std::int16_t>(rule_.low);
    for (int pass = 0; pass < 2; ++pass) {
      const bool positive = pass == 0;
      const bool runs = positive ? RunsPositive(polarity_) : RunsNegative(polarity_);
      for (std::int64_t row = rows.first + 1; runs && row <= rows.end - 2; ++row) {
        if (calculation_probe::ShouldEnd(row - rows.first - 1)) break;
        const std::int64_t y = border_ + row;
        const std::int16_t* line = rule_.strength.Row(y);
        for (std::int64_t c = columns - 4; c >= r4; c -= 4) {
          if (!CrestBlockPassesSse41(line + x0 + c, low, positive)) continue;
          for (std::int64_t k = 0; k < 4; ++k) kept += rule_.Examine(x0 + c + k, y, positive, seeds) ? 1 : 0;
        }
      }
      ends[static_cast<std::size_t>(2 * pass)] = seeds.Count();
      for (std::int64_t row = rows.first + 1; runs && r4 > 0 && row <= rows.end - 2; ++row) {
        const std::int64_t y = border_ + row;
        // The pretest looks at the row's first four examined columns.
        if (!CrestBlockPassesSse41(rule_.strength.Row(y) + x0, low, positive)) continue;
        for (std::int64_t c = 0; c < r4; ++c) kept += rule_.Examine(x0 + c, y, positive, seeds) ? 1 : 0;
      }
      ends[static_cast<std::size_t>(2 * pass + 1)] = seeds.Count();
    }
    return kept;
  }

  // The merged seeds (band after band) put in segment order: every band's positive
  // main part, every band's positive remainder, then the same of the negative pass.
  void OrderMergedSeeds(SeedList& seeds) const {
    const std::int64_t bands = segments_[0].bands;
    if (bands <= 1) return;
    std::vector<void*> merged(seeds.begin(), seeds.end());
    std::vector<std::int64_t> starts(static_cast<std::size_t>(bands), 0);
    for (std::int64_t b = 1; b < bands; ++b)
      starts[static_cast<std::size_t>(b)] =
          starts[static_cast<std::size_t>(b - 1)] + segments_[static_cast<std::size_t>(b - 1)].ends[kSegments - 1];
    std::int64_t next = 0;
    for (int segment = 0; segment < kSegments; ++segment) {
      for (std::int64_t b = 0; b < bands; ++b) {
        const auto& ends = segments_[static_cast<std::size_t>(b)].ends;
        const std::int64_t from = segment == 0 ? 0 : ends[static_cast<std::size_t>(segment - 1)];
        const std::int64_t to = ends[static_cast<std::size_t>(segment)];
        for (std::int64_t i = from; i < to; ++i)
          seeds[next++] = merged[static_cast<std::size_t>(starts[static_cast<std::size_t>(b)] + i)];
      }
    }
  }

 private:
  const CrestVectorRule& rule_;
  std::int32_t polarity_;
  std::int64_t border_;
  std::int64_t width_;   // of the interior
  std::int64_t height_;  // of the interior
  // Where each segment of a band's seeds ends, and the band count of the run; each band
  // writes only its own entry.
  struct Segments {
    std::array<std::int64_t, kSegments> ends{};
    std::int64_t bands = 1;
  };
  mutable std::vector<Segments> segments_;
};

}  // namespace

std::int64_t DetectCrestEdgelsSse2(const FilterKernelSet*, const ImagePlane<std::int16_t>& strength,
                                   const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                   SeedList& seedList, double low, double high, std::int32_t polarity, bool subpixel,
                                   std::uint64_t borderWidth) {
  std::int64_t iw = 0, ih = 0;
  if (!ClearedInterior(edgelMap, seedList, borderWidth, iw, ih, strength, angle)) return 0;
  const auto clamp16 = [](double v) { return SaturatingTruncate<std::int64_t>(std::clamp(v, -32768.0, 32767.0)); };
  const CrestVectorRule rule{
      strength, angle, edgelMap, clamp16(RaisedLow(low)), std::isnan(high) ? -32768 : clamp16(high), subpixel};
  const std::int64_t split = EdgelSplitSize();
  const std::int64_t parts = iw > split && ih > split && borderWidth == 0 ? ih / 16 : 0;
  // The band count is known only once the team has started: room for every part.
  const CrestBandWork work(rule, polarity, static_cast<std::int64_t>(borderWidth), iw, ih,
                           std::max<std::int64_t>(parts, 1));
  const std::int64_t kept = RunEdgelBands(work, parts, seedList);
  work.OrderMergedSeeds(seedList);
  return kept;
}

std::int64_t DetectCrestEdgels(int vectorLevel, const FilterKernelSet* context, ZavId strength, ZavId angle,
                               ZavId edgelMap, SeedList& seedList, double low, double high, std::int32_t polarity,
                               bool subpixel, std::uint64_t borderWidth) {
  const auto s = PlaneOfBuffer<std::int16_t>(strength);
  const auto a = PlaneOfBuffer<std::uint8_t>(angle);
  const auto map = PlaneOfBuffer<std::uint8_t>(edgelMap);
  // There is no 256-bit crest form: any vector level runs the 128-bit one.
  const std::int64_t w = std::min({s.width, a.width, map.width});
  const std::int64_t h = std::min({s.height, a.height, map.height});
  const bool vector = SelectEdgelForm(std::min(vectorLevel, 1), LessBorder(w, borderWidth),
                                      LessBorder(h, borderWidth)) != EdgelForm::kScalar;
  const auto run = vector ? DetectCrestEdgelsSse2 : DetectCrestEdgelsScalar;
  return run(context, s, a, map, seedList, low, high, polarity, subpixel, borderWidth);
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
