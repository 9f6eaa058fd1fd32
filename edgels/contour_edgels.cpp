// Contour edgels from a magnitude and an angle image, scalar 16-bit form (the
// reference), float form and the 128-bit and 256-bit banded forms: the magnitude is
// interpolated one pixel away on both sides along each pixel's own angle.
#include <algorithm>

#include <vector>

#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rows.h"
#include "edgels/edgel_rules.h"
#include "framework/calculation_probe.h"

namespace {

using namespace edgel_rules;

// Common setup: the interior less the border, the map cleared, the seed
// storage reserved. An interior of 2 pixels or fewer leaves the map untouched.
template <class M, class A, class E>
bool PrepareRun(const ImagePlane<M>& magnitude, const ImagePlane<A>& angle, const ImagePlane<E>& map, SeedList& seeds,
                std::uint64_t border, std::int64_t& innerWidth, std::int64_t& innerHeight, bool reserveSeeds = true) {
  if (!ClearedInterior(map, seeds, border, innerWidth, innerHeight, magnitude, angle)) return false;
  const double iw = static_cast<double>(innerWidth);
  const double ih = static_cast<double>(innerHeight);
  if (reserveSeeds) ReserveSeeds(seeds, SaturatingTruncate<std::int64_t>(0.5 * (ih - 1.0) * (iw - 1.0)), ih * iw);
  return true;
}

// The examined pixels, row by row: the interior starting at (b, b) less its
// outermost frame.
template <class Visit>
void ForEachExaminedPixel(std::uint64_t border, std::int64_t innerWidth, std::int64_t innerHeight, Visit&& visit) {
  const auto b = static_cast<std::int64_t>(border);
  for (std::int64_t y = b + 1; y <= b + innerHeight - 2; ++y)
    for (std::int64_t x = b + 1; x <= b + innerWidth - 2; ++x) visit(x, y);
}

struct ContourImages {
  const ImagePlane<std::uint16_t>& magnitude;
  const ImagePlane<std::uint8_t>& angle;
  const ImagePlane<std::uint8_t>& map;
  IntegerThresholds thresholds;
  bool subpixel;
};

// A kept pixel with its rounded neighbour values: the offset and the seed test.
void KeepEdgel(const ContourImages& im, std::int64_t x, std::int64_t y, std::int64_t upper, std::int64_t lower,
               KeptEdgels& kept) {
  const std::int64_t m = im.magnitude.At(x, y);
  kept.Keep(im.map.At(x, y), im.subpixel ? OffsetByte(m, lower, upper) : std::uint8_t{65}, m > im.thresholds.high);
}

// A candidate (magnitude above the low threshold): suppression against the
// interpolated neighbours along its angle, then the offset.
void ExamineCandidate(const ContourImages& im, std::int64_t x, std::int64_t y, KeptEdgels& kept) {
  const std::int64_t m = im.magnitude.At(x, y);
  // The rounding term is a quarter of the weight scale.
  const NeighbourSums sums = WeightedNeighbourSums(im.magnitude, x, y, im.angle.At(x, y));
  const std::int64_t upper = (sums.upper + 4096) >> 14;
  const std::int64_t lower = (sums.lower + 4096) >> 14;
  if (m < lower || m <= upper) return;
  KeepEdgel(im, x, y, upper, lower, kept);
}

}  // namespace

std::int64_t DetectContourEdgelsScalar(const FilterKernelSet*, const ImagePlane<std::uint16_t>& magnitude,
                                       const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                       SeedList& seedList, double low, double high, bool subpixel,
                                       std::uint64_t borderWidth) {
  std::int64_t iw = 0, ih = 0;
  if (!PrepareRun(magnitude, angle, edgelMap, seedList, borderWidth, iw, ih)) return 0;
  const IntegerThresholds t = TruncatedThresholds(low, high);
  KeptEdgels kept(seedList);
  const ContourImages im{magnitude, angle, edgelMap, t, subpixel};
  ForEachExaminedPixel(borderWidth, iw, ih, [&](std::int64_t x, std::int64_t y) {
    if (magnitude.At(x, y) > t.low) ExamineCandidate(im, x, y, kept);
  });
  return kept.Finish();
}

std::int64_t DetectContourEdgelsFloat(const FilterKernelSet*, const ImagePlane<float>& magnitude,
                                      const ImagePlane<float>& angle, const ImagePlane<float>& edgelMap,
                                      SeedList& seedList, double low, double high, bool subpixel,
                                      std::uint64_t borderWidth) {
  std::int64_t iw = 0, ih = 0;
  if (!PrepareRun(magnitude, angle, edgelMap, seedList, borderWidth, iw, ih)) return 0;
  const FloatThresholds t = SingleThresholds(low, high);
  KeptEdgels kept(seedList);
  ForEachExaminedPixel(borderWidth, iw, ih, [&](std::int64_t x, std::int64_t y) {
    const float m = magnitude.At(x, y);
    if (!(m > t.low)) return;  // a NaN magnitude is never a candidate
    const AheadBehind v = InterpolateAheadBehind(magnitude, x, y, angle.At(x, y));
    // Equality is allowed with the value ahead, not with the value behind.
    if (!(m >= v.ahead && m > v.behind)) return;
    float value = 65.0f;
    if (subpixel) {
      const auto d = static_cast<double>(m - v.behind);
      value = ToSingle(1.0 + 128.0 * d /
                                 (static_cast<double>(m) + d - static_cast<double>(v.ahead) + 1.1920928955078125e-07));
    }
    kept.Keep(edgelMap.At(x, y), value, m > t.high);
  });
  return kept.Finish();
}

namespace {

// The vector forms' bands: candidate columns eight or sixteen lanes at a
// time, each candidate examined by the scalar rule (or, in the 256-bit form,
// decided sixteen lanes at a time by the same rule), row by row. Magnitude and
// angle are only read, so the rows two bands share need no care.
class ContourBandWork final : public EdgelBandWork {
 public:
  ContourBandWork(const EdgelRowKernels& rowKernels, const ContourImages& im, std::int64_t border, std::int64_t width,
                  std::int64_t height)
      : rows_(rowKernels), im_(im), border_(border), width_(width), height_(height) {}

  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    const BandRows rows = EdgelBandRows(height_, bands, band, false);
    ReserveBandSeeds(seeds, (rows.end - rows.first) * width_);
    std::vector<std::int32_t> columns(static_cast<std::size_t>(width_));
    KeptEdgels kept(seeds);
    const std::int64_t low = im_.thresholds.low;
    // Rows of a block or more are decided sixteen lanes at a time where the
    // width has that form.
    const bool decided = rows_.contourKeptColumns != nullptr && width_ - 2 >= 16;
    std::vector<std::int32_t> upper(decided ? columns.size() : 0), lower(upper.size());
    for (std::int64_t row = rows.first + 1; row <= rows.end - 2 && low < 65535; ++row) {
      if (calculation_probe::ShouldEnd(row - rows.first - 1)) break;
      const std::int64_t y = border_ + row;
      const auto threshold = static_cast<std::uint16_t>(low + 1);
      const ImagePlane<std::uint16_t>& m = im_.magnitude;
      if (decided) {
        const std::int64_t n =
            rows_.contourKeptColumns(m.Row(y - 1), m.Row(y), m.Row(y + 1), im_.angle.Row(y), border_ + 1,
                                     border_ + width_ - 1, threshold, columns.data(), upper.data(), lower.data());
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
          if (upper[i] < 0)
            ExamineCandidate(im_, columns[i], y, kept);
          else
            KeepEdgel(im_, columns[i], y, upper[i], lower[i], kept);
        }
        continue;
      }
      const std::int64_t n =
          rows_.columnsAtLeast(m.Row(y), border_ + 1, border_ + width_ - 1, threshold, columns.data());
      for (std::int64_t i = 0; i < n; ++i) ExamineCandidate(im_, columns[static_cast<std::size_t>(i)], y, kept);
    }
    return kept.Count();
  }

 private:
  const EdgelRowKernels& rows_;
  const ContourImages& im_;
  std::int64_t border_;
  std::int64_t width_;   // of the interior
  std::int64_t height_;  // of the interior
};

// The banded run of either vector width.
std::int64_t RunContourBands(const EdgelRowKernels& rowKernels, const ImagePlane<std::uint16_t>& magnitude,
                             const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                             SeedList& seedList, double low, double high, bool subpixel, std::uint64_t borderWidth) {
  std::int64_t iw = 0, ih = 0;
  if (!PrepareRun(magnitude, angle, edgelMap, seedList, borderWidth, iw, ih, false)) return 0;
  const ContourImages im{magnitude, angle, edgelMap, TruncatedThresholds(low, high), subpixel};
  const ContourBandWork work(rowKernels, im, static_cast<std::int64_t>(borderWidth), iw, ih);
  // Large images without a border split into bands of at least 16 rows.
  const std::int64_t split = EdgelSplitSize();
  const bool large = iw > split && ih > split && borderWidth == 0;
  return RunEdgelBands(work, large ? ih / 16 : 0, seedList);
}

}  // namespace

std::int64_t DetectContourEdgelsSse2(const FilterKernelSet*, const ImagePlane<std::uint16_t>& magnitude,
                                     const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                     SeedList& seedList, double low, double high, bool subpixel,
                                     std::uint64_t borderWidth) {
  return RunContourBands(kEdgelRows128, magnitude, angle, edgelMap, seedList, low, high, subpixel, borderWidth);
}

std::int64_t DetectContourEdgelsAvx2(const FilterKernelSet*, const ImagePlane<std::uint16_t>& magnitude,
                                     const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                     SeedList& seedList, double low, double high, bool subpixel,
                                     std::uint64_t borderWidth) {
  return RunContourBands(kEdgelRows256, magnitude, angle, edgelMap, seedList, low, high, subpixel, borderWidth);
}
