// Histograms of the gradient magnitude, the crest strength or the X and Y
// derivatives, sampled over an interior that grows with the image size; the
// automatic thresholds are estimated from them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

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

// --- The gradient histogram made band by band while the derivatives are made ---

// A band's tail and whether every value in it was a whole number of at least 0: such
// values, while their sum stays below 2^53, add up exactly in any order.
struct HistogramBandTail {
  HistogramTail tail;
  bool wholeValues = true;
};

// The 16-bit gradient histogram of two planes, its rows added band by band (from any
// thread, each band by one thread at a time, any rows of the band in any order), and
// Finish equal to BuildGradientHistogram of the whole planes, bit for bit: bins and
// sample counts are whole numbers below 2^53, and a tail whose sum the order of the
// additions could change is taken again from the whole planes in one pass.
class GradientHistogramBands {
 public:
  GradientHistogramBands(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                         std::size_t binCount, double scale, double cap, std::uint64_t minimumBorder,
                         std::int64_t bands);
  ~GradientHistogramBands();
  GradientHistogramBands(const GradientHistogramBands&) = delete;
  GradientHistogramBands& operator=(const GradientHistogramBands&) = delete;

  void AddRows(std::int64_t band, std::int64_t firstRow, std::int64_t endRow);
  // Clears `bins` (binCount of them) and fills them; answers the sample count.
  std::uint64_t Finish(std::span<double> bins, HistogramTail& tail) const;

 private:
  ImagePlane<const std::int16_t> dX_, dY_;
  std::size_t binCount_;
  double scale_, cap_;
  std::uint64_t minimumBorder_;
  std::vector<double> bins_;
  std::vector<std::uint64_t> samples_;
  std::vector<HistogramBandTail> tails_;
};

// A calculation whose threshold step will build the gradient histogram of its 16-bit
// derivatives may have it made by the step that makes them: the scope opens a request on
// this thread for its lifetime (none when not wanted, or nested: the inner scope's), the
// maker sets the minimum border and fills it, and the threshold step takes it when it was
// made of the very planes and parameters it would build it from. Filled or not, the
// results are the same.
struct GradientHistogramRequest {
  bool made = false;
  ImagePlane<const std::int16_t> dX, dY;
  double scale = 0.0, cap = 0.0;
  std::uint64_t minimumBorder = 0;
  std::vector<double> bins;
  HistogramTail tail;
  std::uint64_t samples = 0;
};
class GradientHistogramScope {
 public:
  // The request's bins, scale and cap: the threshold step's.
  GradientHistogramScope(bool wanted, std::size_t binCount, double scale, double cap);
  ~GradientHistogramScope();
  GradientHistogramScope(const GradientHistogramScope&) = delete;
  GradientHistogramScope& operator=(const GradientHistogramScope&) = delete;

 private:
  GradientHistogramRequest request_;
  GradientHistogramRequest* previous_;
};
// The request open on this thread and not yet filled, or null.
GradientHistogramRequest* OpenGradientHistogramRequest();
// The filled request's histogram when it was made of these planes with these parameters;
// a request is taken once. False, with nothing written, otherwise.
bool TakePreparedGradientHistogram(const ImagePlane<const std::int16_t>& dX, const ImagePlane<const std::int16_t>& dY,
                                   double scale, double cap, std::uint64_t minimumBorder, std::span<double> bins,
                                   HistogramTail& tail, std::uint64_t& samples);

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
