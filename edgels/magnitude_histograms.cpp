// Magnitude histograms: the border rule, the sampling pattern and the ten
// ways a pixel becomes a bin or a tail sample.
#include "edgels/magnitude_histograms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "edgels/edgel_band_tasks.h"
#include "framework/parallel_team.h"
#include "platform/mp/zav_mp.h"

namespace {

// Sample positions inside an 11 by 11 block; a pass with k samples per block
// uses the first k. The twelfth entry is never used.
constexpr std::array<std::int64_t, 12> kSampleColumn{6, 10, 1, 9, 4, 4, 1, 10, 1, 6, 7, 3};
constexpr std::array<std::int64_t, 12> kSampleRow{5, 9, 2, 1, 8, 0, 10, 4, 6, 2, 8, 3};
constexpr std::int64_t kBlock = 11;

std::int64_t SizeBorder(std::int64_t size) {
  const auto s = static_cast<std::uint64_t>(size);
  if (s < 64) return 2;
  if (s < 256) return 4;
  if (s < 512) return 8;
  if (s < 640) return 10;
  return 20;
}

std::int64_t AxisBorder(std::int64_t size, std::uint64_t minimumBorder) {
  const auto sizeBorder = static_cast<std::uint64_t>(SizeBorder(size));
  const std::uint64_t b = std::max(sizeBorder, minimumBorder);
  // Anything at least the size puts the interior outside the image; one value
  // past the size is enough to say so without overflowing below.
  const auto limit = static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)) + 1;
  return static_cast<std::int64_t>(std::min(b, limit));
}

// Samples per 11 by 11 block, 0 for the full pass. The limits are the
// interiors of 640x480, 512x512, 256x256, 128x128 and 64x64 images less a
// one-pixel frame.
int SamplesPerBlock(std::uint64_t area, std::int64_t w, std::int64_t h) {
  if (w < kBlock || h < kBlock) return 0;
  if (area >= 304964) return 1;
  if (area >= 260100) return 2;
  if (area >= 64516) return 4;
  if (area >= 15876) return 8;
  if (area >= 3844) return 11;
  return 0;
}

// The sampled interior of an image: its origin, size and samples per block
// (0 for the full pass); empty when the border leaves no interior.
struct Interior {
  std::int64_t bx = 0, by = 0, w = 0, h = 0;
  int k = 0;
  bool empty = true;
};

Interior InteriorOf(std::int64_t width, std::int64_t height, std::uint64_t minimumBorder) {
  Interior in;
  in.bx = AxisBorder(width, minimumBorder);
  in.by = AxisBorder(height, minimumBorder);
  if (in.bx >= width || in.by >= height) return in;
  in.empty = false;
  in.w = std::max<std::int64_t>(width - 2 * in.bx, 1);
  in.h = std::max<std::int64_t>(height - 2 * in.by, 1);
  in.k = SamplesPerBlock(static_cast<std::uint64_t>(in.w) * static_cast<std::uint64_t>(in.h), in.w, in.h);
  return in;
}

// About the number of samples of an interior (strips left out).
std::int64_t ApproximateSamples(const Interior& in) {
  if (in.empty) return 0;
  return in.k == 0 ? in.w * in.h : in.k * (in.w / kBlock) * (in.h / kBlock);
}

// Visits the sampled pixels of an image of the given size whose row lies in
// [firstRow, endRow), in the order the whole image takes them; visit(x, y)
// returns whether the pixel was taken as a sample. Returns the sample count.
template <class Visit>
std::uint64_t ForEachSample(std::int64_t width, std::int64_t height, std::uint64_t minimumBorder,
                            std::int64_t firstRow, std::int64_t endRow, Visit&& visit) {
  const Interior in = InteriorOf(width, height, minimumBorder);
  if (in.empty) return 0;
  const std::int64_t bx = in.bx, by = in.by, w = in.w, h = in.h;

  std::uint64_t taken = 0;
  auto take = [&](std::int64_t x, std::int64_t y) {
    if (visit(x, y)) ++taken;
  };

  const int k = in.k;
  if (k == 0) {
    for (std::int64_t y = std::max(by, firstRow); y < std::min(by + h, endRow); ++y)
      for (std::int64_t x = bx; x < bx + w; ++x) take(x, y);
    return taken;
  }

  const std::int64_t nbx = w / kBlock;
  const std::int64_t nby = h / kBlock;
  const std::int64_t rx = w - kBlock * nbx;
  const std::int64_t ry = h - kBlock * nby;
  for (int e = 0; e < k; ++e) {
    const std::int64_t cx = kSampleColumn[static_cast<std::size_t>(e)];
    const std::int64_t cy = kSampleRow[static_cast<std::size_t>(e)];
    // Block rows j whose sample row by + 11 j + cy lies in the row range.
    const std::int64_t origin = by + cy;
    const std::int64_t firstJ = firstRow <= origin ? 0 : (firstRow - origin + kBlock - 1) / kBlock;
    const std::int64_t endJ = endRow <= origin ? 0 : std::min(nby, (endRow - origin + kBlock - 1) / kBlock);
    const std::int64_t bottomRow = origin + kBlock * nby;
    const bool bottomInRows = bottomRow >= firstRow && bottomRow < endRow;
    for (std::int64_t j = firstJ; j < endJ; ++j)
      for (std::int64_t i = 0; i < nbx; ++i) take(bx + kBlock * i + cx, by + kBlock * j + cy);
    // The strip tests compare the border plus the offset with the strip width,
    // which keeps every strip sample inside the interior.
    const bool rightStrip = bx + cx <= rx;
    const bool bottomStrip = by + cy <= ry && bottomInRows;
    if (rightStrip)
      for (std::int64_t j = firstJ; j < endJ; ++j) take(bx + kBlock * nbx + cx, by + kBlock * j + cy);
    if (bottomStrip)
      for (std::int64_t i = 0; i < nbx; ++i) take(bx + kBlock * i + cx, bottomRow);
    if (rightStrip && bottomStrip) take(bx + kBlock * nbx + cx, bottomRow);
  }
  return taken;
}

// Row bands of a histogram over an image of the given size, under the same
// rule as edgel detection's (one band per split size of rows, at least two
// rows a band, when the image is larger than the split size both ways), and
// only when there are at least a quarter as many samples as a split-size square
// has pixels: inside a calculation the team is already awake, and a thousand
// samples take about as long as handing the team a run.
std::int64_t HistogramBandCount(std::int64_t width, std::int64_t height, std::uint64_t minimumBorder) {
  const std::int64_t split = EdgelSplitSize();
  const std::int64_t parts = std::min(height / split, height / 2);
  if (width <= split || height <= split || parts < 2) return 0;
  const std::int64_t samples = ApproximateSamples(InteriorOf(width, height, minimumBorder));
  return split <= 1024 && samples >= split * split / 4 ? parts : 0;
}

// The partial histograms of the bands, summed in band order into `bins`. A
// band's bins and sample count are whole numbers below 2^53, so their sums are
// those of the image taken whole in one pass. Answers false, with `bins` left
// as they are, when the image is not split or no team can be had; the caller
// then takes the image whole. runBand(firstRow, endRow, bandBins, tail) fills
// the cleared bins and the tail (of type Tail) of one band and answers its
// sample count.
template <class Tail, class RunBand>
bool BandedHistogram(std::int64_t width, std::int64_t height, std::uint64_t minimumBorder, std::span<double> bins,
                     std::uint64_t& samples, std::vector<Tail>* tails, RunBand&& runBand) {
  const std::int64_t parts = HistogramBandCount(width, height, minimumBorder);
  if (parts < 2) return false;
  ParallelTeam team;
  ClearParallelTeam(&team);
  ParallelTeamScope scope(&team);
  const std::int64_t started = StartParallelTeam(&team, std::min(parts, team.workerCount) - 1, kTeamStartOption);
  if (started < 1) return false;
  const std::int64_t bands = std::min(parts, kBandsPerThread * (started + 1));
  const std::size_t n = bins.size();
  std::vector<double> bandBins(n * static_cast<std::size_t>(bands), 0.0);
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(bands), 0);
  if (tails != nullptr) tails->assign(static_cast<std::size_t>(bands), Tail{});
  RunClaimedItems(team, bands, [&](std::int64_t band) {
    const PartItemRange rows = SplitItemsForPart(height, bands, band);
    const auto b = static_cast<std::size_t>(band);
    Tail unused;
    counts[b] = runBand(rows.first, rows.end, std::span<double>(bandBins.data() + b * n, n),
                        tails != nullptr ? (*tails)[b] : unused);
  });
  ZavMpTeamEnd(team.teamHandle);
  team.startedParts = 0;
  samples = 0;
  for (std::size_t b = 0; b < static_cast<std::size_t>(bands); ++b) {
    samples += counts[b];
    const double* partial = bandBins.data() + b * n;
    for (std::size_t i = 0; i < n; ++i) bins[i] += partial[i];
  }
  return true;
}

// Bin of a value: trunc(v), values past the last bin into the last bin and
// values below 0 into bin 0.
std::size_t BinOf(double v, std::size_t n) {
  const double last = static_cast<double>(n - 1);
  if (v >= last) return n - 1;
  if (!(v > 0.0)) return 0;
  return static_cast<std::size_t>(v);
}

void ClearBins(std::span<double> bins) { std::fill(bins.begin(), bins.end(), 0.0); }

// A histogram whose samples are binned by value; valueOf(x, y) gives the
// value of a pixel, NaN for a sample that has none.
template <class ValueOf>
std::uint64_t BinnedHistogram(std::int64_t width, std::int64_t height, std::span<double> bins,
                              std::uint64_t minimumBorder, ValueOf&& valueOf) {
  ClearBins(bins);
  if (bins.empty()) return 0;
  auto rowsInto = [&](std::int64_t firstRow, std::int64_t endRow, std::span<double> into) {
    double* const counts = into.data();
    const std::size_t n = into.size();
    return ForEachSample(width, height, minimumBorder, firstRow, endRow, [&, counts, n](std::int64_t x, std::int64_t y) {
      const double v = valueOf(x, y);
      if (std::isnan(v)) return false;
      counts[BinOf(v, n)] += 1.0;
      return true;
    });
  };
  std::uint64_t samples = 0;
  if (BandedHistogram<HistogramTail>(width, height, minimumBorder, bins, samples, nullptr,
                      [&](std::int64_t first, std::int64_t end, std::span<double> into, HistogramTail&) {
                        return rowsInto(first, end, into);
                      }))
    return samples;
  return rowsInto(0, height, bins);
}

// A band's tail with whether every value in it was a whole number of at least
// 0. Such values, while their sum stays below 2^53, add up exactly in any
// order, so the band sums then give the whole image's sum.
using BandTail = HistogramBandTail;
constexpr double kExactWholeNumbers = 9007199254740992.0;

// The tails of the bands in band order as the whole image's tail; false when the
// order of the additions might show in the sum (the whole image in one pass gives
// it then).
bool CombineBandTails(std::span<const BandTail> tails, HistogramTail& tail) {
  HistogramTail whole;
  bool exact = true;
  for (const BandTail& t : tails) {
    exact = exact && t.wholeValues;
    whole.sum += t.tail.sum;
    if (t.tail.maximum > whole.maximum) whole.maximum = t.tail.maximum;
  }
  if (!exact || !(whole.sum < kExactWholeNumbers)) return false;
  tail = whole;
  return true;
}

// The samples of rows [firstRow, endRow) of a tailed histogram into `into` and `t`:
// qOf(x, y) gives the capped quantity q (NaN for no sample); q > cap goes to the
// tail with tailValue(q), else to bin binValue(q). Answers the sample count.
template <class QOf, class BinValue, class TailValue>
std::uint64_t TailedRows(std::int64_t width, std::int64_t height, double cap, std::uint64_t minimumBorder,
                         std::int64_t firstRow, std::int64_t endRow, std::span<double> into, BandTail& t, QOf&& qOf,
                         BinValue&& binValue, TailValue&& tailValue) {
  double* const counts = into.data();
  const std::size_t n = into.size();
  return ForEachSample(width, height, minimumBorder, firstRow, endRow, [&, counts, n](std::int64_t x, std::int64_t y) {
    const double q = qOf(x, y);
    if (std::isnan(q)) return false;
    if (q > cap) {
      const double v = tailValue(q);
      t.tail.sum += v;
      if (v > t.tail.maximum) t.tail.maximum = v;
      t.wholeValues = t.wholeValues && v >= 0.0 && v == std::trunc(v);
    } else {
      counts[BinOf(binValue(q), n)] += 1.0;
    }
    return true;
  });
}

// A histogram with a tail, as TailedRows takes its samples.
template <class QOf, class BinValue, class TailValue>
std::uint64_t TailedHistogram(std::int64_t width, std::int64_t height, std::span<double> bins, double cap,
                              HistogramTail& tail, std::uint64_t minimumBorder, QOf&& qOf, BinValue&& binValue,
                              TailValue&& tailValue) {
  ClearBins(bins);
  tail = HistogramTail{};
  if (bins.empty()) return 0;
  auto rowsInto = [&](std::int64_t firstRow, std::int64_t endRow, std::span<double> into, BandTail& t) {
    return TailedRows(width, height, cap, minimumBorder, firstRow, endRow, into, t, qOf, binValue, tailValue);
  };
  std::uint64_t samples = 0;
  std::vector<BandTail> tails;
  if (BandedHistogram(width, height, minimumBorder, bins, samples, &tails, rowsInto)) {
    if (CombineBandTails(tails, tail)) return samples;
    ClearBins(bins);
  }
  BandTail whole;
  const std::uint64_t taken = rowsInto(0, height, bins, whole);
  tail = whole.tail;
  return taken;
}

template <class T>
std::uint64_t MagnitudeHistogram(const ImagePlane<const T>& m, std::span<double> bins, double scale,
                                 std::uint64_t minimumBorder, bool squareRoot) {
  if (squareRoot) {
    return BinnedHistogram(m.width, m.height, bins, minimumBorder, [&](std::int64_t x, std::int64_t y) {
      return std::sqrt(static_cast<double>(m.At(x, y))) * scale;
    });
  }
  return BinnedHistogram(m.width, m.height, bins, minimumBorder,
                         [&](std::int64_t x, std::int64_t y) { return static_cast<double>(m.At(x, y)) * scale; });
}

template <class T>
std::uint64_t CrestHistogram(const ImagePlane<const T>& s, std::span<double> bins, double scale,
                             std::uint64_t minimumBorder) {
  return BinnedHistogram(s.width, s.height, bins, minimumBorder, [&](std::int64_t x, std::int64_t y) {
    return std::abs(static_cast<double>(s.At(x, y)) * scale);
  });
}

// Function objects rather than functions: the sampling loop then calls them
// directly and keeps the image pointers in registers.
constexpr auto SquareRoot = [](double q) { return std::sqrt(q); };
constexpr auto Identity = [](double q) { return q; };
constexpr auto Square = [](double q) { return q * q; };

template <class T>
std::uint64_t CappedMagnitudeHistogram(const ImagePlane<const T>& m, std::span<double> bins, double scale, double cap,
                                       HistogramTail& tail, std::uint64_t minimumBorder) {
  return TailedHistogram(
      m.width, m.height, bins, cap, tail, minimumBorder,
      [&](std::int64_t x, std::int64_t y) { return std::trunc(static_cast<double>(m.At(x, y)) * scale); }, Identity,
      Square);
}

}  // namespace

std::uint64_t BuildMagnitudeHistogram(const ImagePlane<const std::uint16_t>& magnitude, std::span<double> bins,
                                      double scale, std::uint64_t minimumBorder, bool squareRoot) {
  return MagnitudeHistogram(magnitude, bins, scale, minimumBorder, squareRoot);
}

std::uint64_t BuildMagnitudeHistogram(const ImagePlane<const float>& magnitude, std::span<double> bins, double scale,
                                      std::uint64_t minimumBorder, bool squareRoot) {
  return MagnitudeHistogram(magnitude, bins, scale, minimumBorder, squareRoot);
}

std::uint64_t BuildCrestHistogram(const ImagePlane<const std::int16_t>& strength, std::span<double> bins, double scale,
                                  std::uint64_t minimumBorder) {
  return CrestHistogram(strength, bins, scale, minimumBorder);
}

std::uint64_t BuildCrestHistogram(const ImagePlane<const float>& strength, std::span<double> bins, double scale,
                                  std::uint64_t minimumBorder) {
  return CrestHistogram(strength, bins, scale, minimumBorder);
}

namespace {

// q of a pixel of the 16-bit gradient histogram.
auto GradientQuantity(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                      double scale) {
  return [&dX, &dY, scale](std::int64_t x, std::int64_t y) {
    const std::int64_t gx = dX.At(x, y);
    const std::int64_t gy = dY.At(x, y);
    return std::trunc(static_cast<double>(gx * gx + gy * gy) * scale);
  };
}

// The open request of the calculation on this thread, if any.
thread_local GradientHistogramRequest* openRequest = nullptr;

bool SamePlane(const ImagePlane<const std::int16_t>& a, const ImagePlane<const std::int16_t>& b) {
  return a.data == b.data && a.pitch == b.pitch && a.width == b.width && a.height == b.height;
}

}  // namespace

GradientHistogramBands::GradientHistogramBands(const ImagePlane<const std::int16_t>& dX,
                                               const ImagePlane<const std::int16_t>& dY, std::size_t binCount,
                                               double scale, double cap, std::uint64_t minimumBorder,
                                               std::int64_t bands)
    : dX_(dX),
      dY_(dY),
      binCount_(binCount),
      scale_(scale),
      cap_(cap),
      minimumBorder_(minimumBorder),
      bins_(binCount * static_cast<std::size_t>(std::max<std::int64_t>(bands, 1)), 0.0),
      samples_(static_cast<std::size_t>(std::max<std::int64_t>(bands, 1)), 0),
      tails_(static_cast<std::size_t>(std::max<std::int64_t>(bands, 1))) {}

GradientHistogramBands::~GradientHistogramBands() = default;

void GradientHistogramBands::AddRows(std::int64_t band, std::int64_t firstRow, std::int64_t endRow) {
  const auto b = static_cast<std::size_t>(band);
  BandTail& t = tails_[b];
  samples_[b] += TailedRows(dX_.width, dX_.height, cap_, minimumBorder_, firstRow, endRow,
                            std::span<double>(bins_.data() + b * binCount_, binCount_), t,
                            GradientQuantity(dX_, dY_, scale_), SquareRoot, Identity);
}

std::uint64_t GradientHistogramBands::Finish(std::span<double> bins, HistogramTail& tail) const {
  if (bins.size() != binCount_ || !CombineBandTails(tails_, tail))
    return BuildGradientHistogram(dX_, dY_, bins, scale_, cap_, tail, minimumBorder_);
  ClearBins(bins);
  std::uint64_t samples = 0;
  for (std::size_t b = 0; b < samples_.size(); ++b) {
    samples += samples_[b];
    const double* partial = bins_.data() + b * binCount_;
    for (std::size_t i = 0; i < binCount_; ++i) bins[i] += partial[i];
  }
  return samples;
}

GradientHistogramScope::GradientHistogramScope(bool wanted, std::size_t binCount, double scale, double cap)
    : previous_(openRequest) {
  if (wanted) {
    request_.bins.assign(binCount, 0.0);
    request_.scale = scale;
    request_.cap = cap;
  }
  openRequest = wanted ? &request_ : nullptr;
}

GradientHistogramScope::~GradientHistogramScope() { openRequest = previous_; }

GradientHistogramRequest* OpenGradientHistogramRequest() {
  return openRequest != nullptr && !openRequest->made ? openRequest : nullptr;
}

bool TakePreparedGradientHistogram(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                                   double scale, double cap, std::uint64_t minimumBorder, std::span<double> bins,
                                   HistogramTail& tail, std::uint64_t& samples) {
  GradientHistogramRequest* request = openRequest;
  if (request == nullptr || !request->made) return false;
  request->made = false;  // taken once
  if (!SamePlane(request->dX, dX) || !SamePlane(request->dY, dY) ||
      std::memcmp(&request->scale, &scale, sizeof scale) != 0 || std::memcmp(&request->cap, &cap, sizeof cap) != 0 ||
      request->minimumBorder != minimumBorder || request->bins.size() != bins.size())
    return false;
  std::copy(request->bins.begin(), request->bins.end(), bins.begin());
  tail = request->tail;
  samples = request->samples;
  return true;
}

std::uint64_t BuildGradientHistogram(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                                     std::span<double> bins, double scale, double cap, HistogramTail& tail,
                                     std::uint64_t minimumBorder) {
  return TailedHistogram(dX.width, dX.height, bins, cap, tail, minimumBorder, GradientQuantity(dX, dY, scale),
                         SquareRoot, Identity);
}

std::uint64_t BuildGradientHistogram(const ImagePlane<const float>& dX, const ImagePlane<const float>& dY,
                                     std::span<double> bins, double scale, double cap, HistogramTail& tail,
                                     std::uint64_t minimumBorder) {
  return TailedHistogram(
      dX.width, dX.height, bins, cap, tail, minimumBorder,
      [&](std::int64_t x, std::int64_t y) {
        const float gx = dX.At(x, y);
        const float gy = dY.At(x, y);
        const float s = gx * gx + gy * gy;
        return std::trunc(static_cast<double>(s) * scale);
      },
      SquareRoot, Identity);
}

std::uint64_t BuildCappedMagnitudeHistogram(const ImagePlane<const std::uint16_t>& magnitude, std::span<double> bins,
                                            double scale, double cap, HistogramTail& tail,
                                            std::uint64_t minimumBorder) {
  return CappedMagnitudeHistogram(magnitude, bins, scale, cap, tail, minimumBorder);
}

std::uint64_t BuildCappedMagnitudeHistogram(const ImagePlane<const float>& magnitude, std::span<double> bins,
                                            double scale, double cap, HistogramTail& tail,
                                            std::uint64_t minimumBorder) {
  return CappedMagnitudeHistogram(magnitude, bins, scale, cap, tail, minimumBorder);
}
