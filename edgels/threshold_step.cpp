// The threshold step: which histogram each calculation estimates from, and
// the conversion that undoes the histogram's scale.
#include "edgels/threshold_step.h"

#include <cmath>
#include <span>

#include "edgels/magnitude_histograms.h"
#include "framework/growable_array.h"

namespace {

// The histograms skip one pixel more than the border the derivative step left.
std::uint64_t MinimumBorder(std::uint64_t borderWidth) {
  // Adding 1 to the largest value would wrap to 0 and cancel the minimum border, so that value is
  // passed on as it is.
  return borderWidth == UINT64_MAX ? borderWidth : borderWidth + 1;
}

// Modes other than 2 take the 16-bit builders; a buffer whose pixel size does not fit the chosen
// builder gives no samples.
bool IsFloat(std::int32_t imageMode) { return imageMode == 2; }

// The temporary histogram of one estimate; the builders clear its bins.
class Histogram {
 public:
  explicit Histogram(std::int64_t bins) : bins_(bins) {}
  // The span points into bins_, so it must not outlive this object; the estimators keep the
  // histogram in a local until they are done.
  std::span<double> Bins() { return {bins_.Data(), static_cast<std::size_t>(bins_.Count())}; }

 private:
  GrowableArray<double> bins_;
};

// Three-band contour source: the 1048-bin magnitude histogram.
void EstimateFromMagnitudeImage(EdgelThresholdState& engine, const ContourThresholdInputs& in) {
  Histogram histogram(kMagnitudeHistogramBins);
  const std::span<double> bins = histogram.Bins();
  const bool squareNorm = in.magnitudeType == 1;
  // Both scales keep 16-bit magnitudes inside the 1048 bins: 65535 lands in bin 1023 either way,
  // as trunc(4 * sqrt(65535)) or trunc(65535 / 64). Larger float values collect in the last bin.
  const double scale = squareNorm ? 4.0 : 0.015625;
  const std::uint64_t border = MinimumBorder(in.borderWidth);
  const auto build = IsFloat(in.imageMode) ? BuildMagnitudeHistogramFromFloat : BuildMagnitudeHistogramFrom16Bit;
  const std::uint64_t samples = build(in.magnitudeImage, bins, scale, border, squareNorm);
  EstimateContourThresholds(engine, bins, samples);
  // The unit has to match the scale chosen above, or the thresholds come out in the wrong measure.
  ConvertEstimatedThresholds(engine,
                             squareNorm ? ThresholdUnits::kSquareNormMagnitude : ThresholdUnits::kNormMagnitude);
}

// Single-band square-norm source: the 101-bin histogram of the derivatives.
void EstimateFromDerivatives(EdgelThresholdState& engine, const ContourThresholdInputs& in) {
  Histogram histogram(kTailHistogramBins);
  const std::span<double> bins = histogram.Bins();
  double tailSum = 0.0, tailMaximum = 0.0;
  const std::uint64_t border = MinimumBorder(in.borderWidth);
  const auto build = IsFloat(in.imageMode) ? BuildGradientHistogramFromFloat : BuildGradientHistogramFrom16Bit;
  const std::uint64_t samples = build(in.derivativeXImage, in.derivativeYImage, bins, kDerivativeHistogramScale,
                                      kDerivativeHistogramCap, tailSum, tailMaximum, border);
  // The tail goes along with the bins because samples above the cap appear only there. No
  // conversion follows: the thresholds stay in the units they are derived in.
  DeriveThresholdPairs(engine, bins, tailSum, tailMaximum, samples);
}

}  // namespace

// Mirrors the path through SettleContourThresholds to the 16-bit builder in
// EstimateFromDerivatives; a change to the branches there has to be repeated here.
bool EstimatesFromDerivatives(const EdgelThresholdState& engine, const ContourThresholdInputs& inputs) {
  return inputs.singleBandSource && inputs.magnitudeType == 1 && !IsFloat(inputs.imageMode) &&
         engine.thresholdModeCode != kThresholdUserDefined && engine.thresholdModeCode != kThresholdDisable;
}

// Whoever prepares the gradient histogram ahead needs this very border, since a prepared histogram
// is taken only when its parameters match.
std::uint64_t DerivativeHistogramBorder(std::uint64_t borderWidth) { return MinimumBorder(borderWidth); }

// Works in place on both thresholds, so it must run once per estimate, and before the hysteresis.
void ConvertEstimatedThresholds(EdgelThresholdState& engine, ThresholdUnits units) {
  double& low = engine.lowThreshold;
  double& high = engine.highThreshold;
  switch (units) {
    case ThresholdUnits::kSquareNormMagnitude:
      // Undoes bin = 4 * sqrt(magnitude): magnitude 100 falls into bin 40, and 40 * 40 / 16 gives
      // 100 again.
      low = low * low * 0.0625;
      high = high * high * 0.0625;
      break;
    case ThresholdUnits::kNormMagnitude:
      low = low * 64.0;
      high = high * 64.0;
      break;
    case ThresholdUnits::kCappedMagnitude:
      // The root brings a squared quantity back to a linear one, and 32 undoes the builder's scale
      // of 1/32: 4 becomes 32 * sqrt(256) = 512.
      low = 32.0 * std::sqrt(64.0 * low);
      high = 32.0 * std::sqrt(64.0 * high);
      break;
    case ThresholdUnits::kSquaredDerivative: break;
  }
}

bool EstimateThresholdsFromCappedHistogram(EdgelThresholdState& engine, ZavId magnitudeImage, std::int32_t imageMode,
                                           std::uint64_t borderWidth) {
  // Fixed thresholds bypass the conversion as well as the histogram, but still go through the
  // hysteresis.
  if (!TakeFixedThresholds(engine)) {
    Histogram histogram(kTailHistogramBins);
    const std::span<double> bins = histogram.Bins();
    double tailSum = 0.0, tailMaximum = 0.0;
    const auto build =
        IsFloat(imageMode) ? BuildCappedMagnitudeHistogramFromFloat : BuildCappedMagnitudeHistogramFrom16Bit;
    // With cap 100 the 101 bins hold each q from 0 to 100 separately: magnitude 3231 gives q =
    // 100, the last bin, while 3232 gives 101 and adds 101 * 101 to the tail.
    const std::uint64_t samples =
        build(magnitudeImage, bins, 0.03125, 100.0, tailSum, tailMaximum, MinimumBorder(borderWidth));
    DeriveThresholdPairs(engine, bins, tailSum, tailMaximum, samples);
    ConvertEstimatedThresholds(engine, ThresholdUnits::kCappedMagnitude);
  }
  ApplyHysteresis(engine);
  return true;
}

bool SettleContourThresholds(EdgelThresholdState& engine, const ContourThresholdInputs& inputs) {
  if (!inputs.singleBandSource) {
    if (!TakeFixedThresholds(engine)) EstimateFromMagnitudeImage(engine, inputs);
  } else if (inputs.magnitudeType == 0) {
    // Returns at once because the callee applies the hysteresis itself; going on to the call below
    // would apply it twice.
    return EstimateThresholdsFromCappedHistogram(engine, inputs.magnitudeImage, inputs.imageMode, inputs.borderWidth);
  } else if (inputs.magnitudeType == 1) {
    if (!TakeFixedThresholds(engine)) EstimateFromDerivatives(engine, inputs);
  } else {
    return true;  // no threshold step for other magnitude types, hysteresis included
  }
  ApplyHysteresis(engine);
  return true;
}

bool SettleCrestThresholds(EdgelThresholdState& engine, ZavId strengthImage, std::int32_t imageMode,
                           std::uint64_t borderWidth) {
  if (!TakeFixedThresholds(engine)) {
    Histogram histogram(kMagnitudeHistogramBins);
    const std::span<double> bins = histogram.Bins();
    const auto build = IsFloat(imageMode) ? BuildCrestHistogramFromFloat : BuildCrestHistogramFrom16Bit;
    const std::uint64_t samples = build(strengthImage, bins, 0.015625, MinimumBorder(borderWidth));
    EstimateCrestThresholds(engine, bins, samples);
    // The crest scale is 1/64 too, so the norm conversion, times 64, fits here.
    ConvertEstimatedThresholds(engine, ThresholdUnits::kNormMagnitude);
  }
  ApplyHysteresis(engine);
  return true;
}
