// Magnitude histogram builders on core-library buffers.
#include <algorithm>
#include <type_traits>

#include "edgels/edgel_buffers.h"
#include "edgels/magnitude_histograms.h"

namespace {

// Lets callers build magnitude, crest and gradient histograms from buffer ids: the buffers become
// read-only plane views, and the pixel type picks the builder overload. Each entry point returns
// the number of samples taken, which for larger images is far below the pixel count, so normalize
// by that result. Variants with a cap also hand back the sum and maximum of the samples above it.
// Only the 16-bit gradient path depends on earlier work, a histogram already prepared on the same
// thread.
template <class T>
ImagePlane<const T> ReadPlane(ZavId buffer) {
  const ImagePlane<T> p = PlaneOfBuffer<T>(buffer);
  return {p.data, p.pitch, p.width, p.height};
}

// The X plane cut to the size both derivative buffers have.
template <class T>
std::uint64_t GradientHistogram(ZavId dX, ZavId dY, std::span<double> histogram, double scale, double cap,
                                double& tailSum, double& tailMaximum, std::uint64_t minimumBorder) {
  ImagePlane<const T> x = ReadPlane<T>(dX);
  const ImagePlane<const T> y = ReadPlane<T>(dY);
  // Cutting X alone is enough, since the builders take their loop bounds and borders from dX:
  // widths of 640 and 600 give 600 columns.
  x.width = std::min(x.width, y.width);
  x.height = std::min(x.height, y.height);
  HistogramTail tail;
  std::uint64_t n = 0;
  if constexpr (std::is_same_v<T, std::int16_t>) {
    // A prepared histogram is used only if planes, scale, cap, border and bin count all match. The
    // attempt uses it up even on a mismatch, and the histogram is then built from the pixels.
    if (!TakePreparedGradientHistogram(x, y, scale, cap, minimumBorder, histogram, tail, n))
      n = BuildGradientHistogram(x, y, histogram, scale, cap, tail, minimumBorder);
  } else {
    n = BuildGradientHistogram(x, y, histogram, scale, cap, tail, minimumBorder);
  }
  tailSum = tail.sum;
  tailMaximum = tail.maximum;
  return n;
}

// Compares q = trunc(m * scale) with the cap but adds q * q to the tail: m = 300, scale 0.5 and
// cap 100 give q = 150 and a tail value of 22500. The outputs are overwritten, not accumulated.
template <class T>
std::uint64_t CappedHistogram(ZavId magnitude, std::span<double> histogram, double scale, double cap, double& tailSum,
                              double& tailMaximum, std::uint64_t minimumBorder) {
  HistogramTail tail;
  const std::uint64_t n =
      BuildCappedMagnitudeHistogram(ReadPlane<T>(magnitude), histogram, scale, cap, tail, minimumBorder);
  tailSum = tail.sum;
  tailMaximum = tail.maximum;
  return n;
}

}  // namespace

// The scale applies after the root: a pixel of 2500 with scale 2 goes to bin 100 with squareRoot
// and to bin 5000 without, or to the last bin if there are fewer.
std::uint64_t BuildMagnitudeHistogramFrom16Bit(ZavId magnitude, std::span<double> histogram, double scale,
                                               std::uint64_t minimumBorder, bool squareRoot) {
  return BuildMagnitudeHistogram(ReadPlane<std::uint16_t>(magnitude), histogram, scale, minimumBorder, squareRoot);
}

// With squareRoot a negative pixel becomes NaN and is not counted; without it, and with a positive
// scale, it lands in bin 0.
std::uint64_t BuildMagnitudeHistogramFromFloat(ZavId magnitude, std::span<double> histogram, double scale,
                                               std::uint64_t minimumBorder, bool squareRoot) {
  return BuildMagnitudeHistogram(ReadPlane<float>(magnitude), histogram, scale, minimumBorder, squareRoot);
}

// Strength is signed and binned by absolute value: -40 with scale 0.5 goes to bin 20.
std::uint64_t BuildCrestHistogramFrom16Bit(ZavId strength, std::span<double> histogram, double scale,
                                           std::uint64_t minimumBorder) {
  return BuildCrestHistogram(ReadPlane<std::int16_t>(strength), histogram, scale, minimumBorder);
}

std::uint64_t BuildCrestHistogramFromFloat(ZavId strength, std::span<double> histogram, double scale,
                                           std::uint64_t minimumBorder) {
  return BuildCrestHistogram(ReadPlane<float>(strength), histogram, scale, minimumBorder);
}

// Here scale and cap apply to the squared magnitude, and the bin is its root: (30, 40) with scale
// 1 gives q = 2500, so bin 50 under a cap of 10000, but a tail value of 2500 under a cap of 2000.
std::uint64_t BuildGradientHistogramFrom16Bit(ZavId dX, ZavId dY, std::span<double> histogram, double scale, double cap,
                                              double& tailSum, double& tailMaximum, std::uint64_t minimumBorder) {
  return GradientHistogram<std::int16_t>(dX, dY, histogram, scale, cap, tailSum, tailMaximum, minimumBorder);
}

// The squares are summed in float, so very large derivatives can reach infinity and make the tail
// sum infinite.
std::uint64_t BuildGradientHistogramFromFloat(ZavId dX, ZavId dY, std::span<double> histogram, double scale, double cap,
                                              double& tailSum, double& tailMaximum, std::uint64_t minimumBorder) {
  return GradientHistogram<float>(dX, dY, histogram, scale, cap, tailSum, tailMaximum, minimumBorder);
}

std::uint64_t BuildCappedMagnitudeHistogramFrom16Bit(ZavId magnitude, std::span<double> histogram, double scale,
                                                     double cap, double& tailSum, double& tailMaximum,
                                                     std::uint64_t minimumBorder) {
  return CappedHistogram<std::uint16_t>(magnitude, histogram, scale, cap, tailSum, tailMaximum, minimumBorder);
}

// Truncation comes before the strict cap test: with scale 1 and cap 100, a pixel of 100.9 is still
// binned.
std::uint64_t BuildCappedMagnitudeHistogramFromFloat(ZavId magnitude, std::span<double> histogram, double scale,
                                                     double cap, double& tailSum, double& tailMaximum,
                                                     std::uint64_t minimumBorder) {
  return CappedHistogram<float>(magnitude, histogram, scale, cap, tailSum, tailMaximum, minimumBorder);
}
