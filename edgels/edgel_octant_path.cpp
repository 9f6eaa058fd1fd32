// Octant path, scalar form and the 128-bit and 256-bit banded forms: the
// cheapest edgel family. The direction is quantised to eight octants and each pixel compared
// with its two nearest 8-neighbours along the octant.
#include <algorithm>
#include <vector>

#include "edgels/edgel_band_tasks.h"
#include "edgels/edgel_detection.h"
#include "edgels/edgel_rows.h"
#include "edgels/edgel_rules.h"
#include "framework/calculation_probe.h"

namespace {

using edgel_rules::AppendSeed;
using edgel_rules::OctantOfGradient;
using edgel_rules::OffsetByte;

struct OctantImages {
  ImagePlane<std::int16_t> dX;
  ImagePlane<std::int16_t> dY;
  ImagePlane<std::uint16_t> magnitude;
  ImagePlane<std::uint8_t> angle;
  ImagePlane<std::uint8_t> map;
  std::int64_t width;
  std::int64_t height;
};

struct OctantThresholds {
  std::int32_t low;   // 1..32767
  std::int32_t high;  // -32768..32767
};

// The low threshold in 1..32767 (NaN gives 1); the high one clamped to the
// signed 16-bit range (NaN gives 32767), both truncated.
OctantThresholds ClampThresholds(double low, double high) {
  const double l = std::min(edgel_rules::RaisedLow(low), 32767.0);
  const double h = high != high ? 32767.0 : std::clamp(high, -32768.0, 32767.0);
  return {static_cast<std::int32_t>(l), static_cast<std::int32_t>(h)};
}

// Ring pretest: M is at least three consecutive ring neighbours and the one
// opposite the middle one, for at least one of the eight middles.
bool PassesRingPretest(const ImagePlane<std::uint16_t>& m, std::int64_t x, std::int64_t y) {
  const std::uint16_t c = m.At(x, y);
  const std::uint16_t* above = m.Row(y - 1);
  const std::uint16_t* row = m.Row(y);
  const std::uint16_t* below = m.Row(y + 1);
  // Clockwise from NW, in the bit order of the ring code.
  const std::uint16_t ring[8] = {above[x - 1], above[x], above[x + 1], row[x + 1],
                                 below[x + 1], below[x], below[x - 1], row[x - 1]};
  std::uint8_t code = 0;
  for (int i = 0; i < 8; ++i)
    if (c >= ring[i]) code = static_cast<std::uint8_t>(code | (1 << i));
  return std::any_of(RingTestMasks.begin(), RingTestMasks.end(),
                     [code](std::uint8_t mask) { return (code & mask) == mask; });
}

// Visits the candidates of the examined rows [firstRow, endRow) in raster
// order: the pixels at or above the low threshold that pass the ring
// pretest. Returns their count.
template <class Visit>
std::int64_t ForEachCandidate(const OctantImages& im, OctantThresholds t, std::int64_t firstRow, std::int64_t endRow,
                              Visit&& visit) {
  std::int64_t candidates = 0;
  for (std::int64_t y = firstRow; y < endRow; ++y) {
    for (std::int64_t x = 1; x < im.width - 1; ++x) {
      if (im.magnitude.At(x, y) < t.low || !PassesRingPretest(im.magnitude, x, y)) continue;
      ++candidates;
      visit(x, y);
    }
  }
  return candidates;
}

// The octant of a candidate from its derivatives, written as its angle byte.
int WriteOctantAngle(const OctantImages& im, std::int64_t x, std::int64_t y) {
  const int octant = OctantOfGradient(im.dX.At(x, y), im.dY.At(x, y));
  im.angle.At(x, y) = static_cast<std::uint8_t>(32 * octant);
  return octant;
}

// The four kernels, by magnitude type and accuracy: with the square norm the
// octant comes from the derivatives, with the norm from the angle image.
enum class OctantKernel { kSuppressNonMaximaOctant, kSuppressNonMaxima, kMarkOctantCandidates, kMarkCandidates };

OctantKernel ChooseKernel(std::int32_t subpixel, std::int32_t angleAccuracy, bool squareNorm) {
  if (squareNorm) {
    if (subpixel != 0) return OctantKernel::kSuppressNonMaximaOctant;
    if (angleAccuracy != 0) return OctantKernel::kMarkOctantCandidates;
    return OctantKernel::kMarkCandidates;
  }
  return subpixel != 0 ? OctantKernel::kSuppressNonMaxima : OctantKernel::kMarkCandidates;
}

// One candidate. Suppression: kept when M >= M(-) and M > M(+), the offset
// fitted on the square roots of the three magnitudes. Without sub-pixel
// accuracy every candidate is an edgel at the centre.
void ExamineCandidate(const OctantImages& im, OctantThresholds t, OctantKernel kernel, std::int64_t x, std::int64_t y,
                      SeedList& seeds) {
  const std::uint16_t m = im.magnitude.At(x, y);
  std::uint8_t& out = im.map.At(x, y);
  if (kernel == OctantKernel::kMarkCandidates || kernel == OctantKernel::kMarkOctantCandidates) {
    if (kernel == OctantKernel::kMarkOctantCandidates) WriteOctantAngle(im, x, y);
    out = 65;
    if (m >= t.high) AppendSeed(seeds, &out);
    return;
  }
  const int octant =
      kernel == OctantKernel::kSuppressNonMaximaOctant ? WriteOctantAngle(im, x, y) : im.angle.At(x, y) >> 5;
  const std::int64_t sx = OctantStepTables.dx[static_cast<std::size_t>(octant)];
  const std::int64_t sy = OctantStepTables.dy[static_cast<std::size_t>(octant)];
  const std::uint16_t upper = im.magnitude.At(x + sx, y + sy);
  const std::uint16_t lower = im.magnitude.At(x - sx, y - sy);
  if (m < lower || m <= upper) {
    out = 0;
    return;
  }
  out = OffsetByte(SqrtTableAt(m), SqrtTableAt(lower), SqrtTableAt(upper));
  if (m >= t.high) AppendSeed(seeds, &out);
}

template <class... Sizes>
std::int64_t Smallest(std::int64_t first, Sizes... rest) {
  return std::min({first, rest...});
}

// Common prologue: the size the five images have in common; 2 pixels or fewer
// release the seed storage and touch no image, otherwise the map (and by the
// flags the angle and magnitude images) is cleared.
bool PrepareRun(const ImagePlane<std::int16_t>& dX, const ImagePlane<std::int16_t>& dY,
                const ImagePlane<std::uint16_t>& magnitude, const ImagePlane<std::uint8_t>& angle,
                const ImagePlane<std::uint8_t>& edgelMap, SeedList& seedList, bool clearMagnitude, bool clearAngle,
                std::int64_t& w, std::int64_t& h) {
  w = Smallest(dX.width, dY.width, magnitude.width, angle.width, edgelMap.width);
  h = Smallest(dX.height, dY.height, magnitude.height, angle.height, edgelMap.height);
  if (w <= 2 || h <= 2) {
    edgel_rules::ReleaseSeeds(seedList);
    return false;
  }
  FillPlane<std::uint8_t>(edgelMap, 0);
  if (clearAngle) FillPlane<std::uint8_t>(angle, 0);
  if (clearMagnitude) FillPlane<std::uint16_t>(magnitude, 0);
  return true;
}

}  // namespace

void ComputeSquaredMagnitude(const FilterKernelSet*, const ImagePlane<std::int16_t>& dX,
                             const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                             const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap) {
  const std::int64_t w = Smallest(dX.width, dY.width, magnitude.width, angle.width, edgelMap.width);
  const std::int64_t h = Smallest(dX.height, dY.height, magnitude.height, angle.height, edgelMap.height);
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) magnitude.At(x, y) = edgel_rules::SquaredMagnitude(dX.At(x, y), dY.At(x, y));
}

std::int64_t DetectEdgelsOctantScalar(const FilterKernelSet* context, const ImagePlane<std::int16_t>& dX,
                                      const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                                      const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                      SeedList& seedList, double low, double high, std::int32_t subpixel,
                                      std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                                      bool clearAngle) {
  std::int64_t w = 0, h = 0;
  if (!PrepareRun(dX, dY, magnitude, angle, edgelMap, seedList, clearMagnitude, clearAngle, w, h)) return 0;
  // Every pixel could be a seed: the kernels then never grow the list.
  edgel_rules::ReserveSeeds(seedList, w * h, static_cast<double>(w * h));

  const OctantThresholds t = ClampThresholds(low, high);
  const OctantImages im{dX, dY, magnitude, angle, edgelMap, w, h};
  const bool squareNorm = magnitudeType == 1;
  if (squareNorm) ComputeSquaredMagnitude(context, dX, dY, magnitude, angle, edgelMap);
  const OctantKernel kernel = ChooseKernel(subpixel, angleAccuracy, squareNorm);
  return ForEachCandidate(im, t, 1, h - 1,
                          [&](std::int64_t x, std::int64_t y) { ExamineCandidate(im, t, kernel, x, y, seedList); });
}

namespace {

// The vector forms' bands: rows in pairs (the split keeps even band heights),
// the squared magnitude of a row computed just before the row above it is
// examined, candidates found eight or sixteen lanes at a time and each
// examined by the scalar rule, row by row.
class OctantBandWork final : public EdgelBandWork {
 public:
  OctantBandWork(const EdgelRowKernels& rowKernels, const OctantImages& im, OctantThresholds t, OctantKernel kernel,
                 bool squareNorm)
      : rows_(rowKernels), im_(im), t_(t), kernel_(kernel), squareNorm_(squareNorm) {}

  std::int64_t ExamineBand(std::int64_t band, std::int64_t bands, SeedList& seeds) const override {
    const BandRows rows = EdgelBandRows(im_.height, bands, band, true);
    ReserveBandSeeds(seeds, (rows.end - rows.first) * im_.width);
    // Rows shared with a neighbouring band were computed before the split.
    const auto magnitudeRow = [&](std::int64_t y) {
      if (squareNorm_ && !IsSharedBandRow(rows, band, bands, y)) MagnitudeRow(y);
    };
    magnitudeRow(rows.first);
    magnitudeRow(rows.first + 1);
    std::vector<std::int32_t> columns(static_cast<std::size_t>(im_.width));
    std::int64_t candidates = 0;
    const auto low = static_cast<std::uint16_t>(t_.low);
    for (std::int64_t y = rows.first + 1; y <= rows.end - 2; ++y) {
      if (calculation_probe::ShouldEnd(y - rows.first - 1)) break;
      magnitudeRow(y + 1);
      const ImagePlane<std::uint16_t>& m = im_.magnitude;
      const std::int64_t n =
          rows_.octantCandidateColumns(m.Row(y - 1), m.Row(y), m.Row(y + 1), 1, im_.width - 1, low, columns.data());
      candidates += n;
      for (std::int64_t i = 0; i < n; ++i)
        ExamineCandidate(im_, t_, kernel_, columns[static_cast<std::size_t>(i)], y, seeds);
    }
    return candidates;
  }

  void PrepareSharedRows(std::int64_t band, std::int64_t bands) const override {
    if (band == 0) return;
    const BandRows rows = EdgelBandRows(im_.height, bands, band, true);
    MagnitudeRow(rows.first);
    MagnitudeRow(rows.first + 1);
  }
  bool HasSharedRows() const override { return squareNorm_; }

 private:
  void MagnitudeRow(std::int64_t y) const {
    rows_.squaredMagnitudeRow(im_.dX.Row(y), im_.dY.Row(y), im_.magnitude.Row(y), im_.width);
  }

  const EdgelRowKernels& rows_;
  const OctantImages& im_;
  OctantThresholds t_;
  OctantKernel kernel_;
  bool squareNorm_;
};

// The banded run of either vector width; parts(w, h) answers how many bands
// to ask a worker team for, 0 keeping the image whole on the calling thread.
template <class Parts>
std::int64_t RunOctantBands(const EdgelRowKernels& rowKernels, const ImagePlane<std::int16_t>& dX,
                            const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                            const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                            SeedList& seedList, double low, double high, std::int32_t subpixel,
                            std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                            bool clearAngle, Parts&& parts) {
  std::int64_t w = 0, h = 0;
  if (!PrepareRun(dX, dY, magnitude, angle, edgelMap, seedList, clearMagnitude, clearAngle, w, h)) return 0;
  const OctantImages im{dX, dY, magnitude, angle, edgelMap, w, h};
  const bool squareNorm = magnitudeType == 1;
  const OctantBandWork work(rowKernels, im, ClampThresholds(low, high),
                            ChooseKernel(subpixel, angleAccuracy, squareNorm), squareNorm);
  return RunEdgelBands(work, parts(w, h), seedList);
}

}  // namespace

std::int64_t DetectEdgelsOctantSse2(const FilterKernelSet*, const ImagePlane<std::int16_t>& dX,
                                    const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                                    const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t subpixel,
                                    std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                                    bool clearAngle) {
  // Large images split into bands of at least 16 rows.
  const std::int64_t split = EdgelSplitSize();
  return RunOctantBands(kEdgelRows128, dX, dY, magnitude, angle, edgelMap, seedList, low, high, subpixel, angleAccuracy,
                        magnitudeType, clearMagnitude, clearAngle,
                        [split](std::int64_t w, std::int64_t h) { return w > split && h > split ? h / 16 : 0; });
}

std::int64_t DetectEdgelsOctantAvx2(const FilterKernelSet*, const ImagePlane<std::int16_t>& dX,
                                    const ImagePlane<std::int16_t>& dY, const ImagePlane<std::uint16_t>& magnitude,
                                    const ImagePlane<std::uint8_t>& angle, const ImagePlane<std::uint8_t>& edgelMap,
                                    SeedList& seedList, double low, double high, std::int32_t subpixel,
                                    std::int32_t angleAccuracy, std::int32_t magnitudeType, bool clearMagnitude,
                                    bool clearAngle) {
  // Every image is offered bands of 16 rows, whatever the split size: the
  // engine only sends images of at least 32 rows here.
  return RunOctantBands(kEdgelRows256, dX, dY, magnitude, angle, edgelMap, seedList, low, high, subpixel, angleAccuracy,
                        magnitudeType, clearMagnitude, clearAngle, [](std::int64_t, std::int64_t h) { return h / 16; });
}
