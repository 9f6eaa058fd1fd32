// Magnitude histograms: the border rule, the sampling pattern and the ten
// ways a pixel becomes a bin or a tail sample.
#include "edgels/magnitude_histograms.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// Visits the sampled pixels of an image of the given size; visit(x, y)
// returns whether the pixel was taken as a sample. Returns the sample count.
template <class Visit>
std::uint64_t ForEachSample(std::int64_t width, std::int64_t height, std::uint64_t minimumBorder, Visit&& visit) {
  const std::int64_t bx = AxisBorder(width, minimumBorder);
  const std::int64_t by = AxisBorder(height, minimumBorder);
  if (bx >= width || by >= height) return 0;
  const std::int64_t w = std::max<std::int64_t>(width - 2 * bx, 1);
  const std::int64_t h = std::max<std::int64_t>(height - 2 * by, 1);
  const auto area = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);

  std::uint64_t taken = 0;
  auto take = [&](std::int64_t x, std::int64_t y) {
    if (visit(x, y)) ++taken;
  };

  const int k = SamplesPerBlock(area, w, h);
  if (k == 0) {
    for (std::int64_t y = by; y < by + h; ++y)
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
    for (std::int64_t j = 0; j < nby; ++j)
      for (std::int64_t i = 0; i < nbx; ++i) take(bx + kBlock * i + cx, by + kBlock * j + cy);
    // The strip tests compare the border plus the offset with the strip width,
    // which keeps every strip sample inside the interior.
    const bool rightStrip = bx + cx <= rx;
    const bool bottomStrip = by + cy <= ry;
    if (rightStrip)
      for (std::int64_t j = 0; j < nby; ++j) take(bx + kBlock * nbx + cx, by + kBlock * j + cy);
    if (bottomStrip)
      for (std::int64_t i = 0; i < nbx; ++i) take(bx + kBlock * i + cx, by + kBlock * nby + cy);
    if (rightStrip && bottomStrip) take(bx + kBlock * nbx + cx, by + kBlock * nby + cy);
  }
  return taken;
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
  return ForEachSample(width, height, minimumBorder, [&](std::int64_t x, std::int64_t y) {
    const double v = valueOf(x, y);
    if (std::isnan(v)) return false;
    bins[BinOf(v, bins.size())] += 1.0;
    return true;
  });
}

// A histogram with a tail: qOf(x, y) gives the capped quantity q (NaN for no
// sample); q > cap goes to the tail with tailValue(q), else to bin binValue(q).
template <class QOf, class BinValue, class TailValue>
std::uint64_t TailedHistogram(std::int64_t width, std::int64_t height, std::span<double> bins, double cap,
                              HistogramTail& tail, std::uint64_t minimumBorder, QOf&& qOf, BinValue&& binValue,
                              TailValue&& tailValue) {
  ClearBins(bins);
  tail = HistogramTail{};
  if (bins.empty()) return 0;
  return ForEachSample(width, height, minimumBorder, [&](std::int64_t x, std::int64_t y) {
    const double q = qOf(x, y);
    if (std::isnan(q)) return false;
    if (q > cap) {
      const double t = tailValue(q);
      tail.sum += t;
      if (t > tail.maximum) tail.maximum = t;
    } else {
      bins[BinOf(binValue(q), bins.size())] += 1.0;
    }
    return true;
  });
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

double SquareRoot(double q) { return std::sqrt(q); }
double Identity(double q) { return q; }
double Square(double q) { return q * q; }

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

std::uint64_t BuildGradientHistogram(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                                     std::span<double> bins, double scale, double cap, HistogramTail& tail,
                                     std::uint64_t minimumBorder) {
  return TailedHistogram(
      dX.width, dX.height, bins, cap, tail, minimumBorder,
      [&](std::int64_t x, std::int64_t y) {
        const std::int64_t gx = dX.At(x, y);
        const std::int64_t gy = dY.At(x, y);
        return std::trunc(static_cast<double>(gx * gx + gy * gy) * scale);
      },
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
