// Octant path, scalar form: the cheapest edgel family. The direction is
// quantised to eight octants and each pixel compared with its two nearest
// 8-neighbours along the octant.
#include <algorithm>

#include "edgels/edgel_detection.h"
#include "edgels/edgel_rules.h"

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

// Visits the candidates in raster order from (1, 1): the examined pixels at
// or above the low threshold that pass the ring pretest. Returns their count.
template <class Visit>
std::int64_t ForEachCandidate(const OctantImages& im, OctantThresholds t, Visit&& visit) {
  std::int64_t candidates = 0;
  for (std::int64_t y = 1; y < im.height - 1; ++y) {
    for (std::int64_t x = 1; x < im.width - 1; ++x) {
      if (im.magnitude.At(x, y) < t.low || !PassesRingPretest(im.magnitude, x, y)) continue;
      ++candidates;
      visit(x, y, im.magnitude.At(x, y));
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

enum class OctantSource { kDerivatives, kAngleImage };

// Direction test and offset: kept when M >= M(-) and M > M(+), the offset
// fitted on the square roots of the three magnitudes.
std::int64_t SuppressNonMaximaKernel(const OctantImages& im, OctantThresholds t, SeedList& seeds, OctantSource source) {
  return ForEachCandidate(im, t, [&](std::int64_t x, std::int64_t y, std::uint16_t m) {
    const int octant = source == OctantSource::kDerivatives ? WriteOctantAngle(im, x, y) : im.angle.At(x, y) >> 5;
    const std::int64_t sx = OctantStepTables.dx[static_cast<std::size_t>(octant)];
    const std::int64_t sy = OctantStepTables.dy[static_cast<std::size_t>(octant)];
    const std::uint16_t upper = im.magnitude.At(x + sx, y + sy);
    const std::uint16_t lower = im.magnitude.At(x - sx, y - sy);
    std::uint8_t& out = im.map.At(x, y);
    if (m < lower || m <= upper) {
      out = 0;
      return;
    }
    out = OffsetByte(SqrtTableAt(m), SqrtTableAt(lower), SqrtTableAt(upper));
    if (m >= t.high) AppendSeed(seeds, &out);
  });
}

// Without sub-pixel accuracy every candidate is an edgel at the centre.
std::int64_t MarkCandidatesKernel(const OctantImages& im, OctantThresholds t, SeedList& seeds, bool writeOctant) {
  return ForEachCandidate(im, t, [&](std::int64_t x, std::int64_t y, std::uint16_t m) {
    if (writeOctant) WriteOctantAngle(im, x, y);
    std::uint8_t& out = im.map.At(x, y);
    out = 65;
    if (m >= t.high) AppendSeed(seeds, &out);
  });
}

// The four kernels of the table: by magnitude type and accuracy.
std::int64_t SuppressNonMaximaOctant(const OctantImages& im, OctantThresholds t, SeedList& seeds) {
  return SuppressNonMaximaKernel(im, t, seeds, OctantSource::kDerivatives);
}
std::int64_t SuppressNonMaxima(const OctantImages& im, OctantThresholds t, SeedList& seeds) {
  return SuppressNonMaximaKernel(im, t, seeds, OctantSource::kAngleImage);
}
std::int64_t MarkOctantCandidates(const OctantImages& im, OctantThresholds t, SeedList& seeds) {
  return MarkCandidatesKernel(im, t, seeds, true);
}
std::int64_t MarkCandidates(const OctantImages& im, OctantThresholds t, SeedList& seeds) {
  return MarkCandidatesKernel(im, t, seeds, false);
}

template <class... Sizes>
std::int64_t Smallest(std::int64_t first, Sizes... rest) {
  return std::min({first, rest...});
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
  const std::int64_t w = Smallest(dX.width, dY.width, magnitude.width, angle.width, edgelMap.width);
  const std::int64_t h = Smallest(dX.height, dY.height, magnitude.height, angle.height, edgelMap.height);
  if (w <= 2 || h <= 2) {
    edgel_rules::ReleaseSeeds(seedList);
    return 0;
  }

  FillPlane<std::uint8_t>(edgelMap, 0);
  if (clearAngle) FillPlane<std::uint8_t>(angle, 0);
  if (clearMagnitude) FillPlane<std::uint16_t>(magnitude, 0);
  // Every pixel could be a seed: the kernels then never grow the list.
  edgel_rules::ReserveSeeds(seedList, w * h, static_cast<double>(w * h));

  const OctantThresholds t = ClampThresholds(low, high);
  const OctantImages im{dX, dY, magnitude, angle, edgelMap, w, h};
  const bool squareNorm = magnitudeType == 1;
  if (squareNorm) ComputeSquaredMagnitude(context, dX, dY, magnitude, angle, edgelMap);
  if (squareNorm) {
    if (subpixel != 0) return SuppressNonMaximaOctant(im, t, seedList);
    if (angleAccuracy != 0) return MarkOctantCandidates(im, t, seedList);
    return MarkCandidates(im, t, seedList);
  }
  if (subpixel != 0) return SuppressNonMaxima(im, t, seedList);
  return MarkCandidates(im, t, seedList);
}
