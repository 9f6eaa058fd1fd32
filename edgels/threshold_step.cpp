// The threshold step: which histogram each calculation estimates from, and
// the conversion that undoes the histogram's scale.
#include "edgels/threshold_step.h"

#include <cmath>
#include <vector>

#include "edgels/magnitude_histograms.h"

namespace {

// The histograms skip one pixel more than the border the derivative step left.
std::uint64_t MinimumBorder(std::uint64_t borderWidth) {
  return borderWidth == UINT64_MAX ? borderWidth : borderWidth + 1;
}

bool IsFloat(std::int32_t imageMode) { return imageMode == 2; }

// Three-band contour source: the 1048-bin magnitude histogram.
void EstimateFromMagnitudeImage(EdgelThresholdState& engine, const ContourThresholdInputs& in) {
  std::vector<double> histogram(kMagnitudeHistogramBins);
  const bool squareNorm = in.magnitudeType == 1;
  const double scale = squareNorm ? 4.0 : 0.015625;
  const std::uint64_t border = MinimumBorder(in.borderWidth);
  const std::uint64_t samples =
      IsFloat(in.imageMode) ? BuildMagnitudeHistogramFromFloat(in.magnitudeImage, histogram, scale, border, squareNorm)
                            : BuildMagnitudeHistogramFrom16Bit(in.magnitudeImage, histogram, scale, border, squareNorm);
  EstimateContourThresholds(engine, histogram, samples);
  ConvertEstimatedThresholds(engine, squareNorm ? ThresholdUnits::kSquareNormMagnitude : ThresholdUnits::kNormMagnitude);
}

// Single-band square-norm source: the 101-bin histogram of the derivatives.
void EstimateFromDerivatives(EdgelThresholdState& engine, const ContourThresholdInputs& in) {
  std::vector<double> histogram(kTailHistogramBins);
  double tailSum = 0.0, tailMaximum = 0.0;
  const std::uint64_t border = MinimumBorder(in.borderWidth);
  const std::uint64_t samples =
      IsFloat(in.imageMode)
          ? BuildGradientHistogramFromFloat(in.derivativeXImage, in.derivativeYImage, histogram, 1.0, 9999.0, tailSum,
                                            tailMaximum, border)
          : BuildGradientHistogramFrom16Bit(in.derivativeXImage, in.derivativeYImage, histogram, 1.0, 9999.0, tailSum,
                                            tailMaximum, border);
  DeriveThresholdPairs(engine, histogram, tailSum, tailMaximum, samples);
}

}  // namespace

void ConvertEstimatedThresholds(EdgelThresholdState& engine, ThresholdUnits units) {
  double& low = engine.lowThreshold;
  double& high = engine.highThreshold;
  switch (units) {
    case ThresholdUnits::kSquareNormMagnitude:
      low = low * low * 0.0625;
      high = high * high * 0.0625;
      break;
    case ThresholdUnits::kNormMagnitude:
      low = low * 64.0;
      high = high * 64.0;
      break;
    case ThresholdUnits::kCappedMagnitude:
      low = 32.0 * std::sqrt(64.0 * low);
      high = 32.0 * std::sqrt(64.0 * high);
      break;
    case ThresholdUnits::kSquaredDerivative:
      break;
  }
}

bool EstimateThresholdsFromCappedHistogram(EdgelThresholdState& engine, ZavId magnitudeImage, std::int32_t imageMode,
                                           std::uint64_t borderWidth) {
  if (!TakeFixedThresholds(engine)) {
    std::vector<double> histogram(kTailHistogramBins);
    double tailSum = 0.0, tailMaximum = 0.0;
    const std::uint64_t border = MinimumBorder(borderWidth);
    const std::uint64_t samples =
        IsFloat(imageMode)
            ? BuildCappedMagnitudeHistogramFromFloat(magnitudeImage, histogram, 0.03125, 100.0, tailSum, tailMaximum, border)
            : BuildCappedMagnitudeHistogramFrom16Bit(magnitudeImage, histogram, 0.03125, 100.0, tailSum, tailMaximum,
                                                     border);
    DeriveThresholdPairs(engine, histogram, tailSum, tailMaximum, samples);
    ConvertEstimatedThresholds(engine, ThresholdUnits::kCappedMagnitude);
  }
  ApplyHysteresis(engine);
  return true;
}

bool SettleContourThresholds(EdgelThresholdState& engine, const ContourThresholdInputs& inputs) {
  if (!inputs.singleBandSource) {
    if (!TakeFixedThresholds(engine)) EstimateFromMagnitudeImage(engine, inputs);
  } else if (inputs.magnitudeType == 0) {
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
    std::vector<double> histogram(kMagnitudeHistogramBins);
    const std::uint64_t border = MinimumBorder(borderWidth);
    const std::uint64_t samples = IsFloat(imageMode)
                                      ? BuildCrestHistogramFromFloat(strengthImage, histogram, 0.015625, border)
                                      : BuildCrestHistogramFrom16Bit(strengthImage, histogram, 0.015625, border);
    EstimateCrestThresholds(engine, histogram, samples);
    ConvertEstimatedThresholds(engine, ThresholdUnits::kNormMagnitude);
  }
  ApplyHysteresis(engine);
  return true;
}
