// Histograms of the gradient magnitude, the crest strength or the X and Y
// derivatives, sampled over an interior that grows with the image size; the
// automatic thresholds are estimated from them.
#pragma once

#include <cstdint>
#include <span>

#include "edgels/edgel_image.h"
#include "platform/core/zav_core.h"

// Bin counts the callers give the histograms.
inline constexpr std::size_t kMagnitudeHistogramBins = 1048;
inline constexpr std::size_t kTailHistogramBins = 101;

// Samples above a cap are not binned: their values are summed and the largest
// is kept, so that a short histogram still tells how strong the strong edges are.
struct HistogramTail {
  double sum = 0.0;
  double maximum = 0.0;
};

// Every builder clears the bins, counts one per sample into bin trunc(value)
// (values past the last bin count into the last bin) and returns the number of
// samples taken, tail samples included. Float samples that are not numbers are
// skipped and not counted. The minimum border widens the size-dependent border;
// an interior that would start outside the image gives no samples.

// Magnitude (plain, or its square root when squareRoot is set) times scale.
std::uint64_t BuildMagnitudeHistogram(const ImagePlane<const std::uint16_t>& magnitude, std::span<double> bins,
                                      double scale, std::uint64_t minimumBorder, bool squareRoot);
std::uint64_t BuildMagnitudeHistogram(const ImagePlane<const float>& magnitude, std::span<double> bins, double scale,
                                      std::uint64_t minimumBorder, bool squareRoot);

// |strength * scale|.
std::uint64_t BuildCrestHistogram(const ImagePlane<const std::int16_t>& strength, std::span<double> bins, double scale,
                                  std::uint64_t minimumBorder);
std::uint64_t BuildCrestHistogram(const ImagePlane<const float>& strength, std::span<double> bins, double scale,
                                  std::uint64_t minimumBorder);

// q = trunc((dX^2 + dY^2) * scale); q > cap goes to the tail with q, else bin
// trunc(sqrt(q)). The interior comes from the X image's size; the Y image must
// be at least as large.
std::uint64_t BuildGradientHistogram(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                                     std::span<double> bins, double scale, double cap, HistogramTail& tail,
                                     std::uint64_t minimumBorder);
std::uint64_t BuildGradientHistogram(const ImagePlane<const float>& dX, const ImagePlane<const float>& dY,
                                     std::span<double> bins, double scale, double cap, HistogramTail& tail,
                                     std::uint64_t minimumBorder);

// q = trunc(magnitude * scale); q > cap goes to the tail with q*q, else bin q.
std::uint64_t BuildCappedMagnitudeHistogram(const ImagePlane<const std::uint16_t>& magnitude, std::span<double> bins,
                                            double scale, double cap, HistogramTail& tail, std::uint64_t minimumBorder);
std::uint64_t BuildCappedMagnitudeHistogram(const ImagePlane<const float>& magnitude, std::span<double> bins,
                                            double scale, double cap, HistogramTail& tail, std::uint64_t minimumBorder);

// The builders on image buffers of the core library, as the threshold step
// calls them. A buffer of another pixel size than the builder's counts as
// missing and gives no samples. The gradient builders read both derivative
// buffers over the size they have in common.
#include "platform/core/zav_core.h"

std::uint64_t BuildMagnitudeHistogramFrom16Bit(ZavId magnitude, std::span<double> histogram, double scale,
                                               std::uint64_t minimumBorder, bool squareRoot);
std::uint64_t BuildMagnitudeHistogramFromFloat(ZavId magnitude, std::span<double> histogram, double scale,
                                               std::uint64_t minimumBorder, bool squareRoot);
std::uint64_t BuildCrestHistogramFrom16Bit(ZavId strength, std::span<double> histogram, double scale,
                                           std::uint64_t minimumBorder);
std::uint64_t BuildCrestHistogramFromFloat(ZavId strength, std::span<double> histogram, double scale,
                                           std::uint64_t minimumBorder);
std::uint64_t BuildGradientHistogramFrom16Bit(ZavId dX, ZavId dY, std::span<double> histogram, double scale, double cap,
                                              double& tailSum, double& tailMaximum, std::uint64_t minimumBorder);
std::uint64_t BuildGradientHistogramFromFloat(ZavId dX, ZavId dY, std::span<double> histogram, double scale, double cap,
                                              double& tailSum, double& tailMaximum, std::uint64_t minimumBorder);
std::uint64_t BuildCappedMagnitudeHistogramFrom16Bit(ZavId magnitude, std::span<double> histogram, double scale,
                                                     double cap, double& tailSum, double& tailMaximum,
                                                     std::uint64_t minimumBorder);
std::uint64_t BuildCappedMagnitudeHistogramFromFloat(ZavId magnitude, std::span<double> histogram, double scale,
                                                     double cap, double& tailSum, double& tailMaximum,
                                                     std::uint64_t minimumBorder);
